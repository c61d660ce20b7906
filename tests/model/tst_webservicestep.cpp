#include "model/ServerProcesses.h"
#include "model/StartFailure.h"
#include "model/WebServiceStep.h"
#include "platform/DetachedLaunch.h"
#include "platform/ProcessTable.h"
#include "res/StringTableData.h"
#include "res/resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace webservice;
using platform::ProcessInfo;
using platform::ProcessSnapshot;
using Kind = Action::Kind;

namespace {

// The base as the server was given it through a link, and as it really is.
const QString kBase = QStringLiteral("/srv/brewdeck/base");
const QString kLinkedBase = QStringLiteral("/run/user/1000/brewdeck/install-0123/base");

QString fakeCanonical(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    return clean == kLinkedBase ? kBase : clean;
}

// The runtime's Java, as the install's JRE folder leads to it.
const QString kJava = QStringLiteral("/usr/lib/jvm/java-17-openjdk-amd64/bin/java");
const serverprocesses::ServerIdentity kServer =
    serverprocesses::ServerIdentity::ofBase(kBase, {kJava}, fakeCanonical);

QStringList serverLine(const QString &base = kBase, const QString &command = QStringLiteral("start"))
{
    return {QStringLiteral("/usr/lib/jvm/java-17-openjdk-amd64/bin/java"), QStringLiteral("-Xshare:auto"),
            QStringLiteral("-Dcatalina.base=") + base, QStringLiteral("-Dcatalina.home=/srv/brewdeck/home"),
            QStringLiteral("org.apache.catalina.startup.Bootstrap"), command};
}

const QStringList kStartupLine = platform::scriptCommandLine(QLatin1String(serverprocesses::kStartScript));
const QStringList kCatalinaLine =
    platform::scriptCommandLine(QLatin1String(serverprocesses::kCatalinaScript), {QStringLiteral("start")});

// The session a start script is launched in (its own, made by the launch).
constexpr qint64 kSession = 700;

ProcessInfo process(qint64 pid, qint64 session, const QStringList &commandLine, char state = 'S',
                    const QString &name = QStringLiteral("sh"))
{
    ProcessInfo info;
    info.pid = pid;
    info.parent = 1;
    info.session = session;
    info.state = state;
    info.programName = name;
    info.commandLine = commandLine;
    info.executable = name == QLatin1String("java") ? kJava : QStringLiteral("/usr/bin/") + name;
    return info;
}

ProcessInfo shell(qint64 pid, const QStringList &line = kCatalinaLine, qint64 session = kSession)
{
    return process(pid, session, line);
}

ProcessInfo server(qint64 pid, qint64 session = kSession)
{
    return process(pid, session, serverLine(), 'S', QStringLiteral("java"));
}

// The machine with the program's bounds, driven as the WebService object
// drives it, every action kept.
class Machine
{
public:
    Machine()
    {
        rules.server = kServer;
        rules.ports = {8080, 8005};
        rules.scriptFolder = QStringLiteral("/srv/brewdeck/home/bin");
    }

    QList<Action> feed(Event event, const ProcessSnapshot &snapshot = {}, qint64 pid = 0)
    {
        Input input;
        input.event = event;
        input.snapshot = snapshot;
        input.now = now;
        input.pid = pid;
        return apply(input);
    }

    QList<Action> tick(qint64 at, const QList<ProcessInfo> &processes, const QString &serverText = {},
                       const QString &launchText = {}, const QHash<int, qint64> &listeners = {})
    {
        now = at;
        Input input;
        input.snapshot = ProcessSnapshot(processes, listeners);
        input.newServerText = serverText;
        input.newLaunchText = launchText;
        input.now = now;
        return apply(input);
    }

    // A stop asked for while PROCESSES run and LISTENERS hold the ports.
    QList<Action> stop(const QList<ProcessInfo> &processes, const QHash<int, qint64> &listeners)
    {
        Input input;
        input.event = Event::Stop;
        input.snapshot = ProcessSnapshot(processes, listeners);
        input.now = now;
        return apply(input);
    }

    // A stop asked for when the stop script cannot reach the server.
    QList<Action> stopWithoutScript()
    {
        Input input;
        input.event = Event::Stop;
        input.now = now;
        input.stopScriptCanAsk = false;
        return apply(input);
    }

    // A start whose script runs as SCRIPT in SESSION, beside OTHERS.
    void start(qint64 at, qint64 script = 701, qint64 session = kSession, QList<ProcessInfo> others = {})
    {
        now = at;
        feed(Event::Start, ProcessSnapshot(others));
        feed(Event::Launched, ProcessSnapshot(others << shell(script, kStartupLine, session)), script);
    }

    QList<Action> all;
    Rules rules;
    State state;
    qint64 now = 0;

private:
    QList<Action> apply(const Input &input)
    {
        const Transition next = step(rules, state, input);
        state = next.state;
        all += next.actions;
        return next.actions;
    }
};

bool has(const QList<Action> &actions, Kind kind)
{
    return std::any_of(actions.cbegin(), actions.cend(), [kind](const Action &a) { return a.kind == kind; });
}

Action signalled(int signal, const QList<qint64> &pids)
{
    return Action{Kind::Signal, pids, signal};
}

Action stopped(bool forced, const QList<qint64> &survivors = {})
{
    return Action{Kind::ReportStopped, survivors, 0, {}, forced};
}

Action failed(int reasonId, const QStringList &args, startfailure::LogFile log = startfailure::LogFile::Server)
{
    return Action{Kind::ReportFailure, {}, 0, startfailure::Failure{reasonId, args, log}};
}

const QString kUpLine = QStringLiteral(
    "13-Dec-2026 19:00:01.123 INFO [main] org.apache.catalina.startup.Catalina.start Server startup in [812] "
    "milliseconds\n");
const QString kConfigLine = QStringLiteral(
    "WARNING [main] org.apache.catalina.startup.Catalina.load Unable to load server configuration from "
    "[conf/server.xml]");

} // namespace

