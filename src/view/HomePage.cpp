#include "view/BrewdeckView.h"

#include "framework/Application.h"
#include "framework/StringTable.h"
#include "model/BrewdeckDoc.h"
#include "model/ServerPaths.h"
#include "model/WebApp.h"
#include "platform/UrlLauncher.h"
#include "res/resource.h"

#include <QListWidget>

void CBrewdeckView::OnSetHome()
{
    CBrewdeckDoc *doc = GetDocument();
    if (!doc || !doc->webApp() || !m_listJsp)
        return;
    const QList<QListWidgetItem *> selected = m_listJsp->selectedItems();
    if (selected.isEmpty())
        return;
    // Of several pages selected, the one the user came to last (the one
    // showing the focus), else the first in the list.
    const QListWidgetItem *page = m_listJsp->currentItem();
    if (!page || !page->isSelected()) {
        page = selected.constFirst();
        for (const QListWidgetItem *item : selected) {
            if (m_listJsp->row(item) < m_listJsp->row(page))
                page = item;
        }
    }
    // Only the two edits change: the lists, their selections and where the
    // focus is stay as the user left them.
    doc->SetHomePage(page->text(), this);
    showRecord();
}

void CBrewdeckView::OnRun()
{
    const CWebApp *app = webApp();
    if (!app)
        return;
    // The server listens on the IPv4 loopback only, and "localhost" may
    // resolve to ::1 first. Name and page go in as they are, except the three
    // characters that would make the page another resource: '%' starts an
    // escape, '?' and '#' end the path.
    QString page = app->GetHomePage();
    page.replace(QLatin1Char('%'), QLatin1String("%25"));
    page.replace(QLatin1Char('#'), QLatin1String("%23"));
    page.replace(QLatin1Char('?'), QLatin1String("%3F"));
    const QString address = QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(kHttpPort).arg(app->GetName(), page);
    // Told when the desktop could not open it, with the address to paste.
    platform::openUrlThen(address, this, [address](int exitCode) {
        if (exitCode == 0)
            return;
        fw::Application::messageBox(exitCode < 0 ? fw::StringTable::load(IDP_RUN_NOT_STARTED).arg(address)
                                                 : fw::StringTable::load(IDP_RUN_OPEN_FAILED).arg(exitCode).arg(address));
    });
}
