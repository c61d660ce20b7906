#include "CoreSupport.h"
#include "app/ServerFailurePresenter.h"
#include "model/ServerPaths.h"
#include "model/WebService.h"
#include "platform/ProcessTable.h"
#include "res/StringTableData.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QVariantMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Generous: only a stalled machine takes this long. Nothing here waits a
// fixed time for something to happen; a fixed wait only shows that nothing
// more happens.
constexpr int kTimeoutMs = 60000;

const QString kBootstrap = QStringLiteral("org.apache.catalina.startup.Bootstrap");

// How a stand-in server takes a stop.
enum class Server { ObeysShutdown, IgnoresShutdown, IgnoresTerm };

// A stand-in for the JVM: a Perl loop with Tomcat's last arguments, so /proc
// shows "... -Dcatalina.base=HOME org.apache.catalina.startup.Bootstrap start",
// run through the install's JRE folder (whose java leads to Perl here), and
// holding the shutdown port when it is free, as Tomcat does. It waits with
// select(), never forking: a shell's `sleep` would be a second process with
// the same command line for the moment between fork and exec.
QByteArray serverBody(Server kind, int shutdownPort)
{
    const QByteArray listen = "use IO::Socket::INET; $port = IO::Socket::INET->new(LocalAddr => \"127.0.0.1\", "
                              "LocalPort => " + QByteArray::number(shutdownPort) + ", Listen => 5, ReuseAddr => 1); ";
    const QByteArray pause = "select(undef, undef, undef, 0.05)";
    switch (kind) {
    case Server::ObeysShutdown:
        return listen + "($home = $ARGV[1]) =~ s/^-Dcatalina.base=//; " + pause + " until -e \"$home/stop-requested\"";
    case Server::IgnoresShutdown:
        return listen + pause + " while 1";
    case Server::IgnoresTerm:
        return listen + "$SIG{TERM} = \"IGNORE\"; " + pause + " while 1";
    }
    return {};
}

// The command line that starts a stand-in server of KIND for the home the
// script is given in CATALINA_HOME.
QByteArray serverCommand(Server kind, int shutdownPort)
{
    return "\"$JRE_HOME/bin/java\" -e '" + serverBody(kind, shutdownPort)
        + "' server \"-Dcatalina.base=$CATALINA_HOME\" org.apache.catalina.startup.Bootstrap start";
}

// A TCP port on the loopback that nothing listens on now.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// A notification service of our own on the test's private bus, on a
// connection of its own: it records each notification and can press the
// action.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };

    NotificationServer()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server")))
    {
        m_registered = m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                            QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~NotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
    }

    bool isRegistered() const { return m_registered; }
    QList<Shown> shown() const { return m_shown; }

    void pressAction(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_bus.send(signal);
    }

public slots:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        m_shown << Shown{appName, summary, body, actions};
        return uint(m_shown.size()) + 40;
    }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    QList<Shown> m_shown;
};

} // namespace

Q_DECLARE_METATYPE(Server)

// Who holds the shutdown port in place of the server.
enum class Holder { OtherUser, MyOwnProgram };
Q_DECLARE_METATYPE(Holder)

// The web service without any window: the environment a start and a stop
// leave, what they run, and a stop that ends the server this program started
// however it takes the stop, without touching any other process.
class TestWebServiceControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startAndStopRunScriptsWithTheirEnvironment();
    void inheritedServerVariablesDoNotReachTheScripts_data();
    void inheritedServerVariablesDoNotReachTheScripts();
    void withoutServerPathsNothingRuns();
    void stopEndsTheServer_data();
    void stopEndsTheServer();
    void stopLeavesOtherProcessesAlone();
    void stopSendsNothingToAnotherListener_data();
    void stopSendsNothingToAnotherListener();
    void sentSecretIsReplacedBeforeTheNextStart();
    void logsThatAreNoFilesOfOursAreNotUsed_data();
    void logsThatAreNoFilesOfOursAreNotUsed();
    void stopSeesEveryStartThrough();
    void stalePidFileIsRemovedBeforeStart();
    void startFailureIsTold_data();
    void startFailureIsTold();
    void missingScriptFolderIsTold();
    void failureIsToldThroughTheDesktop();
    void notificationQuotesTheLogAsPlainText_data();
    void notificationQuotesTheLogAsPlainText();
    void failureWithoutLogOffersNothingToOpen();
    void failureActionShowsTheProgramsOutputWindow();
    void withoutNotificationServiceTheLaunchLogTells();
    void applicationFailureIsToldOncePerFailedStart();
    void startThatPrintsWithoutEndIsToldAsTheServerTellsIt();

private:
    // An install folder whose startup.sh records its environment and folder
    // and starts a stand-in server of KIND, and whose shutdown.sh asks it to
    // stop. LAUNCH_LATE: the script ends at once and leaves a shell of its
    // own that launches the server a little later, as catalina.sh does.
    QString makeInstall(const QString &name, Server kind, bool launchLate = false);
    QString home() const { return m_install + (QStringLiteral("/") + kTomcatFolderName); }
    // A process that looks like a server to everything but its base.
    QProcess *lookalike(const QStringList &tail);
    // The stand-in server runs and holds the shutdown port, as Tomcat does
    // once it is up: only then does Stop run the stop script.
    bool serverListens() const
    {
        return m_service->serverProcesses().size() == 1
            && platform::ProcessSnapshot::take({m_shutdownPort}).listenerOf(m_shutdownPort) > 0;
    }

    testsupport::SandboxedHome m_sandbox;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WebService> m_service;
    // Tells the failures, as the program's does.
    std::unique_ptr<ServerFailurePresenter> m_presenter;
    QString m_install;
    int m_shutdownPort = 0;
    QList<QProcess *> m_lookalikes;
};

