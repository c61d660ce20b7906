#include "app/MainFrame.h"
#include "FileHelpers.h"
#include "model/BrewdeckDoc.h"
#include "model/ServerBase.h"
#include "model/ServerPaths.h"
#include "model/ServerProcesses.h"
#include "platform/ProcessTable.h"
#include "platform/XdgDirs.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "res/resource.h"
#include "ServerPages.h"
#include "view/BrewdeckView.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using viewtest::fetch;
using viewtest::Page;
using viewtest::serverProcesses;
using viewtest::waitForPage;

namespace {

constexpr int kServerUpSeconds = 180;
constexpr int kServerDownSeconds = 90;

} // namespace

// The real server of an install the user cannot write (a read-only mount of
// a provisioned install, which holds for root too): it runs on the user's
// own base, made from the install's templates, and serves what is added.
// Holds the server ports: run under the port lock.
class TestUserBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void serverRunsOnTheUsersBase();
    void hostileDataFolderNameRunsNothing();

private:
    bool add(const QString &name, const QByteArray &content);

    // Set before anything runs: the base and the server stay out of the real home.
    testsupport::SandboxedHome m_home;
    QTemporaryDir m_work;
    std::unique_ptr<viewtest::BindMount> m_readOnly;
    QString m_install;
    QString m_base;
    std::unique_ptr<testsupport::ProgramFixture> m_fixture;
};

void TestUserBase::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_work.isValid());
    testsupport::clearServerEnvironment();
    qputenv("LC_ALL", "C.UTF-8");
    QCOMPARE(fetch(QStringLiteral("http://127.0.0.1:8080/")).status, QStringLiteral("000"));

    const QString provisioned = m_work.filePath(QStringLiteral("provisioned"));
    QVERIFY(QDir().mkpath(provisioned));
    QProcess provision;
    provision.setProcessChannelMode(QProcess::MergedChannels);
    provision.start(QStringLiteral("/bin/sh"), {QStringLiteral(BREWDECK_PROVISION_SCRIPT), provisioned,
                                                QStringLiteral(BREWDECK_SERVER_VALVES_JAR)});
    QVERIFY(provision.waitForFinished(300000));
    QVERIFY2(provision.exitCode() == 0, provision.readAll().constData());

    m_install = m_work.filePath(QStringLiteral("install"));
    m_readOnly = std::make_unique<viewtest::BindMount>(provisioned, m_install);
    if (!m_readOnly->isValid())
        QSKIP(m_readOnly->whyNot().constData());
    QVERIFY2(m_readOnly->makeReadOnly(), m_readOnly->whyNot().constData());
}

