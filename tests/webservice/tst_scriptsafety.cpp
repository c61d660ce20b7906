#include "app/MainFrame.h"
#include "model/BrewdeckDoc.h"
#include "model/ServerPaths.h"
#include "model/WebService.h"
#include "platform/DetachedLaunch.h"
#include "Processes.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "TestSupport.h"
#include "view/BrewdeckView.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int kScriptTimeoutMs = 60000;

// Stands in for the JVM that catalina.sh starts: records its arguments, one
// NUL-terminated string each, and ends.
constexpr char kJava[] = R"(#!/bin/sh
records='@RECORDS@'
printf '%s\0' "$@" >"$records/java.$$.part"
mv "$records/java.$$.part" "$records/java.$$"
)";

// The arguments of every run of the stand-in java so far.
QList<QList<QByteArray>> javaRuns(const QString &records)
{
    QList<QList<QByteArray>> runs;
    const QStringList names = QDir(records).entryList({QStringLiteral("java.*")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".part")))
            continue;
        QList<QByteArray> args = testsupport::readFile(records + QLatin1Char('/') + name).split('\0');
        args.removeLast();
        runs << args;
    }
    return runs;
}

QByteArray argumentValue(const QList<QByteArray> &args, const QByteArray &prefix)
{
    for (const QByteArray &arg : args) {
        if (arg.startsWith(prefix))
            return arg.mid(prefix.size());
    }
    return QByteArray("(missing)");
}

// Files the injected commands would have made, anywhere under FOLDER.
QStringList injectedFiles(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName() == QLatin1String("X") || it.fileName() == QLatin1String("Y"))
            found << it.filePath();
    }
    return found;
}

} // namespace

// Install folders whose names Tomcat's own scripts would misread, started and
// stopped through the real startup.sh, shutdown.sh, catalina.sh,
// setclasspath.sh and setenv.sh of the provisioned home, with a stand-in for
// the JVM: nothing in the name ever runs, and the JVM gets a folder that leads
// to the install folder.
class TestScriptSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folderNameNeverRuns_data();
    void folderNameNeverRuns();
    void withoutSafeLinkUserIsTold();

private:
    // An install folder named NAME: the provisioned scripts in the server's
    // bin, a logs folder, and the stand-in java in both Java folders.
    QString makeInstall(const QString &name);
    QString answerMessageDuring(int commandId);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_records;
    std::unique_ptr<testsupport::ProgramFixture> m_program;
    std::unique_ptr<QProcess> m_server;
    QString m_savedCurrent;
};

void TestScriptSafety::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(BREWDECK_RUNTIME_DIR "/" BREWDECK_SERVER_FOLDER "/bin/catalina.sh")).isFile(),
             "no provisioned server beside the program: build the runtime target");
    testsupport::clearServerEnvironment();
    m_savedCurrent = QDir::currentPath();
}

void TestScriptSafety::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_records = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(m_records->isValid());
    // A relative "touch X" would land here.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestScriptSafety::cleanup()
{
    if (m_server) {
        m_server->kill();
        m_server->waitForFinished();
        m_server.reset();
    }
    // The program's sandboxed home, with its runtime links, goes with it.
    m_program.reset();
    QDir::setCurrent(m_savedCurrent);
    m_records.reset();
    m_dir.reset();
}

QString TestScriptSafety::makeInstall(const QString &name)
{
    const QString install = m_dir->filePath(name);
    const QString bin = install + (QStringLiteral("/") + kTomcatFolderName + QStringLiteral("/bin/"));
    if (!QDir().mkpath(bin) || !QDir().mkpath(install + (QStringLiteral("/") + kTomcatFolderName + QStringLiteral("/logs"))))
        return QString();
    for (const char *script : {"startup.sh", "shutdown.sh", "catalina.sh", "setclasspath.sh", "setenv.sh"}) {
        const QString from = QStringLiteral(BREWDECK_RUNTIME_DIR "/" BREWDECK_SERVER_FOLDER "/bin/") + QLatin1String(script);
        if (!QFile::copy(from, bin + QLatin1String(script)))
            return QString();
    }
    QByteArray java(kJava);
    java.replace("@RECORDS@", QFile::encodeName(m_records->path()));
    for (const char *folder : {kJreFolderName, kJdkFolderName}) {
        for (const char *tool : {"java", "javac"}) {
            const QString path = install + QLatin1Char('/') + QLatin1String(folder) + QStringLiteral("/bin/")
                + QLatin1String(tool);
            // The JDK's java, which the scripts pass over for the JRE's, runs
            // the stand-in server that holds the shutdown port.
            const bool server = QLatin1String(folder) == QLatin1String(kJdkFolderName) && qstrcmp(tool, "java") == 0;
            if (server ? !QDir().mkpath(QFileInfo(path).path()) || !QFile::link(QStringLiteral("/usr/bin/perl"), path)
                       : !testsupport::writeFile(path, java)
                        || !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                            | QFileDevice::ExeOwner))
                return QString();
        }
    }
    return install;
}

