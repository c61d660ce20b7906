#pragma once

// What the benchmarks share: the throw-away home they run in, the server
// processes of one server home, a request to the server, and the median of
// the rounds.

#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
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

// One GET on a fresh connection: the status, and the body after the head.
struct Answer
{
    int status = 0;
    QByteArray body;
};

inline Answer get(const QByteArray &path)
{
    Answer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answer;
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8080);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:8080\r\n\r\n";
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == ssize_t(request.size())) {
        QByteArray all;
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            all.append(buffer, n);
        const QList<QByteArray> parts = all.left(all.indexOf('\n')).split(' ');
        if (parts.size() > 1)
            answer.status = parts.at(1).toInt();
        const qsizetype headEnd = all.indexOf("\r\n\r\n");
        answer.body = headEnd < 0 ? QByteArray() : all.mid(headEnd + 4);
    }
    ::close(fd);
    return answer;
}

// The middle value, or the mean of the two middle ones.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