void TestWebServiceControl::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
    res::loadStringTable();
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under a private session bus (scripts/test.sh)");
}

void TestWebServiceControl::init()
{
    testsupport::clearServerEnvironment();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_service = std::make_unique<WebService>();
    m_presenter = std::make_unique<ServerFailurePresenter>(*m_service);
    m_service->setStopBounds(400, 400);
    m_shutdownPort = freePort();
    QVERIFY(m_shutdownPort > 0);
    m_service->setPorts(freePort(), m_shutdownPort);
}

void TestWebServiceControl::cleanup()
{
    // No stand-in outlives its test, passed or failed.
    if (m_service) {
        for (qint64 pid : m_service->serverProcesses())
            platform::signalProcess(pid, SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(m_service->serverProcesses().isEmpty(), kTimeoutMs);
    }
    for (QProcess *process : std::as_const(m_lookalikes)) {
        process->kill();
        process->waitForFinished(kTimeoutMs);
        delete process;
    }
    m_lookalikes.clear();
    m_presenter.reset();
    m_service.reset();
    m_dir.reset();
}

QString TestWebServiceControl::makeInstall(const QString &name, Server kind, bool launchLate)
{
    m_install = m_dir->filePath(name);
    const QString bin = home() + QStringLiteral("/bin/");
    const QByteArray server = serverCommand(kind, m_shutdownPort);
    const QByteArray startup = "env >\"$CATALINA_HOME/startup.env\"\n"
                               "pwd -P >\"$CATALINA_HOME/startup.dir\"\n"
        + (launchLate ? "( sleep 0.6; exec " + server + " ) </dev/null >/dev/null 2>&1 &\n"
                      : server + " </dev/null >/dev/null 2>&1 &\n")
        + "echo $! >\"$CATALINA_HOME/temp/brewdeck-server.pid\"\n"
          "echo started\n";
    const QByteArray shutdown = "touch \"$CATALINA_HOME/stop-requested\"\n"
                                "env >\"$CATALINA_HOME/shutdown.env\"\n";
    if (!testsupport::writeFile(bin + QStringLiteral("startup.sh"), startup)
        || !testsupport::writeFile(bin + QStringLiteral("shutdown.sh"), shutdown)
        || !QDir().mkpath(home() + QStringLiteral("/temp")) || !QDir().mkpath(home() + QStringLiteral("/logs")))
        return QString();
    // The runtime's Java, which only a server of this install runs in.
    for (const char *folder : {kJreFolderName, kJdkFolderName}) {
        const QString bin = m_install + QLatin1Char('/') + QLatin1String(folder) + QStringLiteral("/bin");
        if (!QDir().mkpath(bin) || !QFile::link(QStringLiteral("/usr/bin/perl"), bin + QStringLiteral("/java")))
            return QString();
    }
    m_service->setPaths(ServerPaths::ofInstall(m_install));
    return m_install;
}

QProcess *TestWebServiceControl::lookalike(const QStringList &tail)
{
    auto *process = new QProcess;
    process->start(QStringLiteral("/bin/sh"),
                   QStringList{QStringLiteral("-c"), QStringLiteral("while :; do sleep 0.05; done"),
                               QStringLiteral("server")}
                       + tail);
    process->waitForStarted(kTimeoutMs);
    m_lookalikes << process;
    return process;
}

void TestWebServiceControl::startAndStopRunScriptsWithTheirEnvironment()
{
    QVERIFY(!makeInstall(QStringLiteral("my 工具"), Server::ObeysShutdown).isEmpty());
    qputenv("JAVA_HOME", "/inherited/jdk");

    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    QCOMPARE(qEnvironmentVariable("JRE_HOME"), m_install + QLatin1Char('/') + QLatin1String(kJreFolderName));
    QCOMPARE(qEnvironmentVariable("JAVA_HOME"), m_install + QLatin1Char('/') + QLatin1String(kJdkFolderName));
    QCOMPARE(qEnvironmentVariable("CATALINA_HOME"), home());
    QTRY_COMPARE_WITH_TIMEOUT(m_service->serverProcesses().size(), 1, kTimeoutMs);
    const QByteArray startEnv = testsupport::readFile(home() + QStringLiteral("/startup.env"));
    QVERIFY(startEnv.contains("\nCATALINA_HOME=" + QFile::encodeName(home()) + '\n'));
    QCOMPARE(testsupport::readFile(home() + QStringLiteral("/startup.dir")).trimmed(),
             QFile::encodeName(QDir(home() + QStringLiteral("/bin")).canonicalPath()));
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::readFile(m_service->launchLog()).contains("started\n"), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(serverListens(), kTimeoutMs);

    QSignalSpy finished(m_service.get(), &WebService::stopFinished);
    qputenv("CATALINA_HOME", "/elsewhere");
    QCOMPARE(m_service->stop(), WebService::Launch::Launched);
    for (const char *name : {"JRE_HOME", "JAVA_HOME", "CATALINA_HOME"})
        QVERIFY2(!qEnvironmentVariableIsSet(name), name);
    QVERIFY(finished.wait(kTimeoutMs));
    // The server took the shutdown by itself.
    QCOMPARE(finished.constFirst().constFirst().toBool(), false);
    const QByteArray stopEnv = testsupport::readFile(home() + QStringLiteral("/shutdown.env"));
    QVERIFY(stopEnv.contains("\nCATALINA_HOME=" + QFile::encodeName(home()) + '\n'));
    QVERIFY(stopEnv.contains("\nJAVA_HOME=" + QFile::encodeName(m_install) + '/' + kJdkFolderName + '\n'));
    QVERIFY(m_service->serverProcesses().isEmpty());
}

void TestWebServiceControl::inheritedServerVariablesDoNotReachTheScripts_data()
{
    QTest::addColumn<QByteArray>("name");
    // Each would move the server, its output, its record or its "java"
    // elsewhere, or hand it options of the caller's.
    for (const char *name : {"CATALINA_BASE", "CATALINA_OUT", "CATALINA_OUT_CMD", "CATALINA_OPTS", "CATALINA_TMPDIR",
                             "CATALINA_PID", "CATALINA_LOGGING_CONFIG", "LOGGING_CONFIG", "LOGGING_MANAGER",
                             "JAVA_OPTS", "JSSE_OPTS", "JPDA_OPTS", "JPDA_ADDRESS", "JAVA_ENDORSED_DIRS", "CLASSPATH",
                             "UMASK", "USE_NOHUP", "_RUNJAVA", "_RUNJDB", "JDK_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS"})
        QTest::newRow(name) << QByteArray(name);
}

void TestWebServiceControl::inheritedServerVariablesDoNotReachTheScripts()
{
    QFETCH(QByteArray, name);
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::ObeysShutdown).isEmpty());
    const QByteArray elsewhere = QFile::encodeName(m_dir->filePath(QStringLiteral("elsewhere")));
    QVERIFY(QDir().mkpath(QFile::decodeName(elsewhere)));
    qputenv(name.constData(), elsewhere);
    const auto unset = qScopeGuard([name] { qunsetenv(name.constData()); });
    // The program's own environment keeps what it was given; the scripts
    // get this home as the base and nothing of the rest.
    const QByteArray base = "\nCATALINA_BASE=" + QFile::encodeName(home()) + '\n';

    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    // The script has launched the server and ended.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::readFile(m_service->launchLog()).contains("started\n"), kTimeoutMs);
    const QByteArray startEnv = testsupport::readFile(home() + QStringLiteral("/startup.env"));
    QVERIFY2(!startEnv.contains(elsewhere), startEnv.constData());
    QVERIFY(startEnv.contains(base));
    QTRY_VERIFY_WITH_TIMEOUT(serverListens(), kTimeoutMs);

    QSignalSpy finished(m_service.get(), &WebService::stopFinished);
    QCOMPARE(m_service->stop(), WebService::Launch::Launched);
    QVERIFY(finished.wait(kTimeoutMs));
    QCOMPARE(finished.constFirst().constFirst().toBool(), false);
    const QByteArray stopEnv = testsupport::readFile(home() + QStringLiteral("/shutdown.env"));
    QVERIFY2(!stopEnv.contains(elsewhere), stopEnv.constData());
    QVERIFY(stopEnv.contains(base));
    QCOMPARE(qgetenv(name.constData()), elsewhere);
}

