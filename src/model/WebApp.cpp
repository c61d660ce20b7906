/*
 * Derives every folder of the managed web application from the install folder: the server's base,
 * its webapps folder, the application folder under the fixed name, and the classes and lib folders
 * from weblayout.
 */
#include "model/WebApp.h"

#include "model/ServerPaths.h"
#include "model/WebLayout.h"

namespace {

const QString kName = QStringLiteral("brewdeck");

} // namespace

QString CWebApp::defaultName()
{
    return kName;
}

// Each member is built from the one before, which works only because the header declares them in
// this same order; reordering those fields would read still-empty strings.
CWebApp::CWebApp(const QString &installDir)
    : m_strTomcatHome(ServerPaths::ofInstall(installDir).catalinaBase)
    , m_strWebAppsDir(m_strTomcatHome + QStringLiteral("/webapps"))
    , m_strAppDir(m_strWebAppsDir + QLatin1Char('/') + kName)
    , m_strName(kName)
    , m_strHomePage(QStringLiteral("index.jsp"))
    , m_strClassesDir(weblayout::pathIn(m_strAppDir, weblayout::Folder::Classes))
    , m_strLibDir(weblayout::pathIn(m_strAppDir, weblayout::Folder::Lib))
    , m_strJspDir(m_strAppDir)
{
}
