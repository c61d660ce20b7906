/*
 * Runs the real Tomcat server from the runtime folder through the frame's ID_WEB_START and
 * ID_WEB_STOP commands and watches it from outside: curl for the home page's HTTP status, ss for
 * sockets listening on 8080 and 8005, and processes::withArgument for processes whose command line
 * carries this home's -Dcatalina.base. initTestCase refuses to run if either port is taken or a
 * server of this home already runs. cleanup destroys the program first, then sends SIGTERM to any
 * process of this home that is left. Failures and stops are observed through the WebService
 * signals startFailed, which carries a reason and a log path, and stopFinished.
 */
#include "app/MainFrame.h"
#include "framework/CommandUi.h"
#include "model/BrewdeckDoc.h"
#include "model/ServerPaths.h"
#include "platform/ProcessTable.h"
#include "Processes.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "TestSupport.h"
#include "view/BrewdeckView.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// Generous bounds: a cold JVM on a busy machine compiling its first JSP.
constexpr int kServeTimeoutMs = 240000;
// Bounds waits on ports, processes and the service's signals, shorter than the wait for a first
// page.
constexpr int kPortTimeoutMs = 120000;

// Served on 8080, the HTTP port that the tests check for listeners.
const QString kHomePage = QStringLiteral("http://127.0.0.1:8080/brewdeck/index.jsp");

// The HTTP status of a page; 0 when nothing answers.
int httpStatus(const QString &url)
{
    QProcess curl;
    // --globoff keeps curl from treating brackets or braces in the URL as patterns; the body goes
    // to /dev/null and only the status code is printed. When nothing answers, curl prints 000,
    // which toInt turns into 0.
    curl.start(QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--globoff"),
                                        QStringLiteral("--max-time"), QStringLiteral("10"),
                                        QStringLiteral("--output"), QStringLiteral("/dev/null"),
                                        QStringLiteral("--write-out"), QStringLiteral("%{http_code}"), url});
    // Bounded well above curl's own 10-second limit; a curl that still hangs counts as no answer.
    if (!curl.waitForFinished(30000))
        return 0;
    return curl.readAllStandardOutput().trimmed().toInt();
}

// The local addresses that listen on a TCP port.
QStringList listeners(int port)
{
    QProcess ss;
    // -l listening sockets only, -t TCP, -n numeric ports, -H no header line; the filter keeps
    // sockets whose source port is PORT.
    ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnH"), QStringLiteral("( sport = :%1 )").arg(port)});
    if (!ss.waitForFinished(30000))
        return {QStringLiteral("(ss did not answer)")};
    QStringList addresses;
    const QList<QByteArray> lines = ss.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() >= 4)
            addresses << QString::fromLatin1(columns.at(3));
    }
    return addresses;
}

bool routedEnabled(CMainFrame *frame, int id)
{
    // Enabling is read through the frame's own update route, the same one the user interface is
    // driven by.
    fw::CommandUi ui(id);
    frame->routeUpdate(ui);
    return ui.isEnabled();
}

bool onLoopbackOnly(const QStringList &addresses, int port)
{
    // Java's dual-stack socket shows the IPv4 loopback address in its
    // IPv6-mapped form.
    const QStringList loopback = {QStringLiteral("127.0.0.1:%1").arg(port),
                                  QStringLiteral("[::ffff:127.0.0.1]:%1").arg(port)};
    return !addresses.isEmpty() && std::all_of(addresses.cbegin(), addresses.cend(), [&](const QString &a) {
        return loopback.contains(a);
    });
}

} // namespace

// The real server provisioned beside the program, started and stopped from
// the view's commands. Holds the server ports: run under the port lock.
class TestWebServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void startServesHomePageAndStopClosesPorts();
    void stopAlwaysStops_data();
    void stopAlwaysStops();
    void toggledTenTimesEndsStopped();
    void takenPortIsTold_data();
    void takenPortIsTold();
    void brokenConfigurationIsTold();

private:
    // Matches any process with this argument, which takes in Tomcat's stop command as well as the
    // server.
    QList<qint64> serverProcesses() const;

    testsupport::SandboxedHome m_home;
    QString m_installDir = QStringLiteral(BREWDECK_RUNTIME_DIR);
    // Built from m_installDir, which is declared earlier and therefore already initialised.
    QString m_tomcatHome = m_installDir + QLatin1Char('/') + QLatin1String(kTomcatFolderName);
    std::unique_ptr<testsupport::ProgramFixture> m_program;
};

QList<qint64> TestWebServer::serverProcesses() const
{
    return processes::withArgument(QStringLiteral("-Dcatalina.base=") + m_tomcatHome);
}

void TestWebServer::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY2(QFileInfo(m_tomcatHome + QStringLiteral("/bin/startup.sh")).isFile(),
             "no provisioned server beside the program: build the runtime target");
    // cleanup kills every process of this home, so a server that the test did not start must not
    // be running when it begins.
    QVERIFY2(serverProcesses().isEmpty(), "this server home already runs a server");
    for (int port : {8080, 8005})
        QVERIFY2(listeners(port).isEmpty(), qPrintable(QStringLiteral("port %1 is taken").arg(port)));
    // Only the three variables the program sets reach the server from here.
    testsupport::clearServerEnvironment();
}