void TestScriptSafety::folderNameNeverRuns_data()
{
    QTest::addColumn<QString>("installName");
    QTest::addColumn<bool>("misread");

    QTest::newRow("command substitution") << QStringLiteral("brew$(touch X)dir") << true;
    QTest::newRow("backquotes") << QStringLiteral("brew`touch X`dir") << true;
    QTest::newRow("double quote") << QStringLiteral("brew\"dir") << true;
    QTest::newRow("colon") << QStringLiteral("brew:dir") << true;
    QTest::newRow("backslash") << QStringLiteral("brew\\dir") << true;
    QTest::newRow("variable") << QStringLiteral("brew$HOME") << true;
    QTest::newRow("all of them") << QStringLiteral("a\"b:c$(touch X)`touch Y`\\d") << true;
    // Read as they are: the variables keep the folder's own paths.
    QTest::newRow("blanks, quote, semicolon, Chinese") << QStringLiteral("it's my; 服务器 & folder") << false;
    QTest::newRow("newline") << QStringLiteral("two\nlines") << false;
}

void TestScriptSafety::folderNameNeverRuns()
{
    QFETCH(QString, installName);
    QFETCH(bool, misread);
    QCOMPARE(platform::isMisreadByServerScripts(installName), misread);
    const QString install = makeInstall(installName);
    QVERIFY(!install.isEmpty());
    const QString home = install + (QStringLiteral("/") + kTomcatFolderName);
    m_program = std::make_unique<testsupport::ProgramFixture>(install);
    QVERIFY(m_program->newDocument());
    CMainFrame *frame = m_program->frame();

    QVERIFY(frame->executeCommand(ID_WEB_START));
    QVERIFY(!m_program->commandEnabled(ID_WEB_START) && m_program->commandEnabled(ID_WEB_STOP));
    const QString catalinaHome = qEnvironmentVariable("CATALINA_HOME");
    const QString jreHome = qEnvironmentVariable("JRE_HOME");
    const QString javaHome = qEnvironmentVariable("JAVA_HOME");
    if (misread) {
        // A link with a plain name, in the user's private runtime folder,
        // that leads to the install folder.
        const QString link = catalinaHome.chopped(1 + int(qstrlen(kTomcatFolderName)));
        QVERIFY2(link.startsWith(m_program->home().root() + QStringLiteral("/runtime/brewdeck/")), qPrintable(link));
        QVERIFY(!platform::isMisreadByServerScripts(catalinaHome));
        QCOMPARE(QFileInfo(link).symLinkTarget(), install);
        QCOMPARE(catalinaHome, link + (QStringLiteral("/") + kTomcatFolderName));
        QCOMPARE(jreHome, link + (QStringLiteral("/") + kJreFolderName));
        QCOMPARE(javaHome, link + (QStringLiteral("/") + kJdkFolderName));
    } else {
        QCOMPARE(catalinaHome, home);
        QCOMPARE(jreHome, install + (QStringLiteral("/") + kJreFolderName));
        QCOMPARE(javaHome, install + (QStringLiteral("/") + kJdkFolderName));
    }
    QTRY_COMPARE_WITH_TIMEOUT(javaRuns(m_records->path()).size(), 1, kScriptTimeoutMs);

    // Stop asks through the shutdown port only a server of this base there.
    int port = 0;
    m_server = processes::runListeningServer(install + QLatin1Char('/') + QLatin1String(kJdkFolderName)
                                                 + QStringLiteral("/bin/java"),
                                             catalinaHome, &port);
    QVERIFY(m_server);
    m_program->document()->webService().setPorts(port == 65535 ? port - 1 : port + 1, port);
    QVERIFY(frame->executeCommand(ID_WEB_STOP));
    QVERIFY(m_program->commandEnabled(ID_WEB_START) && !m_program->commandEnabled(ID_WEB_STOP));
    QVERIFY(!qEnvironmentVariableIsSet("CATALINA_HOME"));
    QTRY_COMPARE_WITH_TIMEOUT(javaRuns(m_records->path()).size(), 2, kScriptTimeoutMs);

    // The JVM got every folder whole: started, then stopped, with the home
    // and the lib folder that the server reads its classes from.
    const QList<QList<QByteArray>> runs = javaRuns(m_records->path());
    QList<QByteArray> commands;
    for (const QList<QByteArray> &args : runs) {
        QVERIFY(!args.isEmpty());
        commands << args.constLast();
        QCOMPARE(argumentValue(args, "-Dcatalina.home="), QFile::encodeName(catalinaHome));
        QCOMPARE(argumentValue(args, "-Dcatalina.base="), QFile::encodeName(catalinaHome));
        QCOMPARE(argumentValue(args, "-Dbrewdeck.server.lib="), QFile::encodeName(catalinaHome + QStringLiteral("/lib")));
    }
    std::sort(commands.begin(), commands.end());
    QCOMPARE(commands, (QList<QByteArray>{"start", "stop"}));
    QCOMPARE(injectedFiles(m_dir->path()), QStringList());
    QCOMPARE(injectedFiles(m_program->home().root()), QStringList());
    // Nothing the scripts print says they gave up.
    const QByteArray log = testsupport::readFile(home + QStringLiteral("/logs/brewdeck-launch.log"));
    QVERIFY2(!log.contains("Unable to start") && !log.contains("not found") && !log.contains("not defined"),
             log.constData());
}