void TestWebServiceControl::withoutServerPathsNothingRuns()
{
    qputenv("JAVA_HOME", "/inherited/jdk");
    QSignalSpy finished(m_service.get(), &WebService::stopFinished);
    QCOMPARE(m_service->start(), WebService::Launch::NoServerPaths);
    QCOMPARE(m_service->stop(), WebService::Launch::NoServerPaths);
    QCOMPARE(qgetenv("JAVA_HOME"), QByteArray("/inherited/jdk"));
    QVERIFY(!m_service->isStopping());
    QVERIFY(m_service->serverProcesses().isEmpty());
}

void TestWebServiceControl::stopEndsTheServer_data()
{
    QTest::addColumn<Server>("kind");
    QTest::addColumn<bool>("stopAtOnce");
    QTest::addColumn<bool>("launchLate");
    QTest::addColumn<bool>("forced");

    QTest::newRow("obeys the shutdown") << Server::ObeysShutdown << false << false << false;
    QTest::newRow("ignores the shutdown") << Server::IgnoresShutdown << false << false << true;
    QTest::newRow("ignores SIGTERM") << Server::IgnoresTerm << false << false << true;
    // Stopped before the start script brought the server up at all.
    QTest::newRow("stopped while starting") << Server::IgnoresShutdown << true << false << true;
    // The script has ended; the shell it left has not launched the server yet.
    QTest::newRow("stopped before the script's shell launches") << Server::IgnoresShutdown << true << true << true;
}

void TestWebServiceControl::stopEndsTheServer()
{
    QFETCH(Server, kind);
    QFETCH(bool, stopAtOnce);
    QFETCH(bool, launchLate);
    QFETCH(bool, forced);
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), kind, launchLate).isEmpty());
    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    if (!stopAtOnce)
        QTRY_VERIFY_WITH_TIMEOUT(serverListens(), kTimeoutMs);

    QSignalSpy finished(m_service.get(), &WebService::stopFinished);
    QCOMPARE(m_service->stop(), WebService::Launch::Launched);
    QVERIFY(m_service->isStopping());
    QVERIFY(finished.wait(kTimeoutMs));
    QCOMPARE(finished.constFirst().constFirst().toBool(), forced);
    QVERIFY(m_service->serverProcesses().isEmpty());
    QVERIFY(!m_service->isStopping());
    if (stopAtOnce) {
        // Nor does a server come up once the stop has been seen through.
        QTest::qWait(1000);
        QVERIFY(m_service->serverProcesses().isEmpty());
    }
}

