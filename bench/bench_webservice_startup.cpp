// Times the start command, from the moment it is given to the first HTTP 200
// of the home page, against starting the same server with its own
// `catalina.sh start` from a shell, once as the home is set up (its start-up
// tuning on) and once with BREWDECK_SERVER_TUNING=off, as Tomcat starts by
// itself; the three take turns in one run. Each start is followed by a stop
// and a wait until the server is gone. A first round of each warms the disk
// cache, compiles the JSP page and leaves the class-data-sharing archive
// behind; it is not counted.
//
// usage: bench_webservice_startup [ROUNDS]   (default 5)
// Starts the real server on ports 8080 and 8005: run it through
// bench/webservice-startup.sh, which holds the port lock and gives it a
// sandbox.

#include "app/BrewdeckApp.h"
#include "app/MainFrame.h"
#include "framework/SingleDocTemplate.h"
#include "model/ServerPaths.h"
#include "res/resource.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kInstallDir = QStringLiteral(BREWDECK_RUNTIME_DIR);
const QString kTomcatHome = kInstallDir + QLatin1Char('/') + QLatin1String(kTomcatFolderName);
constexpr char kRequest[] = "GET /brewdeck/index.jsp HTTP/1.0\r\nHost: 127.0.0.1:8080\r\n\r\n";
// Bounds for a server that never comes up or never goes.
constexpr qint64 kStartLimitMs = 240000;
constexpr qint64 kStopLimitMs = 120000;

// Whether something accepts connections on a loopback port.
bool listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The status of one request for the home page; 0 when nothing answers.
int homePageStatus()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8080);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = 0;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRequest - 1)) {
        QByteArray head;
        char buffer[512];
        ssize_t n;
        while (!head.contains('\n') && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            head.append(buffer, n);
        // "HTTP/1.1 200 ..."
        const QList<QByteArray> parts = head.left(head.indexOf('\n')).split(' ');
        if (parts.size() > 1)
            status = parts.at(1).toInt();
    }
    ::close(fd);
    return status;
}

// The server JVMs of this server home; none of them outlives the bench.
QList<qint64> serverProcesses()
{
    return bench::serverProcesses(kTomcatHome);
}

void killLeftovers()
{
    bench::killServers(kTomcatHome);
}

using bench::median;

// Polls every 5 ms, the same way for both ways of starting.
bool waitUntil(const std::function<bool()> &condition, qint64 limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Tomcat's start refuses to run while the process its record names exists,
// and a server that has just ended may stay a zombie for a while.
bool recordedServerGone()
{
    QFile record(kTomcatHome + QStringLiteral("/temp/brewdeck-server.pid"));
    if (!record.open(QIODevice::ReadOnly))
        return true;
    const QByteArray pid = record.readAll().trimmed();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid)));
    // A process that reuses the id has a command line; a zombie has none.
    return pid.isEmpty() || !cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().isEmpty();
}

bool serverGone()
{
    return !listening(8080) && !listening(8005) && serverProcesses().isEmpty() && recordedServerGone();
}