void TestWebServer::cleanup()
{
    // The program goes first, so nothing is started anew while the leftover processes are being
    // ended.
    m_program.reset();
    // A server this test started never outlives it, passed or failed.
    const QList<qint64> left = serverProcesses();
    // SIGTERM first, then up to 30 seconds for the processes to end.
    for (qint64 pid : left)
        ::kill(pid_t(pid), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(serverProcesses().isEmpty(), 30000);
    for (qint64 pid : serverProcesses())
        ::kill(pid_t(pid), SIGKILL);
}

void TestWebServer::startServesHomePageAndStopClosesPorts()
{
    m_program = std::make_unique<testsupport::ProgramFixture>(m_installDir);
    QVERIFY(m_program->newDocument());
    CMainFrame *frame = m_program->frame();

    QVERIFY(frame->executeCommand(ID_WEB_START));
    // The first request can take minutes: the JVM starts cold and compiles the JSP.
    QTRY_COMPARE_WITH_TIMEOUT(httpStatus(kHomePage), 200, kServeTimeoutMs);

    const QList<qint64> server = serverProcesses();
    // Exactly one process: the start did not launch a second server.
    QCOMPARE(server.size(), 1);
    // These values are read from the running JVM's own environment, so they show what the program
    // actually passed to the scripts.
    const auto env = processes::environmentOf(server.constFirst());
    QCOMPARE(QFile::decodeName(env.value("JRE_HOME")), m_installDir + QLatin1Char('/') + QLatin1String(kJreFolderName));
    QCOMPARE(QFile::decodeName(env.value("JAVA_HOME")), m_installDir + QLatin1Char('/') + QLatin1String(kJdkFolderName));
    QCOMPARE(QFile::decodeName(env.value("CATALINA_HOME")), m_tomcatHome);

    // The shutdown port opens once start-up is complete, just after HTTP.
    QTRY_VERIFY_WITH_TIMEOUT(!listeners(8005).isEmpty(), kPortTimeoutMs);
    for (int port : {8080, 8005}) {
        const QStringList addresses = listeners(port);
        // On failure, the message lists the addresses actually found.
        QVERIFY2(onLoopbackOnly(addresses, port), qPrintable(addresses.join(QLatin1Char(' '))));
    }

    QVERIFY(frame->executeCommand(ID_WEB_STOP));
    QTRY_VERIFY_WITH_TIMEOUT(listeners(8080).isEmpty() && listeners(8005).isEmpty(), kPortTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!processes::isRunning(server.constFirst()), kPortTimeoutMs);
    QCOMPARE(httpStatus(kHomePage), 0);
    // Stop removes the variable from the program's environment again.
    QVERIFY(!qEnvironmentVariableIsSet("CATALINA_HOME"));

    // The scripts' own words went to the launch log.
    QVERIFY(testsupport::readFile(m_tomcatHome + QStringLiteral("/logs/brewdeck-launch.log"))
                .contains("Tomcat started."));
}

void TestWebServer::stopAlwaysStops_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("killFirst");

    // Before the shutdown port listens, the stop script cannot reach it.
    QTest::newRow("stop at once") << 0 << false;
    QTest::newRow("stop after 300 ms") << 300 << false;
    // delayMs is not used when killFirst is set.
    QTest::newRow("server killed outright, then stop") << -1 << true;
}