void TestWebServiceControl::stopLeavesOtherProcessesAlone()
{
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresTerm).isEmpty());
    // A second install's server, and Tomcat's own stop command of this home.
    QProcess *otherInstall = lookalike({QStringLiteral("-Dcatalina.base=") + m_dir->filePath(QStringLiteral("other")),
                                        kBootstrap, QStringLiteral("start")});
    QProcess *stopCommand = lookalike({QStringLiteral("-Dcatalina.base=") + home(), kBootstrap, QStringLiteral("stop")});
    // Another program given this home's server arguments: not the runtime's Java.
    auto *pretender = new QProcess;
    m_lookalikes << pretender;
    pretender->start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QStringLiteral("import time\nwhile True: time.sleep(0.05)"),
                      QStringLiteral("-Dcatalina.base=") + home(), kBootstrap, QStringLiteral("start")});
    QVERIFY(pretender->waitForStarted(kTimeoutMs));
    // A start script that this program did not run, under the same name.
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(testsupport::writeFile(elsewhere + QStringLiteral("/startup.sh"), "while :; do sleep 0.05; done\n"));
    auto *strangerScript = new QProcess;
    m_lookalikes << strangerScript;
    strangerScript->setWorkingDirectory(elsewhere);
    strangerScript->start(QStringLiteral("/bin/sh"), {QStringLiteral("./startup.sh")});
    QVERIFY(strangerScript->waitForStarted(kTimeoutMs));
    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->serverProcesses().size(), 1, kTimeoutMs);

    QSignalSpy finished(m_service.get(), &WebService::stopFinished);
    m_service->stop();
    QVERIFY(finished.wait(kTimeoutMs));
    // The server needed SIGKILL: every signal was sent.
    QCOMPARE(finished.constFirst().constFirst().toBool(), true);
    QCOMPARE(otherInstall->state(), QProcess::Running);
    QCOMPARE(stopCommand->state(), QProcess::Running);
    QCOMPARE(pretender->state(), QProcess::Running);
    QCOMPARE(strangerScript->state(), QProcess::Running);
}

// Another user's server took the ports, so this user's start got none; Stop
// then must not hand this base's secret to whoever listens on the shutdown
// port: the stop script does not run, this base's server is ended by signal,
// the user is told, and the listener is left alone.
void TestWebServiceControl::stopSendsNothingToAnotherListener_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::newRow("another user's server") << Holder::OtherUser;
    QTest::newRow("a bare listener of this user") << Holder::MyOwnProgram;
}

void TestWebServiceControl::stopSendsNothingToAnotherListener()
{
    QFETCH(Holder, holder);
    if (holder == Holder::OtherUser && ::geteuid() != 0)
        QSKIP("only root can run a process as another user here");
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::ObeysShutdown).isEmpty());
    const QString listen = QStringLiteral(
        "use IO::Socket::INET; $l = IO::Socket::INET->new(LocalAddr => \"127.0.0.1\", LocalPort => %1, Listen => 5, "
        "ReuseAddr => 1) or die; $| = 1; print \"listening\\n\"; while ($c = $l->accept) { print while <$c>; }")
                               .arg(m_shutdownPort);
    auto *listener = new QProcess;
    m_lookalikes << listener;
    if (holder == Holder::OtherUser)
        listener->start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                    QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/perl"),
                                                    QStringLiteral("-e"), listen});
    else
        listener->start(QStringLiteral("/usr/bin/perl"), {QStringLiteral("-e"), listen});
    QVERIFY(listener->waitForReadyRead(kTimeoutMs));
    QCOMPARE(listener->readAll(), QByteArray("listening\n"));

    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->serverProcesses().size(), 1, kTimeoutMs);
    QSignalSpy told(m_service.get(), &WebService::stopSentNothing);
    QSignalSpy finished(m_service.get(), &WebService::stopFinished);
    m_service->stop();
    QVERIFY(finished.wait(kTimeoutMs));
    QCOMPARE(finished.constFirst().constFirst().toBool(), true);
    QVERIFY(m_service->serverProcesses().isEmpty());
    QVERIFY2(!QFile::exists(home() + QStringLiteral("/shutdown.env")), "the stop script ran");
    QCOMPARE(told.size(), 1);
    const QString reason = told.constFirst().constFirst().toString();
    QVERIFY2(reason.contains(QString::number(m_shutdownPort)), qPrintable(reason));
    if (holder == Holder::MyOwnProgram)
        QVERIFY2(reason.contains(QString::number(listener->processId())), qPrintable(reason));
    QCOMPARE(listener->state(), QProcess::Running);
    QCOMPARE(listener->readAll(), QByteArray());
    // Nothing went out, so nothing needs replacing.
    QVERIFY(!QFile::exists(home() + QStringLiteral("/conf/brewdeck-secret.note")));
}

