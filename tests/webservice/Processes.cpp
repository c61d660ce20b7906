#include "Processes.h"

#include "platform/ProcessTable.h"

#include <QFile>

#include <optional>

namespace processes {

namespace {

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// PID as the platform's snapshot reads it; nothing when it is gone.
std::optional<platform::ProcessInfo> processOf(qint64 pid)
{
    const platform::ProcessSnapshot snapshot = platform::ProcessSnapshot::take();
    const platform::ProcessInfo *process = snapshot.find(pid);
    return process ? std::optional<platform::ProcessInfo>(*process) : std::nullopt;
}

} // namespace

QList<qint64> childrenOf(qint64 pid)
{
    return platform::ProcessSnapshot::take().childrenOf(pid);
}

qint64 parentOf(qint64 pid)
{
    const std::optional<platform::ProcessInfo> process = processOf(pid);
    return process ? process->parent : -1;
}

qint64 sessionOf(qint64 pid)
{
    const std::optional<platform::ProcessInfo> process = processOf(pid);
    return process ? process->session : 0;
}

bool isRunning(qint64 pid)
{
    const std::optional<platform::ProcessInfo> process = processOf(pid);
    return process && process->isRunning();
}

QStringList commandLineOf(qint64 pid)
{
    const std::optional<platform::ProcessInfo> process = processOf(pid);
    return process ? process->commandLine : QStringList();
}

QMap<QByteArray, QByteArray> environmentOf(qint64 pid)
{
    return parseEnvironment(readProcFile(pid, "environ"));
}

QMap<QByteArray, QByteArray> parseEnvironment(const QByteArray &block)
{
    QMap<QByteArray, QByteArray> variables;
    for (const QByteArray &entry : block.split('\0')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            variables.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return variables;
}

QList<qint64> withArgument(const QString &argument)
{
    return platform::ProcessSnapshot::take().withArgument(argument);
}

} // namespace processes
