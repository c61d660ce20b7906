#include "view/BrewdeckView.h"

#include "framework/Application.h"
#include "framework/CommandUi.h"
#include "framework/StringTable.h"
#include "model/BrewdeckDoc.h"
#include "res/resource.h"
#include "view/ServerOutputWnd.h"

namespace {

// Why the server was left alone: the folder, what is wrong with its name,
// and what the user can do.
void reportUnsafeFolder(const QString &action, const WebService &service)
{
    fw::Application::messageBox(
        QStringLiteral("无法%1 WEB服务。\n\n程序所在文件夹的路径\n%2\n含有服务器脚本会误读的字符"
                       "（$ ` \" \\ :），而在运行时文件夹（$XDG_RUNTIME_DIR）中也无法为它建立"
                       "不含这些字符的链接。\n\n请把 Brewdeck 移到路径中不含这些字符的文件夹后再试。")
            .arg(action, service.paths().installDirectory()));
}

} // namespace

void CBrewdeckView::OnWebStart()
{
    if (CBrewdeckDoc *doc = GetDocument()) {
        // This home's server runs already (left by an earlier run, or started
        // by hand): a second one could only fail on its ports. A server on
        // its way out after Stop is started anew as before.
        WebService &service = doc->webService();
        const QList<qint64> running = service.isStopping() ? QList<qint64>() : service.serverProcesses();
        if (!running.isEmpty()) {
            QStringList ids;
            for (qint64 pid : running)
                ids << QString::number(pid);
            if (CServerOutputWnd *window = ServerOutputWindow(true)) {
                window->addNote(fw::StringTable::load(IDS_CONSOLE_ALREADY_RUNNING).arg(ids.join(QStringLiteral("、"))));
                window->present();
            }
            m_bServerRunning = true;
            return;
        }
        if (doc->webService().start() == WebService::Launch::UnsafeFolder)
            reportUnsafeFolder(QStringLiteral("启动"), doc->webService());
    }
    // The flag records the command, not whether the server came up.
    m_bServerRunning = true;
}

void CBrewdeckView::OnWebStop()
{
    if (CBrewdeckDoc *doc = GetDocument()) {
        if (doc->webService().stop() == WebService::Launch::UnsafeFolder)
            reportUnsafeFolder(QStringLiteral("停止"), doc->webService());
    }
    m_bServerRunning = false;
}

void CBrewdeckView::OnUpdateWebStart(fw::CommandUi &ui)
{
    ui.enable(!m_bServerRunning);
}

void CBrewdeckView::OnUpdateWebStop(fw::CommandUi &ui)
{
    ui.enable(m_bServerRunning);
}
