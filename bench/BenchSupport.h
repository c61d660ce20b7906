#pragma once

// What the benchmarks that start a real server share: a scratch home, the
// server processes of one server home, and the median of the rounds.

#include "platform/ProcessTable.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <vector>

namespace bench {

// The program's settings and the server's variables go to SCRATCH, never to
// the user's home; nothing the user's shell set for a server reaches it.
inline void enterScratchHome(const QTemporaryDir &scratch)
{
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, QFile::encodeName(scratch.path()));
    for (const char *name : {"JRE_HOME", "JAVA_HOME", "CATALINA_HOME", "CATALINA_BASE", "CATALINA_OPTS",
                             "CATALINA_PID", "JAVA_OPTS", "BREWDECK_SERVER_TUNING"})
        qunsetenv(name);
}

// The server JVMs of the server home HOME, read from the process table.
inline QList<qint64> serverProcesses(const QString &home)
{
    return platform::ProcessSnapshot::take().withArgument(QStringLiteral("-Dcatalina.base=") + home);
}

// Whatever happens, no server of the benchmark outlives it.
inline void killServers(const QString &home)
{
    for (qint64 pid : serverProcesses(home))
        ::kill(pid_t(pid), SIGKILL);
}

// The middle value, or the mean of the two middle ones.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
