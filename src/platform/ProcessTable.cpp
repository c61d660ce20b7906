#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString procPath(qint64 pid, const char *entry)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

QByteArray readProcFile(qint64 pid, const char *entry)
{
    QFile file(procPath(pid, entry));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The fields of /proc/PID/stat after the command name, from the state letter
// on; the name is in parentheses and may itself hold any character, so they
// begin after the last ')'.
QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 1).simplified().split(' ');
}

bool isLive(const QList<QByteArray> &fields)
{
    const char state = fields.isEmpty() || fields.constFirst().isEmpty() ? '\0' : fields.constFirst().at(0);
    return state != '\0' && state != 'Z' && state != 'X';
}

// state ppid pgrp session
qint64 sessionField(const QList<QByteArray> &fields)
{
    bool ok = false;
    const qint64 session = fields.size() > 3 ? fields.at(3).toLongLong(&ok) : 0;
    return ok && session > 0 ? session : 0;
}

// The socket inodes that listen on PORT, from one of /proc/net/tcp or tcp6.
void listeningInodes(const QString &table, int port, QSet<QByteArray> &inodes)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines.at(i).simplified().split(' ');
        // sl local_address rem_address st ... inode; 0A is LISTEN.
        if (columns.size() < 10 || columns.at(3) != "0A")
            continue;
        const QByteArray local = columns.at(1);
        bool ok = false;
        const int localPort = local.mid(local.lastIndexOf(':') + 1).toInt(&ok, 16);
        if (ok && localPort == port)
            inodes.insert(columns.at(9));
    }
}

} // namespace

QList<qint64> ownProcesses()
{
    QList<qint64> found;
    const uid_t uid = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        struct stat st{};
        if (ok && ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &st) == 0
            && st.st_uid == uid)
            found << pid;
    }
    std::sort(found.begin(), found.end());
    return found;
}

QStringList commandLineOf(qint64 pid)
{
    QByteArray raw = readProcFile(pid, "cmdline");
    if (raw.endsWith('\0'))
        raw.chop(1);
    QStringList args;
    if (raw.isEmpty())
        return args;
    for (const QByteArray &arg : raw.split('\0'))
        args << QFile::decodeName(arg);
    return args;
}

bool isProcessRunning(qint64 pid)
{
    return isLive(statFields(pid));
}

qint64 sessionOf(qint64 pid)
{
    return sessionField(statFields(pid));
}

QList<qint64> processesOfSession(qint64 session)
{
    QList<qint64> members;
    if (session <= 0)
        return members;
    for (qint64 pid : ownProcesses()) {
        const QList<QByteArray> fields = statFields(pid);
        if (sessionField(fields) == session && isLive(fields))
            members << pid;
    }
    return members;
}

QString programNameOf(qint64 pid)
{
    return QString::fromUtf8(readProcFile(pid, "comm")).trimmed();
}

bool signalProcess(qint64 pid, int signal)
{
    return pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

qint64 listenerOfPort(int port)
{
    QSet<QByteArray> inodes;
    listeningInodes(QStringLiteral("/proc/net/tcp"), port, inodes);
    listeningInodes(QStringLiteral("/proc/net/tcp6"), port, inodes);
    if (inodes.isEmpty())
        return -1;
    for (qint64 pid : ownProcesses()) {
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            char target[64] = {};
            const ssize_t length = ::readlink(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(), target,
                                              sizeof target - 1);
            const QByteArray link(target, length > 0 ? length : 0);
            if (link.startsWith("socket:[") && link.endsWith(']') && inodes.contains(link.mid(8).chopped(1)))
                return pid;
        }
    }
    return 0;
}

} // namespace platform
