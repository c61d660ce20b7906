#include "app/MainFrame.h"
#include "model/BrewdeckDoc.h"
#include "model/ServerPaths.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "StandInScripts.h"
#include "TestSupport.h"
#include "view/BrewdeckView.h"
#include "view/ServerOutputWnd.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 60000;

const QString kBootstrap = QStringLiteral("org.apache.catalina.startup.Bootstrap");

// Who runs a stand-in server process.
enum class Owner { Me, OtherUser };

} // namespace

Q_DECLARE_METATYPE(Owner)

// The program knows its server: a server of this home that runs when the
// window shows, or when it is activated again, shows as started, and Start
// does not launch a second one. Servers of another home or another user, and
// Tomcat's stop command, are never taken for it. Stand-in servers are shells
// whose command line ends as Tomcat's does, run through the install's Java
// (a link to the shell here).
class TestServerState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runningServerShowsAsStarted_data();
    void runningServerShowsAsStarted();
    void serverSeenWhenTheWindowIsActivatedAgain();
    void startWhileItRunsLaunchesNothingAndSaysSo();
    void serverOnItsWayOutAfterStopStaysStopped();

private:
    QString makeInstall(const QString &name);
    // A stand-in server process with this command line tail.
    bool runLookalike(const QStringList &tail, Owner owner = Owner::Me);
    void activate();

    testsupport::SandboxedHome m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StandInScripts> m_scripts;
    std::unique_ptr<testsupport::ProgramFixture> m_program;
    QList<QProcess *> m_lookalikes;
    QString m_install;
    QString m_tomcatHome;
};

void TestServerState::initTestCase()
{
    QVERIFY(m_home.isValid());
}

void TestServerState::init()
{
    testsupport::clearServerEnvironment();
    m_dir = std::make_unique<QTemporaryDir>();
    m_scripts = std::make_unique<StandInScripts>();
    QVERIFY(m_dir->isValid());
    QVERIFY(m_scripts->isValid());
    m_install = makeInstall(QStringLiteral("brewdeck"));
    QVERIFY(!m_install.isEmpty());
    m_tomcatHome = m_install + QLatin1Char('/') + QLatin1String(kTomcatFolderName);
}

void TestServerState::cleanup()
{
    m_program.reset();
    for (QProcess *process : std::as_const(m_lookalikes)) {
        process->kill();
        process->waitForFinished(kTimeoutMs);
        delete process;
    }
    m_lookalikes.clear();
    m_scripts->release();
    QTRY_VERIFY_WITH_TIMEOUT(m_scripts->allFinished(), kTimeoutMs);
    m_scripts.reset();
    m_dir.reset();
    testsupport::clearServerEnvironment();
}

QString TestServerState::makeInstall(const QString &name)
{
    const QString install = m_dir->filePath(name);
    const QString home = install + QLatin1Char('/') + QLatin1String(kTomcatFolderName);
    if (!m_scripts->install(home + QStringLiteral("/bin/startup.sh"))
        || !m_scripts->install(home + QStringLiteral("/bin/shutdown.sh")) || !QDir().mkpath(home + QStringLiteral("/logs"))
        || !QDir().mkpath(install + QLatin1Char('/') + QLatin1String(kJreFolderName) + QStringLiteral("/bin"))
        || !QDir().mkpath(install + QLatin1Char('/') + QLatin1String(kJdkFolderName) + QStringLiteral("/bin")))
        return QString();
    // The runtime's Java leads to the shell the stand-ins run in: only a
    // process of that program counts as a server.
    for (const char *folder : {kJreFolderName, kJdkFolderName}) {
        if (!QFile::link(QStringLiteral("/bin/sh"),
                         install + QLatin1Char('/') + QLatin1String(folder) + QStringLiteral("/bin/java")))
            return QString();
    }
    return install;
}

bool TestServerState::runLookalike(const QStringList &tail, Owner owner)
{
    auto *process = new QProcess;
    m_lookalikes << process;
    QStringList args{QStringLiteral("-c"), QStringLiteral("while :; do sleep 0.05; done"), QStringLiteral("server")};
    args += tail;
    if (owner == Owner::OtherUser) {
        // Nobody's: another user on the same machine.
        process->start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                             QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh")}
                                                     + args);
    } else {
        process->start(m_install + QLatin1Char('/') + QLatin1String(kJreFolderName) + QStringLiteral("/bin/java"), args);
    }
    if (!process->waitForStarted(kTimeoutMs))
        return false;
    // Running under its final command line before the program looks.
    const QString wanted = tail.join(QLatin1Char('\0'));
    for (int i = 0; i < 200; ++i) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process->processId()));
        if (cmdline.open(QIODevice::ReadOnly) && QString::fromUtf8(cmdline.readAll()).contains(wanted))
            return true;
        QTest::qWait(25);
    }
    return false;
}

void TestServerState::activate()
{
    // As when the user comes back to the window from another one.
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(m_program->frame(), &activation);
}

