/*
 * Joins the fixed folder names to an install folder, asks serverbase for the base, and prepares a
 * base only when the home is absolute.
 */
#include "model/ServerPaths.h"

#include "model/ServerBase.h"

ServerPaths ServerPaths::ofInstall(const QString &installDir)
{
    const QString home = installDir + QLatin1Char('/') + QLatin1String(kTomcatFolderName);
    return {installDir + QLatin1Char('/') + QLatin1String(kJreFolderName),
            installDir + QLatin1Char('/') + QLatin1String(kJdkFolderName), home, serverbase::baseFor(home)};
}

QString ServerPaths::installDirectory() const
{
    // Everything before the home's last slash: "/a/b/home" gives "/a/b".
    return tomcatHome.left(tomcatHome.lastIndexOf(QLatin1Char('/')));
}

QString ServerPaths::prepareBase() const
{
    return isKnown() ? serverbase::prepare(tomcatHome, catalinaBase) : QString();
}
