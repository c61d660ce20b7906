/*
 * Reads this user's processes from /proc into a snapshot sorted by process id, and can find which
 * of them listens on given TCP ports. take() walks /proc, keeps the entries owned by the real user
 * id, and parses each one's stat, exe link and cmdline. It then reads the kernel's TCP tables for
 * sockets listening on the ports and matches their inodes against the descriptors in each kept
 * process's fd folder. Every query afterwards reads only the sorted list and the port map.
 */
#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A whole file of /proc, read without Qt's buffering: the table is read
// several times a second while the server starts or stops.
QByteArray readProcFile(const QByteArray &path)
{
    // A file that cannot be opened gives an empty array, which readProcess takes for a process
    // that is gone.
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is tried again; a real error ends the loop like the end of the file,
        // keeping what was already read.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

// Reads PID's stat and cmdline into INFO; false when it is gone.
bool readProcess(qint64 pid, ProcessInfo &info)
{
    const QByteArray dir = "/proc/" + QByteArray::number(pid);
    const QByteArray stat = readProcFile(dir + "/stat");
    // "pid (name) state ppid pgrp session ...": the name may itself hold any
    // character, so it ends at the last ')'.
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    // The fields after the name are state, ppid, pgrp and session, so index 0 is the state and
    // index 3 the session. Example: "42 (a) b) S 1 40 41" cuts at the second ')', names the
    // program "a) b" and gives S, 1, 40, 41.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 4 || fields.at(0).isEmpty())
        return false;
    info.pid = pid;
    info.programName = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    info.state = fields.at(0).at(0);
    info.parent = fields.at(1).toLongLong();
    info.session = fields.at(3).toLongLong();
    char exe[PATH_MAX];
    // readlink does not end the buffer with a NUL, so one byte is kept free and the returned
    // length bounds the copy; a failure leaves executable empty.
    const ssize_t exeLength = ::readlink((dir + "/exe").constData(), exe, sizeof exe - 1);
    if (exeLength > 0) {
        QByteArray program(exe, exeLength);
        // A program replaced while it runs (a JDK upgraded under a running
        // server) is still the one it was.
        if (program.endsWith(" (deleted)"))
            program.chop(10);
        info.executable = QFile::decodeName(program);
    }
    QByteArray raw = readProcFile(dir + "/cmdline");
    // cmdline ends with a NUL after its last argument; dropping it keeps split from adding an
    // empty argument, so "java\0-jar\0x\0" gives java, -jar, x.
    if (raw.endsWith('\0'))
        raw.chop(1);
    if (!raw.isEmpty()) {
        for (const QByteArray &arg : raw.split('\0'))
            info.commandLine << QFile::decodeName(arg);
    }
    return true;
}

// The socket inodes that listen on one of PORTS, from /proc/net/tcp or tcp6.
void listeningInodes(const char *table, const QList<int> &ports, QHash<QByteArray, int> &inodes)
{
    const QList<QByteArray> lines = readProcFile(table).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines.at(i).simplified().split(' ');
        // sl local_address rem_address st ... inode; 0A is LISTEN.
        if (columns.size() < 10 || columns.at(3) != "0A")
            continue;
        const QByteArray local = columns.at(1);
        bool ok = false;
        // The local address is hex address, colon, hex port, so the port is the hex after the last
        // colon: 1F90 reads as 8080.
        const int localPort = local.mid(local.lastIndexOf(':') + 1).toInt(&ok, 16);
        if (ok && ports.contains(localPort))
            inodes.insert(columns.at(9), localPort);
    }
}

// Which of PROCESSES holds each listening socket of INODES.
void findListeners(const QList<ProcessInfo> &processes, const QHash<QByteArray, int> &inodes,
                   QHash<int, qint64> &listeners)
{
    for (const ProcessInfo &process : processes) {
        const QByteArray fdDir = "/proc/" + QByteArray::number(process.pid) + "/fd";
        DIR *dir = ::opendir(fdDir.constData());
        if (!dir)
            continue;
        // Each entry is a descriptor number whose link names what it is open on; a socket reads as
        // socket:[INODE].
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            char target[64] = {};
            const ssize_t length =
                ::readlink((fdDir + '/' + entry->d_name).constData(), target, sizeof target - 1);
            // At most 63 bytes are kept; an unreadable link gives an empty array, which matches no
            // socket.
            const QByteArray link(target, length > 0 ? length : 0);
            if (!link.startsWith("socket:[") || !link.endsWith(']'))
                continue;
            // mid(8) drops "socket:[" and chopped(1) the closing bracket, leaving the inode text
            // as listeningInodes keyed it.
            const auto found = inodes.constFind(link.mid(8).chopped(1));
            // The first process scanned that holds the socket keeps the port; a later holder of
            // the same socket, such as a forked child, does not replace it.
            if (found != inodes.constEnd() && listeners.value(*found) <= 0)
                listeners.insert(*found, process.pid);
        }
        ::closedir(dir);
    }
}

} // namespace

