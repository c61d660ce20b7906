#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

// What the platform's process snapshot tells about this user's processes,
// one process at a time, and a process's environment.
namespace processes {

// This user's processes whose parent is PID, zombies included.
QList<qint64> childrenOf(qint64 pid);

// Parent of PID; -1 when it is gone.
qint64 parentOf(qint64 pid);
// Session of PID; 0 when it is gone.
qint64 sessionOf(qint64 pid);

// Exists and is not a zombie.
bool isRunning(qint64 pid);

QStringList commandLineOf(qint64 pid);

// The environment PID was started with.
QMap<QByteArray, QByteArray> environmentOf(qint64 pid);

// Splits the NUL-terminated NAME=VALUE records of an environment block.
QMap<QByteArray, QByteArray> parseEnvironment(const QByteArray &block);

// Running processes whose command line holds exactly this argument.
QList<qint64> withArgument(const QString &argument);

// A stand-in server holding a shutdown port, as Tomcat does once it is up:
// JAVA (a link to Perl here, as the install's Java folder leads to it) with
// Tomcat's last arguments for BASE, listening on a free loopback port, which
// goes to PORT. Returned once it listens; null when it could not be run.
std::unique_ptr<QProcess> runListeningServer(const QString &java, const QString &base, int *port);

} // namespace processes