// A secret the stop script handed out (it reaches whatever listens when it
// connects, a moment after the look) is replaced before the next start; so is
// one no note vouches for, from before the note. A stop that sent nothing
// keeps it.
void TestWebServiceControl::sentSecretIsReplacedBeforeTheNextStart()
{
    // Ended by signal after the script: each start's server comes up alike.
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresShutdown).isEmpty());
    const QString serverXml = home() + QStringLiteral("/conf/server.xml");
    const QByteArray old(64, 'a');
    QVERIFY(testsupport::writeFile(serverXml, "<?xml version=\"1.0\"?>\n<Server port=\"8005\" shutdown=\"" + old
                                                  + "\">\n  <Service name=\"Catalina\"/>\n</Server>\n"));
    const auto secret = [serverXml] {
        const QByteArray xml = testsupport::readFile(serverXml);
        const qsizetype at = xml.indexOf("shutdown=\"") + 10;
        return xml.mid(at, xml.indexOf('"', at) - at);
    };
    const auto stopAndWait = [this] {
        QSignalSpy finished(m_service.get(), &WebService::stopFinished);
        m_service->stop();
        return finished.wait(kTimeoutMs);
    };

    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    const QByteArray first = secret();
    QCOMPARE(first.size(), 64);
    QVERIFY(first != old);
    QVERIFY(testsupport::readFile(serverXml).endsWith("\">\n  <Service name=\"Catalina\"/>\n</Server>\n"));
    QCOMPARE(QFileInfo(serverXml).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Stopped through the port the server holds: the secret went out.
    QTRY_VERIFY_WITH_TIMEOUT(serverListens(), kTimeoutMs);
    QVERIFY(stopAndWait());
    QVERIFY(QFile::exists(home() + QStringLiteral("/shutdown.env")));
    QCOMPARE(secret(), first);
    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    const QByteArray second = secret();
    QVERIFY(second != first);
    QTRY_VERIFY_WITH_TIMEOUT(serverListens(), kTimeoutMs);
    QVERIFY(stopAndWait());

    // With the port held by this test itself, the server gets none, and a
    // stop sends nothing: the secret stays.
    QFile::remove(home() + QStringLiteral("/shutdown.env"));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(m_shutdownPort));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(fd, 1), 0);
    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    const QByteArray third = secret();
    QVERIFY(third != second);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->serverProcesses().size(), 1, kTimeoutMs);
    QVERIFY(stopAndWait());
    QVERIFY(!QFile::exists(home() + QStringLiteral("/shutdown.env")));
    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    QCOMPARE(secret(), third);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->serverProcesses().size(), 1, kTimeoutMs);
    QVERIFY(stopAndWait());
}

void TestWebServiceControl::logsThatAreNoFilesOfOursAreNotUsed_data()
{
    QTest::addColumn<QString>("log"); // "launch" or "server"
    QTest::addColumn<QString>("what"); // "pipe" or "link"
    QTest::newRow("launch log is a named pipe") << "launch" << "pipe";
    QTest::newRow("launch log is a link to the user's notes") << "launch" << "link";
    QTest::newRow("server log is a named pipe") << "server" << "pipe";
    QTest::newRow("server log is a link to the user's notes") << "server" << "link";
}

// A named pipe in a log's place would hold Start for ever (the launch log)
// or be read at every look (the server's log); a link would have the server
// write into whatever it leads to. Neither is used: the start and the stop
// run without that log, nothing is written through the link, and the user is
// told once.
void TestWebServiceControl::logsThatAreNoFilesOfOursAreNotUsed()
{
    QFETCH(QString, log);
    QFETCH(QString, what);
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::ObeysShutdown).isEmpty());
    const QString path = log == QLatin1String("launch") ? m_service->launchLog() : m_service->serverLog();
    const QString notes = m_dir->filePath(QStringLiteral("notes.txt"));
    QVERIFY(testsupport::writeFile(notes, "private notes\n"));
    if (what == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(notes, path));
    QSignalSpy told(m_service.get(), &WebService::logNotUsed);

    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->serverProcesses().size(), 1, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, kTimeoutMs);
    QVERIFY2(told.constFirst().constFirst().toString().contains(path), qPrintable(told.constFirst().constFirst().toString()));
    QTRY_VERIFY_WITH_TIMEOUT(serverListens(), kTimeoutMs);
    QSignalSpy finished(m_service.get(), &WebService::stopFinished);
    m_service->stop();
    QVERIFY(finished.wait(kTimeoutMs));
    QCOMPARE(told.size(), 1);
    QCOMPARE(testsupport::readFile(notes), QByteArray("private notes\n"));
    QCOMPARE(QFileInfo(path).isSymLink(), what == QLatin1String("link"));
}

void TestWebServiceControl::stopSeesEveryStartThrough()
{
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresShutdown, true).isEmpty());
    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::readFile(m_service->launchLog()).contains("started\n"), kTimeoutMs);
    // The next start's script launches nothing.
    QVERIFY(testsupport::writeFile(home() + QStringLiteral("/bin/startup.sh"), "echo nothing to start\n"));
    QCOMPARE(m_service->start(), WebService::Launch::Launched);

    QSignalSpy finished(m_service.get(), &WebService::stopFinished);
    m_service->stop();
    QVERIFY(finished.wait(kTimeoutMs));
    // The first start's shell would have launched its server by now.
    QTest::qWait(1000);
    QVERIFY(m_service->serverProcesses().isEmpty());
}

void TestWebServiceControl::stalePidFileIsRemovedBeforeStart()
{
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresShutdown).isEmpty());
    // A record left by a server killed outright, whose id now belongs to some
    // other process (this test's own).
    QVERIFY(testsupport::writeFile(m_service->pidFile(), QByteArray::number(QCoreApplication::applicationPid())));
    QFile::remove(home() + QStringLiteral("/bin/startup.sh"));
    QVERIFY(testsupport::writeFile(home() + QStringLiteral("/bin/startup.sh"), "exit 0\n"));
    m_service->start();
    QVERIFY(!QFile::exists(m_service->pidFile()));
}

