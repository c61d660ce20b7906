/*
 * Answers test questions about single processes by taking a fresh platform process snapshot on
 * each call, so no state is kept between calls; only the environment is read straight from /proc.
 * runListeningServer first finds a free loopback port, then starts JAVA with a listening script
 * plus Tomcat-style arguments. It returns the process only once the snapshot shows that process
 * listening on the port.
 */
#include "Processes.h"

#include "platform/ProcessTable.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace processes {

namespace {

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    // A process that is gone or whose environ cannot be read yields an empty block, which parses
    // to an empty map.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// PID as the platform's snapshot reads it; nothing when it is gone.
std::optional<platform::ProcessInfo> processOf(qint64 pid)
{
    const platform::ProcessSnapshot snapshot = platform::ProcessSnapshot::take();
    const platform::ProcessInfo *process = snapshot.find(pid);
    // Copied out because the snapshot, and the pointer into it, end at return.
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
        // eq > 0 drops the empty piece after the final NUL and any entry with no '=' or a leading
        // '='; "A=b=c" gives A -> "b=c", and a repeated name keeps its last value.
        if (eq > 0)
            variables.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return variables;
}

QList<qint64> withArgument(const QString &argument)
{
    return platform::ProcessSnapshot::take().withArgument(argument);
}

std::unique_ptr<QProcess> runListeningServer(const QString &java, const QString &base, int *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed sockaddr asks for port 0, so the kernel picks a free port that getsockname reads
    // back; the socket is closed before the server binds that port, and the script's ReuseAddr
    // lets it rebind.
    const bool found = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!found)
        return nullptr;
    *port = ntohs(address.sin_port);
    auto server = std::make_unique<QProcess>();
    // The -e script listens and sleeps forever, ignoring the trailing arguments, which make the
    // command line read like Tomcat's start for BASE.
    server->start(java, {QStringLiteral("-e"),
                         QStringLiteral("use IO::Socket::INET; $l = IO::Socket::INET->new(LocalAddr => \"127.0.0.1\", "
                                        "LocalPort => %1, Listen => 5, ReuseAddr => 1) or die; "
                                        "select(undef, undef, undef, 0.05) while 1")
                             .arg(*port),
                         QStringLiteral("server"), QStringLiteral("-Dcatalina.base=") + base,
                         QStringLiteral("org.apache.catalina.startup.Bootstrap"), QStringLiteral("start")});
    if (!server->waitForStarted(60000))
        return nullptr;
    const qint64 pid = server->processId();
    const int wanted = *port;
    // waitForStarted returns before the script has bound, so this polls a snapshot limited to the
    // port until the started PID is its listener.
    if (!QTest::qWaitFor([pid, wanted] { return platform::ProcessSnapshot::take({wanted}).listenerOf(wanted) == pid; },
                         60000))
        return nullptr;
    return server;
}

} // namespace processes
