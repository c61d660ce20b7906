#include "model/ServerPaths.h"

ServerPaths ServerPaths::ofInstall(const QString &installDir)
{
    return {installDir + QLatin1Char('/') + QLatin1String(kJreFolderName),
            installDir + QLatin1Char('/') + QLatin1String(kJdkFolderName),
            installDir + QLatin1Char('/') + QLatin1String(kTomcatFolderName),
            installDir + QLatin1Char('/') + QLatin1String(kTomcatFolderName)};
}

QString ServerPaths::installDirectory() const
{
    return tomcatHome.left(tomcatHome.lastIndexOf(QLatin1Char('/')));
}
