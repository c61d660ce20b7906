#pragma once

// What the benchmarks share: the throw-away home they run in, the server
// processes of one server home, and the median of the rounds.

#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <vector>

namespace bench {

// A benchmark runs in the throw-away home and XDG folders that its script,
// SCRIPT, makes through scripts/sandbox.sh, so that the program's settings,
// registration and trash never reach the user's own; run by itself, it says
// so and does nothing. Nothing the user's shell set for a server reaches it.
inline bool inSandbox(const char *script)
{
    const QByteArray sandbox = qgetenv("BREWDECK_SANDBOX");
    bool inside = !sandbox.isEmpty();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        inside = inside && qgetenv(name).startsWith(sandbox + '/');
    if (!inside) {
        std::fprintf(stderr, "run this benchmark through %s, which gives it a throw-away home\n", script);
        return false;
    }
    for (const char *name : {"JRE_HOME", "JAVA_HOME", "CATALINA_HOME", "CATALINA_BASE", "CATALINA_OPTS",
                             "CATALINA_PID", "JAVA_OPTS", "BREWDECK_SERVER_TUNING"})
        qunsetenv(name);
    return true;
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