void TestWebServiceControl::startFailureIsTold_data()
{
    QTest::addColumn<QByteArray>("startup");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("logName");

    const QByteArray serverLog = "\"$CATALINA_HOME/logs/catalina.out\"";
    // Made before the test picks its ports: the stand-in listens on a port of its own.
    const QByteArray server = serverCommand(Server::IgnoresShutdown, 0) + " </dev/null >/dev/null 2>&1 &\n";
    QTest::newRow("up") << server + "echo 'INFO [main] org.apache.catalina.startup.Catalina.start Server startup in "
                                    "[900] milliseconds' >>" + serverLog
                        << QString() << QString();
    QTest::newRow("Java missing") << QByteArray("echo 'The JAVA_HOME environment variable is not defined correctly'\n"
                                                "exit 1\n")
                                  << QStringLiteral("找不到 Java 运行环境，服务器无法运行：The JAVA_HOME environment "
                                                    "variable is not defined correctly")
                                  << QStringLiteral("logs/brewdeck-launch.log");
    QTest::newRow("configuration broken")
        << "echo 'WARNING [main] org.apache.catalina.startup.Catalina.load Unable to load server configuration from "
           "[conf/server.xml]' >>" + serverLog + "\necho 'SEVERE [main] Cannot start server.' >>" + serverLog
        << QStringLiteral("服务器的配置有误，无法启动：WARNING [main] org.apache.catalina.startup.Catalina.load Unable "
                          "to load server configuration from [conf/server.xml]")
        << QStringLiteral("logs/catalina.out");
    // Whoever holds 8080 now (another server on this machine, or nobody any
    // more), the port is named.
    QTest::newRow("port taken") << server + "echo 'SEVERE [main] Failed to initialize connector "
                                            "[Connector[HTTP/1.1-8080]] java.net.BindException: Address already in "
                                            "use' >>" + serverLog
                                << QStringLiteral("端口 8080 已被另一个程序占用") << QStringLiteral("logs/catalina.out");
    QTest::newRow("process ended") << "echo 'SEVERE [main] java.lang.OutOfMemoryError: Java heap space' >>" + serverLog
                                   << QStringLiteral("服务器进程在启动过程中结束了：SEVERE [main] "
                                                     "java.lang.OutOfMemoryError: Java heap space")
                                   << QStringLiteral("logs/catalina.out");
    QTest::newRow("no answer") << server << QStringLiteral("服务器在 1 秒内没有启动完成")
                               << QStringLiteral("logs/catalina.out");
}

void TestWebServiceControl::startFailureIsTold()
{
    QFETCH(QByteArray, startup);
    QFETCH(QString, told);
    QFETCH(QString, logName);
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresShutdown).isEmpty());
    QVERIFY(testsupport::writeFile(home() + QStringLiteral("/bin/startup.sh"), startup));
    // The install's own ports, which the server's words name.
    m_service->setPorts(kHttpPort, kShutdownPort);
    // What an earlier run left in the logs is not this start's.
    QVERIFY(testsupport::writeFile(m_service->serverLog(), "SEVERE [main] an earlier failure\n"));
    m_service->setStartBound(1000);
    QSignalSpy failed(m_service.get(), &WebService::startFailed);
    QSignalSpy succeeded(m_service.get(), &WebService::startSucceeded);

    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->isWatchingStart(), kTimeoutMs);
    if (told.isEmpty()) {
        QCOMPARE(succeeded.size(), 1);
        QCOMPARE(failed.size(), 0);
        return;
    }
    QCOMPARE(succeeded.size(), 0);
    QCOMPARE(failed.size(), 1);
    const QString reason = failed.constFirst().at(0).toString();
    QVERIFY2(reason.startsWith(told), qPrintable(reason));
    QCOMPARE(failed.constFirst().at(1).toString(), home() + QLatin1Char('/') + logName);
}

void TestWebServiceControl::missingScriptFolderIsTold()
{
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresShutdown).isEmpty());
    QVERIFY(QDir(home() + QStringLiteral("/bin")).removeRecursively());
    QSignalSpy failed(m_service.get(), &WebService::startFailed);

    QCOMPARE(m_service->start(), WebService::Launch::NotLaunched);
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.constFirst().at(0).toString().contains(home() + QStringLiteral("/bin")));
    QVERIFY(!m_service->isWatchingStart());
}

void TestWebServiceControl::failureIsToldThroughTheDesktop()
{
    NotificationServer notifications;
    QVERIFY(notifications.isRegistered());
    // The log opens with the desktop's opener; a stand-in records what it got.
    const QString tools = m_dir->filePath(QStringLiteral("tools"));
    QVERIFY(testsupport::writeFile(tools + QStringLiteral("/xdg-open"),
                                   "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.opened\"\n"));
    QVERIFY(QFile::setPermissions(tools + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools) + ':' + path);
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresShutdown).isEmpty());
    QVERIFY(testsupport::writeFile(home() + QStringLiteral("/bin/startup.sh"),
                                   "echo 'SEVERE [main] java.lang.OutOfMemoryError' >>\"$CATALINA_HOME/logs/catalina.out\"\n"));
    QSignalSpy failed(m_service.get(), &WebService::startFailed);

    m_service->start();
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown().size(), 1, kTimeoutMs);
    const NotificationServer::Shown shown = notifications.shown().constFirst();
    QCOMPARE(shown.appName, QStringLiteral("Brewdeck"));
    QCOMPARE(shown.summary, QStringLiteral("WEB服务没有启动"));
    QVERIFY2(shown.body.startsWith(failed.constFirst().at(0).toString()), qPrintable(shown.body));
    QVERIFY(shown.body.contains(m_service->serverLog()));
    QCOMPARE(shown.actions, QStringList({QStringLiteral("default"), QStringLiteral("打开日志")}));
    // Told once, and not in the launch log as well.
    QTest::qWait(500);
    QCOMPARE(notifications.shown().size(), 1);
    QVERIFY(!testsupport::readFile(m_service->launchLog()).contains("brewdeck:"));

    notifications.pressAction(41);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tools + QStringLiteral("/xdg-open.opened")), kTimeoutMs);
    qputenv("PATH", path);
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::readFile(tools + QStringLiteral("/xdg-open.opened")),
                              QUrl::fromLocalFile(m_service->serverLog()).toEncoded() + '\n', kTimeoutMs);
}