ProcessSnapshot::ProcessSnapshot(QList<ProcessInfo> processes, QHash<int, qint64> listeners)
    : m_processes(std::move(processes)), m_listeners(std::move(listeners))
{
    // find() relies on this order for its binary search.
    std::sort(m_processes.begin(), m_processes.end(),
              [](const ProcessInfo &a, const ProcessInfo &b) { return a.pid < b.pid; });
}

ProcessSnapshot ProcessSnapshot::take(const QList<int> &ports)
{
    QList<ProcessInfo> processes;
    const uid_t uid = ::getuid();
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *entry = ::readdir(proc)) {
            char *end = nullptr;
            // Only names made wholly of digits are processes; "self", "net" and the like give 0 or
            // leave characters over and are skipped.
            const long long pid = std::strtoll(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0')
                continue;
            struct stat st{};
            ProcessInfo info;
            // A process that ends between readdir and the reads fails readProcess and is left out
            // of the table.
            if (::fstatat(dirfd(proc), entry->d_name, &st, 0) == 0 && st.st_uid == uid && readProcess(pid, info))
                processes << info;
        }
        ::closedir(proc);
    }
    // A port asked for but found listening nowhere is never inserted, which listenerOf reads as
    // -1.
    QHash<int, qint64> listeners;
    if (!ports.isEmpty()) {
        QHash<QByteArray, int> inodes;
        listeningInodes("/proc/net/tcp", ports, inodes);
        listeningInodes("/proc/net/tcp6", ports, inodes);
        // A listener of a port whose socket is in no process of ours is not
        // ours to see.
        for (int port : inodes)
            listeners.insert(port, 0);
        // Skipped when nothing listens, sparing the walk through every process's descriptors.
        if (!inodes.isEmpty())
            findListeners(processes, inodes, listeners);
    }
    return ProcessSnapshot(std::move(processes), std::move(listeners));
}

const ProcessInfo *ProcessSnapshot::find(qint64 pid) const
{
    // lower_bound stops at the first process whose id is not below PID; that is a match only when
    // the ids are equal.
    const auto it = std::lower_bound(m_processes.cbegin(), m_processes.cend(), pid,
                                     [](const ProcessInfo &p, qint64 wanted) { return p.pid < wanted; });
    return it != m_processes.cend() && it->pid == pid ? &*it : nullptr;
}

QList<qint64> ProcessSnapshot::sessionMembers(qint64 session) const
{
    QList<qint64> members;
    // Zero or a negative session matches nothing, so a ProcessInfo left at its default session
    // never gathers unrelated processes.
    if (session <= 0)
        return members;
    for (const ProcessInfo &process : m_processes) {
        if (process.session == session && process.isRunning())
            members << process.pid;
    }
    return members;
}

QList<qint64> ProcessSnapshot::childrenOf(qint64 pid) const
{
    QList<qint64> children;
    // No isRunning check here, so zombie children are listed too.
    for (const ProcessInfo &process : m_processes) {
        if (process.parent == pid)
            children << process.pid;
    }
    return children;
}

QList<qint64> ProcessSnapshot::withArgument(const QString &argument) const
{
    QList<qint64> found;
    for (const ProcessInfo &process : m_processes) {
        // QStringList::contains compares whole arguments, so "-Dx=1" does not match "-Dx=12".
        if (process.isRunning() && process.commandLine.contains(argument))
            found << process.pid;
    }
    return found;
}

bool signalProcess(qint64 pid, int signal)
{
    // kill with 0 or a negative id signals a process group or every process it may, so only
    // positive ids reach it.
    return pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

} // namespace platform