void TestUserBase::cleanup()
{
    m_fixture.reset();
    const QString base = m_base;
    if (base.isEmpty())
        return;
    // By the base's canonical path: a server may have been given a link to it.
    const auto ours = [identity = serverprocesses::ServerIdentity::ofBase(
                           base, ServerPaths::ofInstall(m_install).javaPrograms())] {
        return serverprocesses::servers(platform::ProcessSnapshot::take(), identity);
    };
    for (qint64 pid : ours())
        ::kill(pid_t(pid), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(ours().isEmpty(), 30000);
}

// The user's data and state folders below a name with both quotes, a command
// substitution, a backquote, a line break, Chinese and a space: the base
// there runs the server and serves what is added, and nothing of the name
// ever runs as shell code (the scripts get such a folder through a link).
void TestUserBase::hostileDataFolderNameRunsNothing()
{
    m_fixture = std::make_unique<testsupport::ProgramFixture>(m_install);
    const QString root = m_fixture->home().root();
    const QString hostile = root + QStringLiteral("/it's \"数据\" $(touch pwned) `touch pwned`\n;touch pwned");
    QVERIFY(QDir().mkpath(hostile));
    qputenv("XDG_DATA_HOME", QFile::encodeName(hostile + QStringLiteral("/data")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(hostile + QStringLiteral("/state")));
    const QString base = m_base = serverbase::userBase();
    QCOMPARE(base, hostile + QStringLiteral("/data/brewdeck/server"));

    QVERIFY(m_fixture->newDocument());
    CBrewdeckDoc *doc = m_fixture->document();
    QCOMPARE(doc->webService().paths().catalinaBase, base);
    QVERIFY(m_fixture->frame()->executeCommand(ID_WEB_START));
    QVERIFY(add(QStringLiteral("odd.jsp"), "<%= \"served from an odd folder\".length() %>\n"));
    const Page page = waitForPage(QStringLiteral("http://127.0.0.1:8080/brewdeck/odd.jsp"), "25", kServerUpSeconds);
    QVERIFY2(page.status == QLatin1String("200") && page.body.contains("25"), page.body.constData());
    // Started through the link, and known for this base all the same.
    QCOMPARE(doc->webService().serverProcesses().size(), 1);
    QVERIFY(testsupport::readFile(serverbase::userLogs() + QStringLiteral("/catalina.out")).contains("Server startup in"));

    QSignalSpy stopped(&doc->webService(), &WebService::stopFinished);
    QVERIFY(m_fixture->frame()->executeCommand(ID_WEB_STOP));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, kServerDownSeconds * 1000);
    QCOMPARE(stopped.constFirst().constFirst().toBool(), false);
    QVERIFY(doc->webService().serverProcesses().isEmpty());

    // No "pwned" anywhere a script could have been run from.
    for (const QString &folder : {root, m_install, QDir::currentPath()}) {
        QDirIterator it(folder, {QStringLiteral("pwned")}, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
    }
}

bool TestUserBase::add(const QString &name, const QByteArray &content)
{
    const QString source = m_work.filePath(QStringLiteral("material/") + name);
    return testsupport::writeFile(source, content) && m_fixture->view()->AddFiles({source});
}

void TestUserBase::serverRunsOnTheUsersBase()
{
    const QString home = m_install + QLatin1Char('/') + QLatin1String(kTomcatFolderName);
    m_fixture = std::make_unique<testsupport::ProgramFixture>(m_install);
    // The fixture's own sandbox names the user's folders.
    const QString base = m_base = serverbase::userBase();
    QVERIFY(QFileInfo(base).path().startsWith(platform::xdgDataHome() + QLatin1Char('/')));
    QVERIFY(QDir::cleanPath(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))).startsWith(QDir::tempPath()));
    QVERIFY(m_fixture->newDocument());
    CBrewdeckDoc *doc = m_fixture->document();
    QCOMPARE(doc->webService().paths().tomcatHome, home);
    QCOMPARE(doc->webService().paths().catalinaBase, base);
    QCOMPARE(doc->webApp()->GetJspDir(), base + QStringLiteral("/webapps/brewdeck"));
    // Made with the document, so the lists show its application at once.
    QVERIFY(QFileInfo(base + QStringLiteral("/webapps/brewdeck/index.jsp")).isFile());

    // Gone while the program runs: Start makes it again.
    QVERIFY(QDir(base).removeRecursively());
    QVERIFY(m_fixture->frame()->executeCommand(ID_WEB_START));
    const Page index = waitForPage(QStringLiteral("http://127.0.0.1:8080/brewdeck/index.jsp"),
                                   "Welcome to Brewdeck", kServerUpSeconds);
    QVERIFY2(index.status == QLatin1String("200"), index.body.constData());

    QVERIFY(add(QStringLiteral("hello.jsp"), "<%@ page contentType=\"text/plain; charset=UTF-8\" %>"
                                             "Hello from <%= \"the user's base\".toUpperCase() %>\n"));
    QVERIFY(QFileInfo(base + QStringLiteral("/webapps/brewdeck/hello.jsp")).isFile());
    const Page hello = waitForPage(QStringLiteral("http://127.0.0.1:8080/brewdeck/hello.jsp"),
                                   "Hello from THE USER'S BASE", kServerUpSeconds);
    QVERIFY2(hello.status == QLatin1String("200"), hello.body.constData());

    // The server of this base, its process recorded there, its output in
    // the state folder, and its pages compiled in the base's work folder.
    const QList<qint64> servers = serverProcesses(base);
    QCOMPARE(servers.size(), 1);
    QCOMPARE(doc->webService().serverProcesses(), servers);
    QCOMPARE(QFile::decodeName(
                 testsupport::readFile(base + QLatin1Char('/') + QLatin1String(kPidFileName)).trimmed()),
             QString::number(servers.constFirst()));
    QVERIFY(testsupport::readFile(serverbase::userLogs() + QStringLiteral("/catalina.out")).contains("Server startup in"));
    QVERIFY(QFileInfo(base + QStringLiteral("/work/Catalina/localhost/brewdeck")).isDir());
    QVERIFY(testsupport::readFile(base + QStringLiteral("/conf/server.xml"))
            != testsupport::readFile(home + QStringLiteral("/conf/server.xml")));

    // Stopped by its own shutdown, through this base's port and secret, not
    // by a signal.
    QSignalSpy stopped(&doc->webService(), &WebService::stopFinished);
    QVERIFY(m_fixture->frame()->executeCommand(ID_WEB_STOP));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, kServerDownSeconds * 1000);
    QCOMPARE(stopped.constFirst().constFirst().toBool(), false);
    QVERIFY(serverProcesses(base).isEmpty());
    // The server that ended cleanly left its class-data archive in the base.
    QVERIFY(!QDir(base + QStringLiteral("/work/brewdeck-cds"))
                 .entryList({QStringLiteral("server-*.jsa*")}, QDir::Files)
                 .isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(fetch(QStringLiteral("http://127.0.0.1:8080/")).status, QStringLiteral("000"),
                              kServerDownSeconds * 1000);

    // Deleted while its server runs: the stop script has no port and secret
    // to ask it with, so Stop ends the server with SIGTERM at once, well
    // before the wait that a launched stop script would get.
    QVERIFY(m_fixture->frame()->executeCommand(ID_WEB_START));
    QCOMPARE(waitForPage(QStringLiteral("http://127.0.0.1:8080/brewdeck/index.jsp"), "Welcome to Brewdeck",
                         kServerUpSeconds).status,
             QStringLiteral("200"));
    QVERIFY(QDir(base).removeRecursively());
    stopped.clear();
    QVERIFY(m_fixture->frame()->executeCommand(ID_WEB_STOP));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 10000);
    QCOMPARE(stopped.constFirst().constFirst().toBool(), true);
    QVERIFY(serverProcesses(base).isEmpty());

    // Gone again: the next add makes it again before it copies.
    QVERIFY(QDir(base).removeRecursively());
    QVERIFY(add(QStringLiteral("again.jsp"), "again\n"));
    QVERIFY(QFileInfo(base + QStringLiteral("/webapps/brewdeck/again.jsp")).isFile());
    QVERIFY(QFileInfo(base + QStringLiteral("/conf/server.xml")).isFile());

    // A data folder that cannot hold a base: the add says why, in Chinese,
    // and copies nothing.
    QVERIFY(QDir(base).removeRecursively());
    viewtest::TmpfsMount readOnly(m_fixture->home().dataHome(), "1m");
    QVERIFY2(readOnly.isValid() && readOnly.makeReadOnly(), readOnly.whyNot().constData());
    QString message;
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    QVERIFY(!add(QStringLiteral("refused.jsp"), "refused\n"));
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QVERIFY2(message.contains(base) && message.contains(QStringLiteral("文件系统是只读的")), qPrintable(message));
    QVERIFY(!QFileInfo::exists(base));
}

QTEST_MAIN(TestUserBase)
#include "tst_userbase.moc"
