#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What /proc tells about this user's processes, and ending one of them.
namespace platform {

// One process as /proc showed it.
struct ProcessInfo
{
    qint64 pid = 0;
    qint64 parent = 0;
    qint64 session = 0;
    // The state letter of /proc/PID/stat ('R', 'S', 'Z' ...).
    char state = '\0';
    // The short name of the program it runs ("java", "python3").
    QString programName;
    // The arguments it was started with; empty for a zombie or a kernel thread.
    QStringList commandLine;
    // The program file it runs (/proc/PID/exe), by its real path; empty when
    // it cannot be read. Unlike the arguments, the process cannot choose it.
    QString executable;

    // Neither a zombie nor being reaped.
    bool isRunning() const { return state != '\0' && state != 'Z' && state != 'X'; }
};

// One read of this user's process table (real user id): each process's
// /proc/PID/stat and cmdline read once, so every question asked of it is
// answered from the same moment. A process may still have ended, or a new
// one begun, while the table was read: a process that forked and ended
// during the read can leave its child unseen, which one more snapshot shows.
class ProcessSnapshot
{
public:
    ProcessSnapshot() = default;
    // A table as given (tests, and what the caller already knows); LISTENERS
    // maps a TCP port to its listener as listenerOf() tells it.
    explicit ProcessSnapshot(QList<ProcessInfo> processes, QHash<int, qint64> listeners = {});

    // Reads the table now, and the listeners of the TCP PORTS.
    static ProcessSnapshot take(const QList<int> &ports = {});

    // In process-id order, zombies included.
    const QList<ProcessInfo> &processes() const { return m_processes; }
    // The process PID, or null when it was not there.
    const ProcessInfo *find(qint64 pid) const;
    // The running processes of SESSION, in process-id order.
    QList<qint64> sessionMembers(qint64 session) const;
    // The processes whose parent is PID, zombies included.
    QList<qint64> childrenOf(qint64 pid) const;
    // The running processes whose command line holds exactly ARGUMENT.
    QList<qint64> withArgument(const QString &argument) const;

    // The process that listened on TCP PORT (loopback or any address) when
    // the snapshot was taken: its id when it is one of ours, 0 when a
    // listener exists but is not ours to see, -1 when nothing listened or the
    // port was not asked for.
    qint64 listenerOf(int port) const { return m_listeners.value(port, -1); }

private:
    QList<ProcessInfo> m_processes;
    QHash<int, qint64> m_listeners;
};

// Sends SIGNAL to PID; false when it is gone or not ours.
bool signalProcess(qint64 pid, int signal);

} // namespace platform