Q_DECLARE_METATYPE(QList<ProcessInfo>)
Q_DECLARE_METATYPE(startfailure::Failure)
Q_DECLARE_METATYPE(QList<Action>)

// The state machine of the web service on synthetic snapshots: one row per
// race that real starts and stops ran into, the matchers and the failure
// table; no server, no shell, no waiting.
class TestWebServiceStep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void serverMatcher_data();
    void serverMatcher();
    void startShellMatcher_data();
    void startShellMatcher();
    void launchAndRecogniseShareTheCommandLine();
    void serverRunsTheRuntimesJava_data();
    void serverRunsTheRuntimesJava();
    void realSnapshotAndCanonicalBase();

    void failureTable_data();
    void failureTable();
    void quotedLines();
    void reasonTextPutsArgumentsInOnce();

    void stopWaitsTermsKillsAndGivesUp();
    void stopWithoutItsBaseTermsAtTheNextLook();
    void stopAsksOnlyItsOwnServersPort_data();
    void stopAsksOnlyItsOwnServersPort();
    void stopSeesTheShellBecomeTheServer();
    void nothingAtFirstLookIsLookedAtAgain();
    void stopAfterTheServerWasKilled();
    void stopSeesEveryStartThrough();
    void stopLeavesLookalikesAlone();
    void startCallsOffAStopInProgress();
    void stopEndsFollowingAStart();
    void endedSessionsAreForgottenAtTheNextStart();

    void upOnceTheShutdownPortListensOrALookLater();
    void upLineThenPortTakenIsAFailure();
    void startAlreadyRunningCountsAsUp();
    void endedStartIsToldFromItsLastWords();
    void noAnswerOnlyAtTheBound();
    void portTakenByAnotherProgram();
    void launchOutcomes();
    void endlessOutputIsFollowedInBoundedMemory();
};

void TestWebServiceStep::initTestCase()
{
    res::loadStringTable();
}

void TestWebServiceStep::serverMatcher_data()
{
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<bool>("matches");
    QTest::newRow("this base's start") << serverLine() << true;
    QTest::newRow("through the scripts' link") << serverLine(kLinkedBase) << true;
    QTest::newRow("spelt with dots") << serverLine(QStringLiteral("/srv/brewdeck/./home/../base")) << true;
    QTest::newRow("another base") << serverLine(QStringLiteral("/srv/other/base")) << false;
    QTest::newRow("a base that starts like this one") << serverLine(kBase + QStringLiteral("2")) << false;
    QTest::newRow("Tomcat's stop of this base") << serverLine(kBase, QStringLiteral("stop")) << false;
    QTest::newRow("no base") << QStringList{QStringLiteral("java"), QStringLiteral("org.apache.catalina.startup.Bootstrap"),
                                            QStringLiteral("start")}
                             << false;
    QTest::newRow("start not last") << (serverLine() << QStringLiteral("-debug")) << false;
    QTest::newRow("a shell quoting it") << QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                      serverLine().join(QLatin1Char(' '))}
                                        << false;
    QTest::newRow("empty") << QStringList() << false;
}

void TestWebServiceStep::serverMatcher()
{
    QFETCH(QStringList, commandLine);
    QFETCH(bool, matches);
    QCOMPARE(serverprocesses::isServerCommandLine(commandLine, kServer), matches);
    // A base that does not exist names no server at all.
    QVERIFY(!serverprocesses::isServerCommandLine(commandLine, serverprocesses::ServerIdentity{}));
}

void TestWebServiceStep::startShellMatcher_data()
{
    QTest::addColumn<ProcessInfo>("candidate");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the start script") << shell(10, kStartupLine) << true;
    QTest::newRow("catalina.sh start") << shell(10, kCatalinaLine) << true;
    QTest::newRow("catalina.sh stop")
        << shell(10, platform::scriptCommandLine(QStringLiteral("catalina.sh"), {QStringLiteral("stop")})) << false;
    QTest::newRow("the stop script") << shell(10, platform::scriptCommandLine(QStringLiteral("shutdown.sh"))) << false;
    QTest::newRow("a start script of another session") << shell(10, kStartupLine, 999) << false;
    QTest::newRow("another shell") << shell(10, {QStringLiteral("/bin/bash"), QStringLiteral("./startup.sh")}) << false;
    QTest::newRow("a zombie start script") << process(10, kSession, kStartupLine, 'Z') << false;
}

void TestWebServiceStep::startShellMatcher()
{
    QFETCH(ProcessInfo, candidate);
    QFETCH(bool, matches);
    const ProcessSnapshot snapshot({candidate});
    QCOMPARE(serverprocesses::startShells(snapshot, {kSession}), matches ? QList<qint64>{10} : QList<qint64>());
    QCOMPARE(serverprocesses::startedProcesses(snapshot, kServer, {kSession}).size(), matches ? 1 : 0);
}

// Any program may be given Tomcat's arguments; only the runtime's Java with
// them is this base's server, and only that is ever signalled.
void TestWebServiceStep::serverRunsTheRuntimesJava_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the runtime's java") << kJava << true;
    QTest::newRow("python with the server's arguments") << QStringLiteral("/usr/bin/python3.11") << false;
    QTest::newRow("another JDK's java") << QStringLiteral("/usr/lib/jvm/java-11-openjdk-amd64/bin/java") << false;
    QTest::newRow("a java of the user's own") << QStringLiteral("/home/b/bin/java") << false;
    QTest::newRow("program not readable") << QString() << false;
}

