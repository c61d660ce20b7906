#include "model/BrewdeckDoc.h"

#include "framework/ApplicationCore.h"

CBrewdeckDoc::CBrewdeckDoc()
{
    // A document keeps the program alive while it exists; this is what ends
    // an automation run once its client lets go.
    if (fw::ApplicationCore *app = fw::ApplicationCore::current())
        app->lockApp();
}

CBrewdeckDoc::~CBrewdeckDoc()
{
    if (fw::ApplicationCore *app = fw::ApplicationCore::current())
        app->unlockApp();
}

bool CBrewdeckDoc::onNewDocument()
{
    if (!fw::Document::onNewDocument())
        return false;

    const fw::ApplicationCore *app = fw::ApplicationCore::current();
    const QString installDir = app ? app->installDirectory() : QString();

    m_pWebApp = std::make_unique<CWebApp>(installDir);
    m_webService.setPaths(ServerPaths::ofInstall(installDir));
    // A user's own base is made now, so the lists show its application from
    // the start; what goes wrong is told at the next Start or add.
    PrepareServerBase();

    setTitle(QStringLiteral("Brewdeck"));
    return true;
}

bool CBrewdeckDoc::SetHomePage(const QString &page, fw::DocumentView *sender)
{
    if (!m_pWebApp)
        return false;
    m_pWebApp->m_strHomePage = page;
    updateAllViews(sender);
    return true;
}

QString CBrewdeckDoc::PrepareServerBase() const
{
    return m_webService.paths().prepareBase();
}

void CBrewdeckDoc::onCloseDocument()
{
    // The record goes before the views do.
    m_pWebApp.reset();
    fw::Document::onCloseDocument();
}

void CBrewdeckDoc::serialize(QIODevice &, bool)
{
    // Document files carry nothing: saving writes an empty file and opening
    // accepts any readable file.
}
