#include "model/WebApp.h"

#include "model/ServerPaths.h"

CWebApp::CWebApp(const QString &installDir)
    : m_strTomcatHome(installDir + QLatin1Char('/') + QLatin1String(kTomcatFolderName))
    , m_strWebAppsDir(m_strTomcatHome + QStringLiteral("/webapps"))
    , m_strAppDir(m_strWebAppsDir + QStringLiteral("/brewdeck"))
    , m_strName(QStringLiteral("brewdeck"))
    , m_strHomePage(QStringLiteral("index.jsp"))
    , m_strClassesDir(m_strAppDir + QStringLiteral("/WEB-INF/classes"))
    , m_strLibDir(m_strAppDir + QStringLiteral("/WEB-INF/lib"))
    , m_strJspDir(m_strAppDir)
{
}
