#pragma once

#include <QString>

// Folder names of the server runtime beside the executable: the program's
// fixed contract with its install folder, named in runtime/layout.env.
inline constexpr char kJreFolderName[] = BREWDECK_JRE_FOLDER;
inline constexpr char kJdkFolderName[] = BREWDECK_JDK_FOLDER;
inline constexpr char kTomcatFolderName[] = BREWDECK_SERVER_FOLDER;

// The server paths handed to the server's scripts as JRE_HOME, JAVA_HOME and
// CATALINA_HOME. Strings of any length: an install folder has no length
// limit here.
struct ServerPaths
{
    QString jreHome;
    QString jdkHome;
    QString tomcatHome;

    // The three folders of an install folder.
    static ServerPaths ofInstall(const QString &installDir);

    // The install folder they were made from.
    QString installDirectory() const;

    // Without an absolute server home there is no server to run: an empty
    // one would make "/bin" the scripts' folder.
    bool isKnown() const { return tomcatHome.startsWith(QLatin1Char('/')); }

    bool operator==(const ServerPaths &) const = default;
};