void TestWebServiceStep::serverRunsTheRuntimesJava()
{
    QFETCH(QString, executable);
    QFETCH(bool, matches);
    ProcessInfo candidate = server(900);
    candidate.executable = executable;
    const ProcessSnapshot snapshot({candidate});
    QCOMPARE(serverprocesses::isServer(candidate, kServer), matches);
    QCOMPARE(serverprocesses::servers(snapshot, kServer), matches ? QList<qint64>{900} : QList<qint64>());

    // A stop signals it only when it is the server.
    Machine m;
    m.now = 10;
    m.stopWithoutScript();
    m.tick(200, {candidate});
    QCOMPARE(has(m.all, Kind::Signal), matches);
}

void TestWebServiceStep::launchAndRecogniseShareTheCommandLine()
{
    // The launch runs what the matcher recognises: one command line.
    QCOMPARE(kStartupLine, QStringList({QStringLiteral("/bin/sh"), QStringLiteral("./startup.sh")}));
    QCOMPARE(serverprocesses::startShellCommandLines(), QList<QStringList>({kStartupLine, kCatalinaLine}));
}

void TestWebServiceStep::realSnapshotAndCanonicalBase()
{
    // This process, as one read of the table shows it.
    const ProcessSnapshot snapshot = ProcessSnapshot::take();
    const ProcessInfo *self = snapshot.find(::getpid());
    QVERIFY(self);
    QVERIFY(self->isRunning());
    QCOMPARE(self->parent, qint64(::getppid()));
    QCOMPARE(self->session, qint64(::getsid(0)));
    QCOMPARE(self->commandLine.constFirst(), QCoreApplication::arguments().constFirst());
    // The program file by its real path, which no argument can feign.
    QCOMPARE(self->executable, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    QVERIFY(!snapshot.find(0));
    // A session led from outside this PID namespace (a container's) reads as 0,
    // which is no session at all: it never gathers every such process.
    QVERIFY(snapshot.sessionMembers(0).isEmpty());

    // A script launched as a start is: in a session of its own, found there.
    QTemporaryDir scripts;
    QVERIFY(scripts.isValid());
    QFile script(scripts.filePath(QStringLiteral("wait.sh")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("while :; do sleep 1; done\n");
    script.close();
    const std::optional<qint64> launched =
        platform::runScriptDetached(scripts.path(), QStringLiteral("wait.sh"), QStringLiteral("/dev/null"));
    QVERIFY(launched);
    const ProcessSnapshot withScript = ProcessSnapshot::take();
    const ProcessInfo *shell = withScript.find(*launched);
    QVERIFY(shell);
    // The whole session (its process group) goes at the end: the shell and its sleep.
    const auto endScript = qScopeGuard([pid = *launched, session = shell->session] {
        ::kill(session > 1 ? -pid_t(session) : pid_t(pid), SIGKILL);
    });
    QCOMPARE(shell->commandLine, platform::scriptCommandLine(QStringLiteral("wait.sh")));
    QVERIFY(shell->session > 0);
    QVERIFY(shell->session != self->session);
    QVERIFY(withScript.sessionMembers(shell->session).contains(*launched));

    // The real canonical path: a base reached through a link is the base.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("base"));
    QVERIFY(QDir().mkpath(base));
    QVERIFY(QFile::link(base, dir.filePath(QStringLiteral("link"))));
    const auto identity = serverprocesses::ServerIdentity::ofBase(base, {});
    QVERIFY(serverprocesses::isServerCommandLine(serverLine(dir.filePath(QStringLiteral("link"))), identity));
    QVERIFY(!serverprocesses::isServerCommandLine(serverLine(dir.filePath(QStringLiteral("gone"))), identity));

    // Deleted while its server runs, the base still names that server, also
    // through the link that now leads nowhere; another missing folder does not.
    const QString realDir = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(QDir(base).removeRecursively());
    const auto deleted = serverprocesses::ServerIdentity::ofBase(base, {});
    QCOMPARE(deleted.canonicalBase, realDir + QStringLiteral("/base"));
    QCOMPARE(serverprocesses::canonicalFolder(dir.filePath(QStringLiteral("base/below/../webapps"))),
             realDir + QStringLiteral("/base/webapps"));
    QVERIFY(serverprocesses::isServerCommandLine(serverLine(dir.filePath(QStringLiteral("link"))), deleted));
    QVERIFY(serverprocesses::isServerCommandLine(serverLine(base), deleted));
    QVERIFY(!serverprocesses::isServerCommandLine(serverLine(dir.filePath(QStringLiteral("gone"))), deleted));
    // A loop of links names nothing, and nothing matches it.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("loop2")), dir.filePath(QStringLiteral("loop1"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("loop1")), dir.filePath(QStringLiteral("loop2"))));
    QCOMPARE(serverprocesses::canonicalFolder(dir.filePath(QStringLiteral("loop1"))), QString());
    QVERIFY(!serverprocesses::isServerCommandLine(serverLine(dir.filePath(QStringLiteral("loop1"))),
                                                  serverprocesses::ServerIdentity::ofBase(dir.filePath(QStringLiteral("loop2")), {})));
}

void TestWebServiceStep::failureTable_data()
{
    QTest::addColumn<QString>("launchText");
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("late");
    QTest::addColumn<qint64>("listener8080");
    QTest::addColumn<qint64>("listener8005");
    QTest::addColumn<int>("reasonId"); // 0: nothing to tell yet
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("inLaunchLog");

    using L = QStringList;
    const QString bind8080 = QStringLiteral(
        "SEVERE [main] Failed to initialize connector [Connector[HTTP/1.1-8080]] java.net.BindException: Address "
        "already in use\n");
    const QString bind8005 = QStringLiteral(
        "SEVERE [main] StandardServer.await: create[localhost:8005]: java.net.BindException: Address already in use\n");
    const QString severe = QStringLiteral("SEVERE [main] java.lang.OutOfMemoryError: Java heap space");

    QTest::newRow("port taken by another program, named")
        << QString() << bind8080 << true << false << qint64(4242) << qint64(-1) << int(IDS_SERVER_PORT_TAKEN_BY)
        << L{"8080", "python3", "4242"} << false;
    QTest::newRow("port held by this base's server: the log names it")
        << QString() << bind8005 << true << false << qint64(-1) << qint64(900) << int(IDS_SERVER_PORT_TAKEN)
        << L{"8005"} << false;
    QTest::newRow("port of an owner not ours to see: the log names it")
        << QString() << bind8080 << false << false << qint64(0) << qint64(-1) << int(IDS_SERVER_PORT_TAKEN)
        << L{"8080"} << false;
    QTest::newRow("port taken, no port in the log: its line")
        << QString() << QStringLiteral("java.net.BindException: Address already in use\n") << true << false
        << qint64(-1) << qint64(-1) << int(IDS_SERVER_PORT_TAKEN)
        << L{"java.net.BindException: Address already in use"} << false;
    QTest::newRow("no Java, in the launch log")
        << QStringLiteral("The JAVA_HOME environment variable is not defined correctly\n") << QString() << true
        << false << qint64(-1) << qint64(-1) << int(IDS_SERVER_NO_JAVA)
        << L{"The JAVA_HOME environment variable is not defined correctly"} << true;
    QTest::newRow("no Java, in the server's log")
        << QStringLiteral("Using CATALINA_BASE: /srv\n") << QStringLiteral("nohup: failed to run command 'java'\n")
        << false << false << qint64(-1) << qint64(-1) << int(IDS_SERVER_NO_JAVA)
        << L{"nohup: failed to run command 'java'"} << false;
    QTest::newRow("bad configuration, still running") << QString() << kConfigLine + '\n' << true << false
                                                      << qint64(-1) << qint64(-1) << 0 << L{} << false;
    QTest::newRow("bad configuration, ended") << QString() << kConfigLine + '\n' << false << false << qint64(-1)
                                              << qint64(-1) << int(IDS_SERVER_BAD_CONFIG) << L{kConfigLine} << false;
    QTest::newRow("bad configuration at the bound, still running")
        << QString() << kConfigLine + '\n' << true << true << qint64(-1) << qint64(-1) << int(IDS_SERVER_NO_ANSWER)
        << L{"90", ""} << false;
    QTest::newRow("ended, with the server's severe line")
        << QStringLiteral("Tomcat started.\n") << "INFO [main] starting\n" + severe + '\n' << false << false
        << qint64(-1) << qint64(-1) << int(IDS_SERVER_ENDED) << L{severe} << false;
    QTest::newRow("ended, with the launch's last words")
        << QStringLiteral("Using CATALINA_BASE: /srv\n./catalina.sh: 1: cannot create /srv/logs\n\n") << QString()
        << false << false << qint64(-1) << qint64(-1) << int(IDS_SERVER_ENDED)
        << L{"./catalina.sh: 1: cannot create /srv/logs"} << true;
    QTest::newRow("ended without a word") << QString() << QString() << false << false << qint64(-1) << qint64(-1)
                                          << int(IDS_SERVER_ENDED) << L{""} << false;
    QTest::newRow("running, severe, not yet at the bound")
        << QString() << severe + '\n' << true << false << qint64(-1) << qint64(-1) << 0 << L{} << false;
    QTest::newRow("no answer at the bound") << QString() << severe + '\n' << true << true << qint64(-1)
                                            << qint64(-1) << int(IDS_SERVER_NO_ANSWER) << L{"90", severe} << false;
}

void TestWebServiceStep::failureTable()
{
    QFETCH(QString, launchText);
    QFETCH(QString, serverText);
    QFETCH(bool, running);
    QFETCH(bool, late);
    QFETCH(qint64, listener8080);
    QFETCH(qint64, listener8005);
    QFETCH(int, reasonId);
    QFETCH(QStringList, args);
    QFETCH(bool, inLaunchLog);

    startfailure::Evidence evidence;
    evidence.launchText = launchText;
    evidence.serverText = serverText;
    evidence.running = running;
    evidence.late = late;
    evidence.ports = {8080, 8005};
    QHash<int, qint64> listeners;
    if (listener8080 >= 0)
        listeners.insert(8080, listener8080);
    if (listener8005 >= 0)
        listeners.insert(8005, listener8005);
    evidence.snapshot = ProcessSnapshot({process(4242, 1, {QStringLiteral("python3")}, 'S', QStringLiteral("python3")),
                                         server(900)},
                                        listeners);
    evidence.servers = {900};

    const std::optional<startfailure::Failure> failure = startfailure::failureOf(evidence);
    if (reasonId == 0) {
        QVERIFY(!failure);
        return;
    }
    QVERIFY(failure);
    QCOMPARE(failure->reasonId, reasonId);
    QCOMPARE(failure->args, args);
    QCOMPARE(failure->log, inLaunchLog ? startfailure::LogFile::Launch : startfailure::LogFile::Server);
}

void TestWebServiceStep::quotedLines()
{
    const QString severe = QStringLiteral("SEVERE [main] ");
    QCOMPARE(startfailure::quoted(QStringLiteral("  short line \t")), QStringLiteral("short line"));
    const QString cut = startfailure::quoted(severe + QString(5000, QLatin1Char('x')));
    QCOMPARE(cut.size(), 301);
    QVERIFY(cut.endsWith(QChar(0x2026)));
    QVERIFY(cut.startsWith(severe + QString(286, QLatin1Char('x'))));
    // Never half a character outside the Basic Multilingual Plane.
    const QString wide = QString(299, QLatin1Char('a')) + QString::fromUtf8("\U0001F600") + QStringLiteral("tail");
    const QString wideCut = startfailure::quoted(wide);
    QCOMPARE(wideCut, QString(299, QLatin1Char('a')) + QChar(0x2026));
}

void TestWebServiceStep::reasonTextPutsArgumentsInOnce()
{
    const QString text = startfailure::reasonText({IDS_SERVER_PORT_TAKEN_BY, {"8080", "evil%3", "4242"}});
    QCOMPARE(text, QStringLiteral("端口 8080 已被另一个程序占用：evil%3（进程号 4242）。请先关闭它，再启动 WEB服务。"));
    QCOMPARE(startfailure::reasonText({IDS_SERVER_NO_ANSWER, {"90", "SEVERE x"}}),
             QStringLiteral("服务器在 90 秒内没有启动完成：SEVERE x"));
}

// Stopped before the shutdown port listened, the server ignores the stop
// script: SIGTERM after the grace bound, SIGKILL a bound later, and a stop
// that outlives that gives up and says which processes.
void TestWebServiceStep::stopWaitsTermsKillsAndGivesUp()
{
    Machine m;
    m.start(0);
    m.tick(200, {server(900)});
    m.now = 1000;
    QCOMPARE(m.stop({server(900)}, {{8005, 900}}), QList<Action>{Action{Kind::LaunchStop}});
    QVERIFY(m.state.isStopping());
    for (qint64 t = 1200; t < 16000; t += 200)
        QCOMPARE(m.tick(t, {server(900)}), QList<Action>());
    QCOMPARE(m.tick(16000, {server(900)}), QList<Action>{signalled(SIGTERM, {900})});
    QCOMPARE(m.state.phase, Phase::Terminating);
    QCOMPARE(m.tick(20800, {server(900)}), QList<Action>());
    QCOMPARE(m.tick(21000, {server(900)}), QList<Action>{signalled(SIGKILL, {900})});
    QCOMPARE(m.tick(26000, {server(900)}), QList<Action>{stopped(true, {900})});
    QCOMPARE(m.state.phase, Phase::Idle);

    // Ended by SIGTERM: forced, and done once two looks find nothing.
    Machine n;
    n.start(0);
    n.now = 100;
    n.stop({server(900)}, {{8005, 900}});
    QCOMPARE(n.tick(15100, {server(900)}), QList<Action>{signalled(SIGTERM, {900})});
    QCOMPARE(n.tick(15300, {}), QList<Action>());
    QCOMPARE(n.tick(15500, {}), QList<Action>{stopped(true)});
    QVERIFY(n.state.startSessions.isEmpty());
}

// The base was deleted while its server ran, so the stop script could not
// ask the server to stop: nothing is launched, and the next look ends the
// server with SIGTERM rather than after the whole wait for a script.
void TestWebServiceStep::stopWithoutItsBaseTermsAtTheNextLook()
{
    Machine m;
    m.start(0);
    m.tick(200, {server(900)});
    m.now = 1000;
    QCOMPARE(m.stopWithoutScript(), QList<Action>());
    QVERIFY(m.state.isStopping());
    QCOMPARE(m.tick(1200, {server(900)}), QList<Action>{signalled(SIGTERM, {900})});
    QCOMPARE(m.tick(1400, {}), QList<Action>());
    QCOMPARE(m.tick(1600, {}), QList<Action>{stopped(true)});
}

// The stop script hands the base's secret to whatever holds the shutdown
// port: it runs only when that is this base's server. Otherwise nothing is
// sent, ours get SIGTERM at the next look, and a holder that is not ours is
// told (0: another user's, not ours to see).
void TestWebServiceStep::stopAsksOnlyItsOwnServersPort_data()
{
    QTest::addColumn<QList<ProcessInfo>>("processes");
    QTest::addColumn<qint64>("holder");
    QTest::addColumn<bool>("baseThere");
    QTest::addColumn<bool>("script");
    QTest::addColumn<QList<Action>>("told");

    const ProcessInfo otherBase = process(950, 950, serverLine(QStringLiteral("/home/a/base")), 'S',
                                           QStringLiteral("java"));
    // A program of ours that only looks like the server.
    ProcessInfo pretender = process(960, 960, serverLine(), 'S', QStringLiteral("python3"));
    QTest::newRow("our server holds it") << QList<ProcessInfo>{server(900)} << qint64(900) << true << true
                                        << QList<Action>();
    QTest::newRow("another user's program holds it")
        << QList<ProcessInfo>{server(900)} << qint64(0) << true << false
        << QList<Action>{Action{Kind::ReportPortHeld, {0}}};
    QTest::newRow("another base's server of ours holds it")
        << QList<ProcessInfo>{server(900), otherBase} << qint64(950) << true << false
        << QList<Action>{Action{Kind::ReportPortHeld, {950}}};
    QTest::newRow("a lookalike of ours holds it")
        << QList<ProcessInfo>{server(900), pretender} << qint64(960) << true << false
        << QList<Action>{Action{Kind::ReportPortHeld, {960}}};
    QTest::newRow("nothing listens yet") << QList<ProcessInfo>{server(900)} << qint64(-1) << true << false
                                        << QList<Action>();
    QTest::newRow("base deleted, our server holds it") << QList<ProcessInfo>{server(900)} << qint64(900) << false
                                                       << false << QList<Action>();
}

void TestWebServiceStep::stopAsksOnlyItsOwnServersPort()
{
    QFETCH(QList<ProcessInfo>, processes);
    QFETCH(qint64, holder);
    QFETCH(bool, baseThere);
    QFETCH(bool, script);
    QFETCH(QList<Action>, told);
    Machine m;
    m.start(0);
    m.now = 1000;
    Input input;
    input.event = Event::Stop;
    input.now = m.now;
    input.stopScriptCanAsk = baseThere;
    input.snapshot = holder >= 0 ? ProcessSnapshot(processes, {{8080, holder}, {8005, holder}})
                                 : ProcessSnapshot(processes);
    const Transition next = step(m.rules, m.state, input);
    m.state = next.state;
    QCOMPARE(next.actions, script ? QList<Action>{Action{Kind::LaunchStop}} : told);
    QVERIFY(m.state.isStopping());
    // Without the script, the server is ended at the next look; with it, it
    // has the grace bound to stop by itself.
    const QList<Action> next200 = m.tick(1200, processes);
    QCOMPARE(next200, script ? QList<Action>() : QList<Action>{signalled(SIGTERM, {900})});
}

// As catalina.sh does: the start shell forks a shell that becomes the
// server. Whichever of the two a look catches, the stop is not done, and
// what it signals is what runs then.
void TestWebServiceStep::stopSeesTheShellBecomeTheServer()
{
    // Stopped before any port listened: no script, SIGTERM at the next look.
    Machine m;
    m.start(0);
    m.now = 10;
    QCOMPARE(m.feed(Event::Stop), QList<Action>());
    QCOMPARE(m.tick(200, {shell(702)}), QList<Action>{signalled(SIGTERM, {702})});
    // The script's shell has ended; its fork was read as the shell ...
    QCOMPARE(m.tick(400, {shell(703)}), QList<Action>());
    // ... and is the server at the next look.
    QCOMPARE(m.tick(600, {server(703)}), QList<Action>());
    QCOMPARE(m.tick(5200, {server(703)}), QList<Action>{signalled(SIGKILL, {703})});
    QVERIFY(!has(m.all, Kind::ReportStopped));

    // Read in the middle of the hand-over: the shell and the server it
    // forked both at one look.
    Machine n;
    n.start(0);
    n.now = 10;
    n.feed(Event::Stop);
    QCOMPARE(n.tick(15010, {shell(702), server(703)}), QList<Action>{signalled(SIGTERM, {702, 703})});
}

// A shell that forked the server's shell and ended while the table was read
// leaves nothing to see once: the stop is not done then.
void TestWebServiceStep::nothingAtFirstLookIsLookedAtAgain()
{
    Machine m;
    m.start(0);
    m.now = 10;
    m.stop({server(703)}, {{8005, 703}});
    QCOMPARE(m.tick(200, {}), QList<Action>());
    QVERIFY(m.state.isStopping());
    QCOMPARE(m.tick(400, {server(703)}), QList<Action>());
    // Found again, the count of looks starts over.
    QCOMPARE(m.tick(600, {}), QList<Action>());
    QCOMPARE(m.tick(15010, {server(703)}), QList<Action>{signalled(SIGTERM, {703})});

    // The same for a start: nothing seen once is not yet an end.
    Machine s;
    s.start(0);
    QCOMPARE(s.tick(200, {}, kConfigLine + '\n'), QList<Action>());
    QVERIFY(s.state.phase == Phase::Starting);
    QCOMPARE(s.tick(400, {server(703)}), QList<Action>());
    QVERIFY(s.state.phase == Phase::Starting);
}

void TestWebServiceStep::stopAfterTheServerWasKilled()
{
    Machine m;
    m.start(0);
    m.tick(200, {server(900)});
    // Killed from outside before the stop: nothing of ours is left.
    m.now = 5000;
    m.feed(Event::Stop);
    QCOMPARE(m.tick(5200, {process(5, 1, {QStringLiteral("bash")})}), QList<Action>());
    QCOMPARE(m.tick(5400, {}), QList<Action>{stopped(false)});
    QCOMPARE(m.state.phase, Phase::Idle);
}

// A start given again before the first one's shell became the server: the
// stop ends that shell too.
void TestWebServiceStep::stopSeesEveryStartThrough()
{
    Machine m;
    m.start(0, 701, 700);
    m.tick(200, {shell(702, kCatalinaLine, 700)});
    m.start(300, 801, 800, {shell(702, kCatalinaLine, 700)});
    QCOMPARE(m.state.startSessions, QList<qint64>({700, 800}));
    m.now = 400;
    m.feed(Event::Stop);
    // The second start launched nothing and has ended; the first's shell
    // still waits to become the server.
    QCOMPARE(m.tick(15400, {shell(702, kCatalinaLine, 700)}), QList<Action>{signalled(SIGTERM, {702})});
    QCOMPARE(m.tick(20400, {server(702, 700)}), QList<Action>{signalled(SIGKILL, {702})});
    m.tick(20600, {});
    QCOMPARE(m.tick(20800, {}), QList<Action>{stopped(true)});
    QVERIFY(m.state.startSessions.isEmpty());
}

// Another base's server, Tomcat's stop of this base, and a start script of a
// session this program did not launch are never signalled.
void TestWebServiceStep::stopLeavesLookalikesAlone()
{
    const QList<ProcessInfo> others = {
        process(20, 20, serverLine(QStringLiteral("/home/other/base")), 'S', QStringLiteral("java")),
        process(21, 21, serverLine(kBase, QStringLiteral("stop")), 'S', QStringLiteral("java")),
        shell(22, kStartupLine, 22),
        shell(23, platform::scriptCommandLine(QStringLiteral("shutdown.sh"))),
    };
    Machine m;
    m.start(0);
    m.now = 10;
    m.feed(Event::Stop);
    QCOMPARE(m.tick(15010, others + QList<ProcessInfo>{server(900)}), QList<Action>{signalled(SIGTERM, {900})});
    QCOMPARE(m.tick(20010, others + QList<ProcessInfo>{server(900)}), QList<Action>{signalled(SIGKILL, {900})});
    m.tick(20200, others);
    QCOMPARE(m.tick(20400, others), QList<Action>{stopped(true)});

    // With only lookalikes, the stop is done at once, unforced.
    Machine n;
    n.now = 10;
    n.feed(Event::Stop);
    n.tick(200, others);
    QCOMPARE(n.tick(400, others), QList<Action>{stopped(false)});
}

void TestWebServiceStep::startCallsOffAStopInProgress()
{
    Machine m;
    m.start(0);
    m.tick(200, {server(900)});
    m.now = 1000;
    m.feed(Event::Stop);
    m.start(1100);
    QVERIFY(!m.state.isStopping());
    QCOMPARE(m.state.phase, Phase::Starting);
    // Well past both bounds, the server the last start wants is left alone.
    for (qint64 t = 1200; t < 60000; t += 200)
        m.tick(t, {server(900)});
    QVERIFY(!has(m.all, Kind::Signal));
    QVERIFY(!has(m.all, Kind::ReportStopped));
}

void TestWebServiceStep::stopEndsFollowingAStart()
{
    Machine m;
    m.start(0);
    m.now = 100;
    m.feed(Event::Stop);
    // The up line comes after the stop: nothing is told of the start.
    m.tick(300, {server(900)}, kUpLine, {}, {{8005, 900}});
    m.tick(500, {server(900)}, kConfigLine + '\n');
    QVERIFY(!has(m.all, Kind::ReportStarted));
    QVERIFY(!has(m.all, Kind::ReportFailure));
}

void TestWebServiceStep::endedSessionsAreForgottenAtTheNextStart()
{
    Machine m;
    m.start(0, 701, 700);
    m.start(100, 801, 800, {shell(701, kStartupLine, 700)});
    QCOMPARE(m.state.startSessions, QList<qint64>({700, 800}));
    // The first session still holds something (a server); the second is gone
    // when the third start is launched.
    m.now = 200;
    m.feed(Event::Start);
    m.feed(Event::Launched, ProcessSnapshot({server(702, 700), shell(901, kStartupLine, 900)}), 901);
    QCOMPARE(m.state.startSessions, QList<qint64>({700, 900}));
    // A script that ended before its session was read leaves none.
    m.feed(Event::Start);
    m.feed(Event::Launched, ProcessSnapshot({server(702, 700)}), 1001);
    QCOMPARE(m.state.startSessions, QList<qint64>({700}));
}

void TestWebServiceStep::upOnceTheShutdownPortListensOrALookLater()
{
    // Tomcat logs its start-up before it opens the shutdown port.
    Machine m;
    m.start(0);
    QCOMPARE(m.tick(200, {server(900)}, kUpLine), QList<Action>());
    QCOMPARE(m.tick(400, {server(900)}), QList<Action>{Action{Kind::ReportStarted}});
    QCOMPARE(m.state.phase, Phase::Running);
    QVERIFY(!m.state.isFollowing());

    // Holding the port, it is up at once.
    Machine n;
    n.start(0);
    QCOMPARE(n.tick(200, {server(900)}, kUpLine, {}, {{8005, 900}}), QList<Action>{Action{Kind::ReportStarted}});

    // The up line of another program's listener on the port does not count,
    // nor does the line without this base's server.
    Machine o;
    o.start(0);
    QCOMPARE(o.tick(200, {shell(702)}, kUpLine, {}, {{8005, 4242}}), QList<Action>());
    QCOMPARE(o.tick(400, {shell(702)}), QList<Action>());
    QCOMPARE(o.state.phase, Phase::Starting);
}

void TestWebServiceStep::upLineThenPortTakenIsAFailure()
{
    Machine m;
    m.start(0);
    QCOMPARE(m.tick(200, {server(900)}, kUpLine), QList<Action>());
    const QList<Action> actions = m.tick(
        400, {server(900), process(4242, 1, {QStringLiteral("nc")}, 'S', QStringLiteral("nc"))},
        QStringLiteral("SEVERE [main] StandardServer.await: create[localhost:8005]: java.net.BindException\n"), {},
        {{8005, 4242}});
    QCOMPARE(actions, QList<Action>{failed(IDS_SERVER_PORT_TAKEN_BY, {"8005", "nc", "4242"})});
    QVERIFY(!has(m.all, Kind::ReportStarted));
    QCOMPARE(m.state.phase, Phase::Idle);
}

void TestWebServiceStep::startAlreadyRunningCountsAsUp()
{
    Machine m;
    m.start(0);
    m.tick(200, {server(900, 5)}, {}, QStringLiteral("Tomcat appears to still be running with PID 900.\n"));
    QCOMPARE(m.tick(400, {server(900, 5)}), QList<Action>{Action{Kind::ReportStarted}});
}

// The start writes why it failed and ends between two looks: the look that
// finds it ended reads the logs after the table, so the reason is there.
void TestWebServiceStep::endedStartIsToldFromItsLastWords()
{
    Machine m;
    m.start(0);
    QCOMPARE(m.tick(200, {shell(701, kStartupLine)}), QList<Action>());
    // Ended: the first look that sees nothing reads the reason half written
    // (the watcher keeps only whole lines) ...
    QCOMPARE(m.tick(400, {}, QString()), QList<Action>());
    // ... and the next, which confirms the end, reads it whole.
    const QList<Action> told = {failed(IDS_SERVER_BAD_CONFIG, {kConfigLine})};
    QCOMPARE(m.tick(600, {}, kConfigLine + '\n'), told);

    // Wrote its reason and ended after the table was read and before the
    // logs were: still running at that look, so the reason waits for the
    // end, which is told with it, never as an end without words.
    Machine n;
    n.start(0);
    QCOMPARE(n.tick(200, {shell(701, kStartupLine)}, kConfigLine + '\n'), QList<Action>());
    QCOMPARE(n.tick(400, {}), QList<Action>());
    QCOMPARE(n.tick(600, {}), told);
}

void TestWebServiceStep::noAnswerOnlyAtTheBound()
{
    Machine m;
    m.rules.startBoundMs = 1000;
    m.start(0);
    QCOMPARE(m.tick(800, {server(900)}, QStringLiteral("SEVERE [main] slow\n")), QList<Action>());
    // Nothing seen once at the bound: whether it ended decides the next look.
    QCOMPARE(m.tick(1000, {}), QList<Action>());
    QCOMPARE(m.tick(1200, {server(900)}), QList<Action>{failed(IDS_SERVER_NO_ANSWER, {"1", "SEVERE [main] slow"})});
}

void TestWebServiceStep::portTakenByAnotherProgram()
{
    // Told as soon as the server says so, while it still runs.
    Machine m;
    m.start(0);
    const QList<Action> actions = m.tick(
        200, {server(900), process(4242, 1, {QStringLiteral("python3")}, 'S', QStringLiteral("python3"))},
        QStringLiteral("SEVERE [main] Failed to initialize connector [Connector[HTTP/1.1-8080]]\n"
                       "java.net.BindException: Address already in use\n"),
        {}, {{8080, 4242}});
    QCOMPARE(actions, QList<Action>{failed(IDS_SERVER_PORT_TAKEN_BY, {"8080", "python3", "4242"})});
}

// A servlet loaded at start-up that prints without end: the start is
// decided as on the whole text, on the few lines kept of it.
void TestWebServiceStep::endlessOutputIsFollowedInBoundedMemory()
{
    QString noise;
    for (int i = 0; i < 20000; ++i)
        noise += QStringLiteral("init row %1: SEVERE Exception Error in the learner's own words\n").arg(i);
    const QString firstSevere = QStringLiteral("SEVERE [main] the first severe line");

    Machine m;
    m.rules.startBoundMs = 100000;
    m.start(0);
    QCOMPARE(m.tick(200, {server(900)}, firstSevere + QLatin1Char('\n') + noise), QList<Action>());
    for (int look = 2; look < 40; ++look)
        QCOMPARE(m.tick(look * 200, {server(900)}, noise, noise), QList<Action>());
    // A line or so per word, not the 6 MB printed.
    QVERIFY2(m.state.serverText.size() < 2000, qPrintable(m.state.serverText.left(300)));
    QVERIFY(m.state.launchText.size() < 2000);
    // Up in the end, as the server reports it; nothing of the text is kept.
    QCOMPARE(m.tick(8000, {server(900)}, noise + kUpLine, {}, {{8005, 900}}), QList<Action>{Action{Kind::ReportStarted}});
    QVERIFY(m.state.serverText.isEmpty() && m.state.launchText.isEmpty() && m.state.launchLastLine.isEmpty());

    // Never up: the bound's failure quotes the first severe line of all.
    Machine n;
    n.rules.startBoundMs = 1000;
    n.start(0);
    n.tick(200, {server(900)}, noise.left(500) + firstSevere + QLatin1Char('\n'));
    for (int look = 2; look <= 5; ++look)
        n.tick(look * 200, {server(900)}, noise);
    QCOMPARE(n.all.constLast(), failed(IDS_SERVER_NO_ANSWER, {"1", noise.section(QLatin1Char('\n'), 0, 0)}));

    // Ended: the launch log's last line is the one quoted.
    Machine o;
    o.start(0);
    o.tick(200, {shell(701, kStartupLine)}, {}, noise + QStringLiteral("the launch's last words\n\n"));
    o.tick(400, {});
    QCOMPARE(o.tick(600, {}), QList<Action>{failed(IDS_SERVER_ENDED, {"the launch's last words"},
                                                   startfailure::LogFile::Launch)});
}

void TestWebServiceStep::launchOutcomes()
{
    // A start hands the launch this base's servers: a pid record of any other
    // process is stale.
    Machine m;
    QCOMPARE(m.feed(Event::Start, ProcessSnapshot({server(900), shell(10, kStartupLine, 10)})),
             (QList<Action>{Action{Kind::LaunchStart, {900}}}));
    QCOMPARE(m.feed(Event::NotLaunched),
             QList<Action>{failed(IDS_SERVER_NO_FOLDER, {"/srv/brewdeck/home/bin"}, startfailure::LogFile::Launch)});
    QCOMPARE(m.state.phase, Phase::Idle);

    // Refused for the folders' names: nothing followed, nothing told (the
    // view says why), and a stop under way is called off.
    Machine n;
    n.now = 10;
    n.feed(Event::Stop);
    n.feed(Event::Start);
    QCOMPARE(n.feed(Event::Refused), QList<Action>());
    QCOMPARE(n.state.phase, Phase::Idle);
    QVERIFY(!n.state.isFollowing());
}

QTEST_GUILESS_MAIN(TestWebServiceStep)
#include "tst_webservicestep.moc"