// A start refused before anything ran, because the user's base could not be
// made, has no log: the reason alone is told, with nothing to open.
void TestWebServiceControl::failureWithoutLogOffersNothingToOpen()
{
    NotificationServer notifications;
    QVERIFY(notifications.isRegistered());
    const QString reason = QStringLiteral("无法准备你的服务器文件夹“/home/x/.local/share/brewdeck/server”：只读。");
    emit m_service->startFailed(reason, QString());
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown().size(), 1, kTimeoutMs);
    QCOMPARE(notifications.shown().constFirst().body, reason);
    QCOMPARE(notifications.shown().constFirst().actions, QStringList());
}

void TestWebServiceControl::notificationQuotesTheLogAsPlainText_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("quotedStart");
    const QByteArray markup =
        "SEVERE [main] <b>Error</b> in <a href=\"http://127.0.0.1/\">a &amp; b</a> <img src=\"x.png\"/>";
    QTest::newRow("markup") << markup << markup;
    const QByteArray severe = "SEVERE [main] java.lang.IllegalStateException: ";
    QTest::newRow("long line") << (severe + QByteArray(5000, 'x')) << (severe + QByteArray(200, 'x'));
    QTest::newRow("long line of markup") << (severe + QByteArray(5000, '<')) << (severe + QByteArray(200, '<'));
    const QByteArray chinese = QString(QStringLiteral("错")).repeated(2000).toUtf8();
    QTest::newRow("long line of Chinese") << ("SEVERE " + chinese) << ("SEVERE " + chinese.left(600));
}

void TestWebServiceControl::notificationQuotesTheLogAsPlainText()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, quotedStart);
    NotificationServer notifications;
    QVERIFY(notifications.isRegistered());
    // The install folder's name, quoted with the log's path, is markup too.
    QVERIFY(!makeInstall(QStringLiteral("lab <i>&</i>"), Server::IgnoresShutdown).isEmpty());
    QVERIFY(testsupport::writeFile(home() + QStringLiteral("/line"), line + '\n'));
    QVERIFY(testsupport::writeFile(home() + QStringLiteral("/bin/startup.sh"),
                                   "cat \"$CATALINA_HOME/line\" >>\"$CATALINA_HOME/logs/catalina.out\"\n"));
    QSignalSpy failed(m_service.get(), &WebService::startFailed);

    m_service->start();
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown().size(), 1, kTimeoutMs);
    const QString reason = failed.constFirst().at(0).toString();
    QVERIFY2(reason.contains(QString::fromUtf8(quotedStart)), qPrintable(reason));
    // At most 300 characters of the line and the message's own words.
    QVERIFY2(reason.size() <= 300 + 40, qPrintable(reason));

    // The service gets no markup: the body read as markup is the text.
    const QString body = notifications.shown().constFirst().body;
    QVERIFY2(!body.contains(QLatin1Char('<')) && !body.contains(QLatin1Char('>')), qPrintable(body));
    QString text = body;
    text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
    QVERIFY2(text.startsWith(reason + QLatin1Char('\n')), qPrintable(body));
    QVERIFY2(text.contains(m_service->serverLog()), qPrintable(body));
}

// With the program's window for the server's output listening, the action
// asks for it instead of opening the log in a text viewer.
void TestWebServiceControl::failureActionShowsTheProgramsOutputWindow()
{
    NotificationServer notifications;
    QVERIFY(notifications.isRegistered());
    const QString tools = m_dir->filePath(QStringLiteral("tools"));
    QVERIFY(testsupport::writeFile(tools + QStringLiteral("/xdg-open"),
                                   "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.opened\"\n"));
    QVERIFY(QFile::setPermissions(tools + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools) + ':' + path);
    const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresShutdown).isEmpty());
    QVERIFY(testsupport::writeFile(home() + QStringLiteral("/bin/startup.sh"),
                                   "echo 'SEVERE [main] java.lang.OutOfMemoryError' >>\"$CATALINA_HOME/logs/catalina.out\"\n"));
    QSignalSpy wanted(m_presenter.get(), &ServerFailurePresenter::outputWanted);

    m_service->start();
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown().size(), 1, kTimeoutMs);
    notifications.pressAction(41);
    QTRY_COMPARE_WITH_TIMEOUT(wanted.size(), 1, kTimeoutMs);
    QCOMPARE(wanted.constFirst().at(0).toString(), m_service->serverLog());
    QTest::qWait(500);
    QVERIFY(!QFile::exists(tools + QStringLiteral("/xdg-open.opened")));
}

