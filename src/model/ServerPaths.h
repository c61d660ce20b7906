#pragma once

#include <QString>

// Folder names of the server runtime beside the executable: the program's
// fixed contract with its install folder.
inline constexpr char kJreFolderName[] = "jre7";
inline constexpr char kJdkFolderName[] = "jdk1.7.0_01";
inline constexpr char kTomcatFolderName[] = "apache-tomcat-7.0.22";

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