void TestServerState::runningServerShowsAsStarted_data()
{
    QTest::addColumn<QStringList>("lookalike"); // empty: nothing runs
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<bool>("ours");

    const QString base = QStringLiteral("-Dcatalina.base=%1");
    QTest::newRow("nothing runs") << QStringList() << Owner::Me << false;
    QTest::newRow("this home's server, left from an earlier run")
        << QStringList{base, kBootstrap, QStringLiteral("start")} << Owner::Me << true;
    QTest::newRow("this home's server, named through a link to it")
        << QStringList{QStringLiteral("-Dcatalina.base=%1/../../brewdeck-link/") + QLatin1String(kTomcatFolderName), kBootstrap,
                       QStringLiteral("start")}
        << Owner::Me << true;
    QTest::newRow("Tomcat's stop command for this home")
        << QStringList{base, kBootstrap, QStringLiteral("stop")} << Owner::Me << false;
    QTest::newRow("another home's server on the same ports")
        << QStringList{QStringLiteral("-Dcatalina.base=%1/../../other/") + QLatin1String(kTomcatFolderName), kBootstrap,
                       QStringLiteral("start")}
        << Owner::Me << false;
    QTest::newRow("another user's server of this very home")
        << QStringList{base, kBootstrap, QStringLiteral("start")} << Owner::OtherUser << false;
}

void TestServerState::runningServerShowsAsStarted()
{
    QFETCH(QStringList, lookalike);
    QFETCH(Owner, owner);
    QFETCH(bool, ours);
    if (owner == Owner::OtherUser && ::geteuid() != 0)
        QSKIP("only root can run a process as another user here");
    QVERIFY(!makeInstall(QStringLiteral("other")).isEmpty());
    QVERIFY(QFile::link(m_install, m_dir->filePath(QStringLiteral("brewdeck-link"))));
    if (!lookalike.isEmpty()) {
        lookalike[0] = lookalike.at(0).arg(m_tomcatHome);
        QVERIFY(runLookalike(lookalike, owner));
    }

    m_program = std::make_unique<testsupport::ProgramFixture>(m_install);
    QVERIFY(m_program->newDocument());
    // Looked at once the window shows, not while the program starts.
    QVERIFY(QTest::qWaitForWindowExposed(m_program->frame()));
    QTRY_COMPARE_WITH_TIMEOUT(m_program->commandEnabled(ID_WEB_STOP), ours, 2000);
    QTest::qWait(300);
    QCOMPARE(m_program->commandEnabled(ID_WEB_STOP), ours);
    QCOMPARE(m_program->commandEnabled(ID_WEB_START), !ours);
    // Nothing was launched for it.
    QCOMPARE(m_scripts->allRuns().size(), 0);
}

void TestServerState::serverSeenWhenTheWindowIsActivatedAgain()
{
    m_program = std::make_unique<testsupport::ProgramFixture>(m_install);
    QVERIFY(m_program->newDocument());
    QVERIFY(QTest::qWaitForWindowExposed(m_program->frame()));
    QTest::qWait(300);
    QVERIFY(m_program->commandEnabled(ID_WEB_START));

    // Started by hand meanwhile, with Tomcat's own script.
    QVERIFY(runLookalike({QStringLiteral("-Dcatalina.base=") + m_tomcatHome, kBootstrap, QStringLiteral("start")}));
    QVERIFY(m_program->commandEnabled(ID_WEB_START));
    activate();
    QTRY_VERIFY_WITH_TIMEOUT(m_program->commandEnabled(ID_WEB_STOP), kTimeoutMs);
    QVERIFY(!m_program->commandEnabled(ID_WEB_START));
}

void TestServerState::startWhileItRunsLaunchesNothingAndSaysSo()
{
    m_program = std::make_unique<testsupport::ProgramFixture>(m_install);
    QVERIFY(m_program->newDocument());
    QVERIFY(QTest::qWaitForWindowExposed(m_program->frame()));
    QTest::qWait(300);
    QVERIFY(runLookalike({QStringLiteral("-Dcatalina.base=") + m_tomcatHome, kBootstrap, QStringLiteral("start")}));
    const qint64 server = m_lookalikes.constLast()->processId();

    // Start, before the program had a chance to look.
    QVERIFY(m_program->frame()->executeCommand(ID_WEB_START));

    auto *window = m_program->frame()->findChild<CServerOutputWnd *>();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kTimeoutMs);
    const QString note = QStringLiteral("【Brewdeck】WEB服务已经在运行（进程号 %1），没有再启动一个。").arg(server);
    QTRY_VERIFY_WITH_TIMEOUT(window->textView()->toPlainText().contains(note), kTimeoutMs);
    QVERIFY(m_program->commandEnabled(ID_WEB_STOP));
    QTest::qWait(300);
    QCOMPARE(m_scripts->allRuns().size(), 0);
}

void TestServerState::serverOnItsWayOutAfterStopStaysStopped()
{
    // A server that takes its time to end after the stop script.
    QVERIFY(runLookalike({QStringLiteral("-Dcatalina.base=") + m_tomcatHome, kBootstrap, QStringLiteral("start")}));
    m_program = std::make_unique<testsupport::ProgramFixture>(m_install);
    QVERIFY(m_program->newDocument());
    WebService &service = m_program->document()->webService();
    service.setStopBounds(1500, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(m_program->commandEnabled(ID_WEB_STOP), kTimeoutMs);

    QVERIFY(m_program->frame()->executeCommand(ID_WEB_STOP));
    QVERIFY(service.isStopping());
    activate();
    QTest::qWait(300);
    QVERIFY(m_program->commandEnabled(ID_WEB_START));
    QVERIFY(!m_program->commandEnabled(ID_WEB_STOP));
    // Seen through (the stand-in takes SIGTERM), it stays stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!service.isStopping(), kTimeoutMs);
    activate();
    QTest::qWait(300);
    QVERIFY(m_program->commandEnabled(ID_WEB_START));
}

QTEST_MAIN(TestServerState)
#include "tst_serverstate.moc"