void TestWebServiceControl::withoutNotificationServiceTheLaunchLogTells()
{
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresShutdown).isEmpty());
    QVERIFY(testsupport::writeFile(home() + QStringLiteral("/bin/startup.sh"),
                                   "echo 'The JRE_HOME environment variable is not defined correctly'\n"));
    QSignalSpy failed(m_service.get(), &WebService::startFailed);

    m_service->start();
    QVERIFY(failed.wait(kTimeoutMs));
    const QByteArray told = "brewdeck: " + failed.constFirst().at(0).toString().toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::readFile(m_service->launchLog()).contains(told), kTimeoutMs);
}

// The server runs on while the application failed to start (every page a
// 404): told once per failed start, with its cause, as the log tells it.
void TestWebServiceControl::applicationFailureIsToldOncePerFailedStart()
{
    NotificationServer notifications;
    QVERIFY(notifications.isRegistered());
    const auto record = [](const char *level, const char *text) {
        return "14-Dec-2026 03:10:00.123 " + QByteArray(level) + " [main] " + text + '\n';
    };
    const QByteArray failure =
        record("SEVERE", "org.apache.catalina.core.StandardContext.listenerStart Error configuring application listener "
                         "of class [shop.StartupListener]")
        + "java.lang.ClassNotFoundException: shop.StartupListener\n"
          "\tat org.apache.catalina.loader.WebappClassLoaderBase.loadClass(WebappClassLoaderBase.java:1412)\n"
        + record("SEVERE", "org.apache.catalina.core.StandardContext.startInternal One or more listeners failed to start. "
                           "Full details will be found in the appropriate container log file")
        + record("SEVERE", "org.apache.catalina.core.StandardContext.startInternal Context [/brewdeck] startup failed due "
                           "to previous errors");
    // A failure from before this program listened is not news.
    const QString log = m_dir->filePath(QStringLiteral("brewdeck/") + kTomcatFolderName + QStringLiteral("/logs/catalina.out"));
    QVERIFY(testsupport::writeFile(log, failure));
    QSignalSpy heard(m_presenter.get(), &ServerFailurePresenter::serverLogHeard);
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::IgnoresShutdown).isEmpty());
    QCOMPARE(m_service->serverLog(), log);
    QTRY_VERIFY_WITH_TIMEOUT(heard.size() > 0, kTimeoutMs);

    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QVERIFY(file.write(record("INFO", "org.apache.catalina.core.StandardContext.reload Reloading Context with name "
                                      "[/brewdeck] has started")
                       + failure)
            > 0);
    file.flush();
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown().size(), 1, kTimeoutMs);
    const NotificationServer::Shown shown = notifications.shown().constFirst();
    QCOMPARE(shown.summary, QStringLiteral("WEB应用没有启动"));
    QVERIFY2(shown.body.startsWith(QStringLiteral("WEB应用 brewdeck 没有启动，它的每个网页都会显示 404。原因："
                                                  "java.lang.ClassNotFoundException: shop.StartupListener\n")),
             qPrintable(shown.body));
    QVERIFY(shown.body.contains(log));

    // Requests that fail afterwards are no new failed start ...
    const qsizetype before = heard.size();
    QVERIFY(file.write(record("SEVERE", "Servlet.service() for servlet [jsp] threw exception")
                       + "java.lang.NullPointerException\n")
            > 0);
    file.flush();
    QTRY_VERIFY_WITH_TIMEOUT(heard.size() > before, kTimeoutMs);
    QCOMPARE(notifications.shown().size(), 1);
    // ... a later start that fails again is.
    QVERIFY(file.write(failure) > 0);
    file.flush();
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown().size(), 2, kTimeoutMs);
}

// A servlet loaded at start-up prints 200 MB before the server is up: the
// start is followed in bounded looks and told as started.
void TestWebServiceControl::startThatPrintsWithoutEndIsToldAsTheServerTellsIt()
{
    QVERIFY(!makeInstall(QStringLiteral("brewdeck"), Server::ObeysShutdown).isEmpty());
    const QString bin = home() + QStringLiteral("/bin/");
    QByteArray startup = testsupport::readFile(bin + QStringLiteral("startup.sh"));
    // One line of 100 MB, then 100 MB of lines, then Tomcat's words.
    startup.prepend("log=\"$CATALINA_HOME/logs/catalina.out\"\n"
                    "head -c 104857600 /dev/zero | tr '\\0' x >>\"$log\"\n"
                    "yes 'init: printing while loading on start-up, no error here' | head -c 104857600 >>\"$log\"\n"
                    "echo '14-Dec-2026 03:10:00.123 INFO [main] org.apache.catalina.startup.Catalina.start Server "
                    "startup in [99000] milliseconds' >>\"$log\"\n");
    QVERIFY(testsupport::writeFile(bin + QStringLiteral("startup.sh"), startup));
    QSignalSpy started(m_service.get(), &WebService::startSucceeded);
    QSignalSpy failed(m_service.get(), &WebService::startFailed);

    QCOMPARE(m_service->start(), WebService::Launch::Launched);
    QTRY_COMPARE_WITH_TIMEOUT(started.size() + failed.size(), 1, kTimeoutMs);
    QCOMPARE(started.size(), 1);
    QVERIFY(QFileInfo(m_service->serverLog()).size() > 200 * 1024 * 1024);
}

QTEST_GUILESS_MAIN(TestWebServiceControl)
#include "tst_webservicecontrol.moc"