// Answers the message box that the command shows with OK; its text.
QString TestScriptSafety::answerMessageDuring(int commandId)
{
    QString text = QStringLiteral("(no message)");
    m_program->dialogs().expect([&text](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text = box->text();
        dialog->accept();
    });
    m_program->frame()->executeCommand(commandId);
    // An answer left unused must not answer the next command's message.
    m_program->dialogs().clear();
    return text;
}

// When no safe link can be made, nothing runs at all, and the user reads why
// in a message; the commands still alternate.
void TestScriptSafety::withoutSafeLinkUserIsTold()
{
    const QString install = makeInstall(QStringLiteral("brew$(touch X)dir"));
    QVERIFY(!install.isEmpty());
    m_program = std::make_unique<testsupport::ProgramFixture>(install);
    // Something that is not a folder where the links would go.
    QVERIFY(testsupport::writeFile(m_program->home().root() + QStringLiteral("/runtime/brewdeck"), "not a folder"));
    QVERIFY(m_program->newDocument());

    const QString started = answerMessageDuring(ID_WEB_START);
    QVERIFY2(started.contains(QStringLiteral("无法启动 WEB服务")) && started.contains(install), qPrintable(started));
    QVERIFY(!m_program->commandEnabled(ID_WEB_START) && m_program->commandEnabled(ID_WEB_STOP));
    QCOMPARE(qEnvironmentVariable("CATALINA_HOME"), install + QLatin1Char('/') + QLatin1String(kTomcatFolderName));

    // A server of this base holds the shutdown port, so Stop would ask it
    // through the stop script.
    int port = 0;
    m_server = processes::runListeningServer(install + QLatin1Char('/') + QLatin1String(kJdkFolderName)
                                                 + QStringLiteral("/bin/java"),
                                             install + QLatin1Char('/') + QLatin1String(kTomcatFolderName), &port);
    QVERIFY(m_server);
    m_program->document()->webService().setPorts(port == 65535 ? port - 1 : port + 1, port);
    const QString stopped = answerMessageDuring(ID_WEB_STOP);
    QVERIFY2(stopped.contains(QStringLiteral("无法停止 WEB服务")), qPrintable(stopped));
    QVERIFY(m_program->commandEnabled(ID_WEB_START) && !m_program->commandEnabled(ID_WEB_STOP));
    QVERIFY(!qEnvironmentVariableIsSet("CATALINA_HOME"));

    // Given time, a launched script would have run the stand-in java.
    QTest::qWait(2000);
    QCOMPARE(javaRuns(m_records->path()).size(), 0);
    QVERIFY(!QFileInfo::exists(install + (QStringLiteral("/") + kTomcatFolderName + QStringLiteral("/logs/brewdeck-launch.log"))));
    QCOMPARE(injectedFiles(m_dir->path()), QStringList());
}

QTEST_MAIN(TestScriptSafety)
#include "tst_scriptsafety.moc"
