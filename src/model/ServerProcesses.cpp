/*
 * Picks out, in a process snapshot, the server of one base and the scripts that start it. Paths
 * are compared only after canonicalFolder resolves them: ServerIdentity::ofBase does so once for
 * the base and the Java programs, and isServerCommandLine uses the same function on each
 * -Dcatalina.base argument. servers, startShells and startedProcesses walk the snapshot in its own
 * order and keep the pid of each running process that passes.
 */
#include "model/ServerProcesses.h"

#include "platform/DetachedLaunch.h"

#include <QDir>
#include <QFileInfo>

namespace serverprocesses {

namespace {

const QString kBootstrapClass = QStringLiteral("org.apache.catalina.startup.Bootstrap");
const QString kBaseOption = QStringLiteral("-Dcatalina.base=");

} // namespace

QList<QStringList> startShellCommandLines()
{
    return {platform::scriptCommandLine(QLatin1String(kStartScript)),
            platform::scriptCommandLine(QLatin1String(kCatalinaScript), {QStringLiteral("start")})};
}

QString canonicalFolder(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QString current = QFileInfo(path).absoluteFilePath();
    QString gone;
    constexpr int kMaxLinks = 40; // the kernel's own bound (ELOOP)
    int links = 0;
    // Climbs from PATH to the nearest part that exists and collects what is gone in GONE;
    // "/srv/b/x/y" with only "/srv/b" present gives canonical("/srv/b") + "/x/y".
    for (;;) {
        const QFileInfo info(current);
        // The kernel's own answer for what is there. (Qt 6.4 gives a link in
        // a loop of links as its own canonical path, so only what exists asks.)
        if (info.exists()) {
            const QString real = info.canonicalFilePath();
            // When an existing part has no canonical path, the result is empty, not a bare suffix.
            return real.isEmpty() || gone.isEmpty() ? real : QDir::cleanPath(real + gone);
        }
        // A dangling link is followed by its text; each one followed counts, so a loop ends empty
        // after kMaxLinks.
        if (info.isSymLink()) {
            if (++links > kMaxLinks)
                return QString();
            current = info.symLinkTarget();
            continue;
        }
        const QString parent = info.path();
        // At the root with nothing found: the path of "/" is "/" again.
        if (parent == current)
            return QString();
        gone.prepend(QLatin1Char('/') + info.fileName());
        current = parent;
    }
}

ServerIdentity ServerIdentity::ofBase(const QString &base, const QStringList &javaPrograms, CanonicalPath canonical)
{
    QStringList programs;
    for (const QString &program : javaPrograms) {
        const QString real = canonical(program);
        // Programs that do not exist are dropped, and two paths to one real file are kept once.
        if (!real.isEmpty() && !programs.contains(real))
            programs << real;
    }
    return {canonical(base), programs, canonical};
}

bool isServerCommandLine(const QStringList &commandLine, const ServerIdentity &server)
{
    // Only the last two arguments are checked for the class and "start", so Tomcat's stop, which
    // ends in "stop", never matches.
    if (server.canonicalBase.isEmpty() || commandLine.size() < 3 || commandLine.constLast() != QLatin1String("start")
        || commandLine.at(commandLine.size() - 2) != kBootstrapClass)
        return false;
    for (const QString &arg : commandLine) {
        // Any argument with the base option may match, made canonical the same way as the base.
        if (arg.startsWith(kBaseOption) && server.canonical(arg.mid(kBaseOption.size())) == server.canonicalBase)
            return true;
    }
    return false;
}

bool isServer(const platform::ProcessInfo &process, const ServerIdentity &server)
{
    return process.isRunning() && !process.executable.isEmpty() && server.javaPrograms.contains(process.executable)
        && isServerCommandLine(process.commandLine, server);
}

bool isStartShellCommandLine(const QStringList &commandLine)
{
    // Built once, on the first call, and kept.
    static const QList<QStringList> shells = startShellCommandLines();
    return shells.contains(commandLine);
}

QList<qint64> servers(const platform::ProcessSnapshot &snapshot, const ServerIdentity &server)
{
    QList<qint64> found;
    for (const platform::ProcessInfo &process : snapshot.processes()) {
        if (isServer(process, server))
            found << process.pid;
    }
    return found;
}

QList<qint64> startShells(const platform::ProcessSnapshot &snapshot, const QList<qint64> &sessions)
{
    QList<qint64> found;
    for (const platform::ProcessInfo &process : snapshot.processes()) {
        if (process.isRunning() && sessions.contains(process.session) && isStartShellCommandLine(process.commandLine))
            found << process.pid;
    }
    return found;
}

QList<qint64> startedProcesses(const platform::ProcessSnapshot &snapshot, const ServerIdentity &server,
                               const QList<qint64> &sessions)
{
    QList<qint64> found;
    for (const platform::ProcessInfo &process : snapshot.processes()) {
        // A start shell counts only in one of the given sessions; a server counts in any session.
        if (process.isRunning()
            && ((sessions.contains(process.session) && isStartShellCommandLine(process.commandLine))
                || isServer(process, server)))
            found << process.pid;
    }
    return found;
}

} // namespace serverprocesses