void TestWebServer::stopAlwaysStops()
{
    QFETCH(int, delayMs);
    QFETCH(bool, killFirst);
    m_program = std::make_unique<testsupport::ProgramFixture>(m_installDir);
    QVERIFY(m_program->newDocument());
    CMainFrame *frame = m_program->frame();
    WebService &service = m_program->document()->webService();
    QSignalSpy finished(&service, &WebService::stopFinished);

    QVERIFY(frame->executeCommand(ID_WEB_START));
    if (killFirst) {
        QTRY_COMPARE_WITH_TIMEOUT(serverProcesses().size(), 1, kPortTimeoutMs);
        // SIGKILL leaves Tomcat no chance to shut down, so Stop meets a home with no server.
        QVERIFY(::kill(pid_t(serverProcesses().constFirst()), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(serverProcesses().isEmpty(), kPortTimeoutMs);
    } else if (delayMs > 0) {
        QTest::qWait(delayMs);
    }
    QVERIFY(frame->executeCommand(ID_WEB_STOP));
    // Start is enabled again as soon as Stop returns, before stopping has finished.
    QVERIFY(routedEnabled(frame, ID_WEB_START));

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kPortTimeoutMs);
    // The service's own view of its servers is empty once it reports that stopping has finished.
    QVERIFY(service.serverProcesses().isEmpty());
    // Tomcat's own stop command may still be giving up on the port.
    QTRY_VERIFY_WITH_TIMEOUT(serverProcesses().isEmpty(), kPortTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(listeners(8080).isEmpty() && listeners(8005).isEmpty(), kPortTimeoutMs);
    // Started again, the server comes up: nothing of the last run is in the way.
    QVERIFY(frame->executeCommand(ID_WEB_START));
    QTRY_COMPARE_WITH_TIMEOUT(httpStatus(kHomePage), 200, kServeTimeoutMs);
    QVERIFY(frame->executeCommand(ID_WEB_STOP));
    QTRY_VERIFY_WITH_TIMEOUT(serverProcesses().isEmpty(), kPortTimeoutMs);
}

void TestWebServer::toggledTenTimesEndsStopped()
{
    m_program = std::make_unique<testsupport::ProgramFixture>(m_installDir);
    QVERIFY(m_program->newDocument());
    CMainFrame *frame = m_program->frame();
    WebService &service = m_program->document()->webService();
    QSignalSpy finished(&service, &WebService::stopFinished);

    // Five start and stop pairs, ten commands 50 ms apart, so the stops arrive while the server is
    // still coming up.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(frame->executeCommand(ID_WEB_START));
        QTest::qWait(50);
        QVERIFY(frame->executeCommand(ID_WEB_STOP));
        QTest::qWait(50);
    }
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 1 && !service.isStopping(), kPortTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(serverProcesses().isEmpty(), kPortTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(listeners(8080).isEmpty() && listeners(8005).isEmpty(), kPortTimeoutMs);
}

void TestWebServer::takenPortIsTold_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("HTTP port") << 8080;
    QTest::newRow("shutdown port") << 8005;
}

void TestWebServer::takenPortIsTold()
{
    QFETCH(int, port);
    // A foreign listener: this test itself, as another program would be.
    QTcpServer foreign;
    // Bound on the loopback address before the program exists, so the server meets the port
    // already taken.
    QVERIFY(foreign.listen(QHostAddress::LocalHost, quint16(port)));
    m_program = std::make_unique<testsupport::ProgramFixture>(m_installDir);
    QVERIFY(m_program->newDocument());
    CMainFrame *frame = m_program->frame();
    WebService &service = m_program->document()->webService();
    QSignalSpy failed(&service, &WebService::startFailed);

    QVERIFY(frame->executeCommand(ID_WEB_START));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kPortTimeoutMs);
    // The first signal argument is the reason; the second, checked below, is the path of the log
    // to read. The expected reason names this test's own program, as the process snapshot sees it,
    // and its pid.
    const QString reason = failed.constFirst().at(0).toString();
    // Which port, and which program holds it.
    QVERIFY2(reason.startsWith(QStringLiteral("端口 %1 已被另一个程序占用：%2（进程号 %3）")
                                   .arg(port)
                                   .arg(platform::ProcessSnapshot::take()
                                            .find(QCoreApplication::applicationPid())
                                            ->programName)
                                   .arg(QCoreApplication::applicationPid())),
             qPrintable(reason));
    QCOMPARE(failed.constFirst().at(1).toString(), m_tomcatHome + QStringLiteral("/logs/catalina.out"));
    // The flag and the enabling are as specified: started.
    QVERIFY(!routedEnabled(frame, ID_WEB_START));

    // Made after the start, so it counts only the stop that follows.
    QSignalSpy finished(&service, &WebService::stopFinished);
    QVERIFY(frame->executeCommand(ID_WEB_STOP));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kPortTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(serverProcesses().isEmpty(), kPortTimeoutMs);
    // The foreign listener was left alone.
    QVERIFY(foreign.isListening());
    // The port is still held by this test's process, not taken over or closed by the stop.
    QCOMPARE(platform::ProcessSnapshot::take({port}).listenerOf(port), QCoreApplication::applicationPid());
}

void TestWebServer::brokenConfigurationIsTold()
{
    // Run as root, a file with no read permission is still read; a server.xml
    // that is no XML breaks the server the same way.
    const QString serverXml = m_tomcatHome + QStringLiteral("/conf/server.xml");
    const QByteArray saved = testsupport::readFile(serverXml);
    QVERIFY(!saved.isEmpty());
    // A truncated element makes server.xml invalid XML.
    QVERIFY(testsupport::writeFile(serverXml, "<Server port=\"8005\""));
    m_program = std::make_unique<testsupport::ProgramFixture>(m_installDir);
    QVERIFY(m_program->newDocument());
    WebService &service = m_program->document()->webService();
    QSignalSpy failed(&service, &WebService::startFailed);

    QVERIFY(m_program->frame()->executeCommand(ID_WEB_START));
    // qWaitFor rather than QTRY: a failed QTRY would return at once, before the saved server.xml
    // is written back.
    const bool told = QTest::qWaitFor([&] { return failed.size() == 1; }, kPortTimeoutMs);
    QVERIFY(testsupport::writeFile(serverXml, saved));
    QVERIFY(told);
    const QString reason = failed.constFirst().at(0).toString();
    QVERIFY2(reason.startsWith(QStringLiteral("服务器的配置有误，无法启动：")), qPrintable(reason));
    // The failed start leaves no process of this home running.
    QVERIFY(serverProcesses().isEmpty());
}

QTEST_MAIN(TestWebServer)
#include "tst_webserver.moc"
