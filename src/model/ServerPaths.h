#pragma once

#include <QString>
#include <QStringList>

// Folder names of the server runtime beside the executable: the program's
// fixed contract with its install folder, named in runtime/layout.env.
inline constexpr char kJreFolderName[] = BREWDECK_JRE_FOLDER;
inline constexpr char kJdkFolderName[] = BREWDECK_JDK_FOLDER;
inline constexpr char kTomcatFolderName[] = BREWDECK_SERVER_FOLDER;
// The server's ports on the loopback address, and where below its base
// Tomcat's start records the server's process (bin/setenv.sh names it too).
inline constexpr int kHttpPort = BREWDECK_HTTP_PORT;
inline constexpr int kShutdownPort = BREWDECK_SHUTDOWN_PORT;
inline constexpr char kPidFileName[] = BREWDECK_PID_FILE;

// The server paths handed to the server's scripts as JRE_HOME, JAVA_HOME,
// CATALINA_HOME and CATALINA_BASE. The home holds the server's programs, the
// base its configuration, web applications, logs and working folders.
// Strings of any length: an install folder has no length limit here.
struct ServerPaths
{
    QString jreHome;
    QString jdkHome;
    QString tomcatHome;
    QString catalinaBase;

    // The folders of an install folder, and the server's base: the home
    // when this user may write it, otherwise the user's own
    // (serverbase::baseFor decides).
    static ServerPaths ofInstall(const QString &installDir);

    // Makes or refreshes a user's own base (serverbase::prepare); empty when
    // it is ready, otherwise why not, in the user's words.
    QString prepareBase() const;

    // The install folder they were made from.
    QString installDirectory() const;

    // The Java programs the scripts run the server with (catalina.sh takes
    // JRE_HOME's): the only programs a server of this base can be.
    QStringList javaPrograms() const
    {
        return {jreHome + QStringLiteral("/bin/java"), jdkHome + QStringLiteral("/bin/java")};
    }

    // Without an absolute server home there is no server to run: an empty
    // one would make "/bin" the scripts' folder.
    bool isKnown() const { return tomcatHome.startsWith(QLatin1Char('/')); }

    bool operator==(const ServerPaths &) const = default;
};
