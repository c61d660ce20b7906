#pragma once

#include "platform/ProcessTable.h"

#include <QList>
#include <QString>
#include <QStringList>

// Which processes of a snapshot are this program's server and its start:
// pure functions over the snapshot, the one place that says what a server of
// this base and a start shell look like.
namespace serverprocesses {

// The scripts that Start and Stop run from the server's bin folder, and the
// one the start script execs. Launched through platform::scriptCommandLine,
// which also gives the command lines recognised below.
inline constexpr char kStartScript[] = "startup.sh";
inline constexpr char kStopScript[] = "shutdown.sh";
inline constexpr char kCatalinaScript[] = "catalina.sh";

// The command lines of a start while it runs in the session it was launched
// in: the start script as launched, and "catalina.sh start" that it execs.
// catalina.sh forks a shell of the same command line that becomes the server.
QList<QStringList> startShellCommandLines();

// Makes a folder path canonical (links resolved). A base deleted or moved
// while its server runs still names that server, so the part of PATH that is
// gone is kept as written below the canonical path of what is left, as
// "realpath -m" does (a dangling link is followed by its text). Empty for an
// empty path or a loop of links. The one look at the file system the
// matchers make.
using CanonicalPath = QString (*)(const QString &path);
QString canonicalFolder(const QString &path);

// The server of one base: its base folder's canonical path, and the Java
// programs it may run in, by their real paths.
struct ServerIdentity
{
    QString canonicalBase;
    QStringList javaPrograms;
    CanonicalPath canonical = canonicalFolder;

    // BASE and JAVAPROGRAMS, made canonical; it names no server when the base
    // or every program does not exist.
    static ServerIdentity ofBase(const QString &base, const QStringList &javaPrograms,
                                 CanonicalPath canonical = canonicalFolder);
};

// COMMANDLINE runs Tomcat's start with this base: it ends with
// "org.apache.catalina.startup.Bootstrap start" (Tomcat's stop runs the same
// class with the same base and serves nothing) and holds
// "-Dcatalina.base=PATH" where PATH is the base by its canonical path (the
// scripts may have been given a link to it).
bool isServerCommandLine(const QStringList &commandLine, const ServerIdentity &server);
// PROCESS is a server of this base: it runs one of the Java programs (any
// program can be given Tomcat's arguments) with isServerCommandLine.
bool isServer(const platform::ProcessInfo &process, const ServerIdentity &server);
// COMMANDLINE is one of startShellCommandLines().
bool isStartShellCommandLine(const QStringList &commandLine);

// The running processes of SNAPSHOT that serve this base.
QList<qint64> servers(const platform::ProcessSnapshot &snapshot, const ServerIdentity &server);
// The running start shells of SNAPSHOT in one of SESSIONS.
QList<qint64> startShells(const platform::ProcessSnapshot &snapshot, const QList<qint64> &sessions);
// Both, in process-id order: what a stop ends and what keeps a start alive.
QList<qint64> startedProcesses(const platform::ProcessSnapshot &snapshot, const ServerIdentity &server,
                               const QList<qint64> &sessions);

} // namespace serverprocesses