// catalina.sh as one types it in a shell in the server's bin folder, with
// the three variables set for that command; the shell waits for it.
bool runCatalina(const QString &command, bool tuned)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!tuned)
        env.insert(QStringLiteral("BREWDECK_SERVER_TUNING"), QStringLiteral("off"));
    const ServerPaths paths = ServerPaths::ofInstall(kInstallDir);
    env.insert(QStringLiteral("JRE_HOME"), paths.jreHome);
    env.insert(QStringLiteral("JAVA_HOME"), paths.jdkHome);
    env.insert(QStringLiteral("CATALINA_HOME"), paths.tomcatHome);
    QProcess shell;
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(kTomcatHome + QStringLiteral("/bin"));
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("catalina.sh"), command});
    return shell.waitForFinished(-1) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_webservice_startup [ROUNDS]\n");
        return 2;
    }
    if (!bench::inSandbox("bench/webservice-startup.sh"))
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication qtApp(argc, argv);
    if (!QFile::exists(kTomcatHome + QStringLiteral("/bin/startup.sh"))) {
        std::fprintf(stderr, "no server in %s: build the runtime target first\n", qPrintable(kTomcatHome));
        return 1;
    }
    if (!serverGone()) {
        std::fprintf(stderr, "ports 8080/8005 are in use or this server already runs\n");
        return 1;
    }

    // The program's own start-up, from the provisioned install folder.
    CBrewdeckApp app;
    CBrewdeckApp::StartupOptions options;
    options.installDir = kInstallDir;
    options.registerForUser = false;
    auto *frame = app.StartUp(options) ? qobject_cast<CMainFrame *>(app.mainWindow()) : nullptr;
    if (!frame) {
        std::fprintf(stderr, "the main window could not be made\n");
        return 1;
    }
    QCoreApplication::processEvents();

    // How long the start command itself takes to come back: the program's
    // whole share of the start, before the server's own work.
    std::vector<double> commandTimes;
    auto program = [&]() -> double {
        QElapsedTimer clock;
        clock.start();
        frame->executeCommand(ID_WEB_START);
        commandTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!waitUntil([] { return homePageStatus() == 200; }, kStartLimitMs))
            return -1;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        frame->executeCommand(ID_WEB_STOP);
        return waitUntil(serverGone, kStopLimitMs) ? ms : -1;
    };
    auto shell = [&](bool tuned) -> double {
        QElapsedTimer clock;
        clock.start();
        if (!runCatalina(QStringLiteral("start"), tuned))
            return -1;
        if (!waitUntil([] { return homePageStatus() == 200; }, kStartLimitMs))
            return -1;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        runCatalina(QStringLiteral("stop"), tuned);
        return waitUntil(serverGone, kStopLimitMs) ? ms : -1;
    };
    const std::function<double()> ways[] = {program, [&] { return shell(true); }, [&] { return shell(false); }};
    constexpr int kWays = 3;

    std::vector<double> times[kWays];
    std::printf("round  program ms  catalina.sh ms  untuned catalina.sh ms\n");
    for (int round = 0; round <= rounds; ++round) {
        // Each round starts with the next one, so none always meets a warmer machine.
        double t[kWays] = {};
        bool failed = false;
        for (int i = 0; i < kWays && !failed; ++i) {
            const int way = (round + i) % kWays;
            t[way] = ways[way]();
            failed = t[way] < 0;
        }
        if (failed) {
            std::fprintf(stderr, "the server did not come up or did not stop in time\n");
            killLeftovers();
            return 1;
        }
        std::printf("%5s  %10.1f  %14.1f  %22.1f\n", round == 0 ? "warm" : qPrintable(QString::number(round)), t[0],
                    t[1], t[2]);
        std::fflush(stdout);
        if (round > 0) {
            for (int way = 0; way < kWays; ++way)
                times[way].push_back(t[way]);
        }
    }
    killLeftovers();

    const double programMedian = median(times[0]);
    std::printf("median start to first 200: program %.1f ms, catalina.sh start %.1f ms, untuned %.1f ms\n",
                programMedian, median(times[1]), median(times[2]));
    // Each round's starts ran back to back, so their ratios are less swayed
    // by other load on the machine that comes and goes.
    auto report = [&](const char *what, const std::vector<double> &other, double goal) {
        std::vector<double> roundRatios;
        for (size_t i = 0; i < times[0].size(); ++i)
            roundRatios.push_back(times[0][i] / other[i]);
        std::printf("ratio program / %s: %.3f (goal <= %.2f); median of the rounds' own ratios: %.3f\n", what,
                    programMedian / median(other), goal, median(roundRatios));
    };
    report("catalina.sh start", times[1], 1.05);
    report("untuned catalina.sh start", times[2], 0.65);
    std::printf("median time for the start command to return: %.2f ms\n", median(commandTimes));

    if (fw::SingleDocTemplate *docTemplate = app.docTemplate())
        docTemplate->closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
