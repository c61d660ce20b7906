#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What /proc tells about this user's processes, and ending one of them.
namespace platform {

// The processes of this user (real user id), in process-id order.
QList<qint64> ownProcesses();

// The arguments PID was started with; empty when it is gone, a zombie, or
// not readable.
QStringList commandLineOf(qint64 pid);

// PID exists and is not a zombie.
bool isProcessRunning(qint64 pid);

// The session PID belongs to; 0 when it is gone or /proc does not tell.
qint64 sessionOf(qint64 pid);

// This user's running processes in SESSION, in process-id order.
QList<qint64> processesOfSession(qint64 session);

// The short name of the program PID runs ("java", "python3"); empty when
// /proc does not tell.
QString programNameOf(qint64 pid);

// Sends SIGNAL to PID; false when it is gone or not ours.
bool signalProcess(qint64 pid, int signal);

// The process that listens on TCP PORT of the loopback or any address, when
// /proc tells (only this user's processes can be seen through); 0 when a
// listener exists but is not ours to see, -1 when nothing listens.
qint64 listenerOfPort(int port);

} // namespace platform
