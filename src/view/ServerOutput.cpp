#include "view/BrewdeckView.h"

#include "framework/CommandUi.h"
#include "framework/FrameWindow.h"
#include "framework/StringTable.h"
#include "model/BrewdeckDoc.h"
#include "model/WebApp.h"
#include "res/resource.h"
#include "view/ServerOutputWnd.h"

#include <QDir>
#include <QEvent>
#include <QTimer>

CServerOutputWnd *CBrewdeckView::ServerOutputWindow(bool create)
{
    CBrewdeckDoc *doc = GetDocument();
    if (!doc || !doc->webService().paths().isKnown())
        return nullptr;
    const QString log = doc->webService().serverLog();
    // A document that names another server is followed there.
    if (m_serverOutput && m_serverOutput->logFile() != log)
        delete m_serverOutput;
    if (!m_serverOutput && create) {
        m_serverOutput = new CServerOutputWnd(log, parentFrame());
        // A cure the window offers goes the way of any added file: copied
        // safely, the application reloaded once.
        connect(m_serverOutput, &CServerOutputWnd::filesWanted, this,
                [this](const QStringList &paths) { AddFiles(paths); });
        if (const CWebApp *app = webApp())
            m_serverOutput->setLibFolder(app->GetLibDir());
    }
    return m_serverOutput;
}

void CBrewdeckView::OnViewServerOutput()
{
    if (CServerOutputWnd *window = ServerOutputWindow(true))
        window->present();
}

void CBrewdeckView::OnUpdateViewServerOutput(fw::CommandUi &ui)
{
    CBrewdeckDoc *doc = GetDocument();
    ui.enable(doc && doc->webService().paths().isKnown());
}

void CBrewdeckView::ConnectWebService()
{
    CBrewdeckDoc *doc = GetDocument();
    if (!doc || m_connectedService == &doc->webService())
        return;
    WebService *service = &doc->webService();
    m_connectedService = service;
    // Each failure is told in the window too, where the server's own words
    // about it are.
    connect(service, &WebService::startFailed, this, [this](const QString &reason, const QString &logFile) {
        if (CServerOutputWnd *window = ServerOutputWindow(true))
            window->addNote(reason + QLatin1Char(' ')
                                + fw::StringTable::load(IDS_SERVER_LOG_AT).arg(QDir::toNativeSeparators(logFile)),
                            true);
    });
}

void CBrewdeckView::CheckServerRunning()
{
    CBrewdeckDoc *doc = GetDocument();
    if (!doc || m_bServerRunning)
        return;
    const WebService &service = doc->webService();
    // A server on its way out after Stop is not one to show as started.
    if (service.isStopping() || !service.paths().isKnown())
        return;
    if (!service.serverProcesses().isEmpty())
        m_bServerRunning = true;
}

bool CBrewdeckView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedFrame && (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)) {
        // After the event: the window is shown first.
        QTimer::singleShot(0, this, [this] { CheckServerRunning(); });
    }
    return fw::FormView::eventFilter(watched, event);
}
