#include "AddingFiles.h"
#include "app/MainFrame.h"
#include "BrowserRecorder.h"
#include "FileHelpers.h"
#include "framework/FrameWindow.h"
#include "model/BrewdeckDoc.h"
#include "platform/ProcessTable.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "ServerPages.h"
#include "view/BrewdeckView.h"
#include "view/ServerOutputWnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <csignal>
#include <memory>
#include <utility>

using viewtest::fetch;
using viewtest::Page;
using viewtest::serverProcesses;
using viewtest::waitForPage;

namespace {

constexpr int kServerUpSeconds = 180;
constexpr int kReloadSeconds = 180;
constexpr int kServerDownSeconds = 90;

// Runs a program to its end; its output when it failed.
QString run(const QString &program, const QStringList &args, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return QString();
}

} // namespace

// The whole round trip on the real server: pages, a class and a JAR added
// through the form while the server runs, the home page chosen with "H" and
// opened with "运行", and what the server then serves.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // In this order, on one server started by the first.
    void addedFilesAreServed();
    void jstlCoreTaglibFromAddedJars();
    void javaxImportAndBeanFromAddedJar();
    void webServletClassInNoPackage();
    void chineseTextComesThroughAsUtf8();
    void replacedClassIsPickedUp();
    void courseMaterialRunsAsLaidOut();
    void newServletInExistingPackageWithoutRestart();
    void newJarBackedBeanWithoutRestart();
    void sourcesCompileAndServe();
    void chineseParametersReadAsTheirPagesExpect_data();
    void chineseParametersReadAsTheirPagesExpect();
    void removedFilesAreNoLongerServed();
    void serverOutputWindowShowsWhatServletsWrite();
    void pageErrorsAreSetApartInTheOutputWindow();
    void restartedProgramKnowsItsServer();
    void stopCommandStopsTheServer();

private:
    QString tomcatHome() const { return m_install.path() + (QStringLiteral("/") + kTomcatFolderName); }
    void command(int id) const;
    void add(const char *button, const QString &file);
    void addTogether(const char *button, const QStringList &files);
    void compile(const QStringList &sources, const QString &outFolder, const QStringList &classPath = {});
    void expectPage(const QString &path, const QByteArray &text, int seconds);
    int reloadsLogged() const;
    void expectReloads(int before, int expected);
    void stopServer();
    void removeWithDelete(const char *list, const QString &entry);

    // Set before anything runs: javac and the server stay out of the real home.
    testsupport::SandboxedHome m_home;
    QTemporaryDir m_install;
    QTemporaryDir m_work;
    std::unique_ptr<testsupport::ProgramFixture> m_fixture;
    std::unique_ptr<viewtest::BrowserRecorder> m_browser;
    bool m_started = false;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_install.isValid());
    QVERIFY(m_work.isValid());
    // xdg-open goes straight to $BROWSER (see the home page suite).
    qputenv("XDG_CURRENT_DESKTOP", "X-Generic");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    testsupport::clearServerEnvironment();
    // The server's log in English, where the reloads are counted.
    qputenv("LC_ALL", "C.UTF-8");

    const Page before = fetch(QStringLiteral("http://127.0.0.1:8080/"));
    QVERIFY2(before.status == QLatin1String("000"), "port 8080 is taken by a server this test did not start");

    // A fresh server runtime, laid out the way the build lays it out beside
    // the program.
    QCOMPARE(run(QStringLiteral("/bin/sh"), {QStringLiteral(BREWDECK_PROVISION_SCRIPT), m_install.path(), QStringLiteral(BREWDECK_SERVER_VALVES_JAR)}, m_work.path()),
             QString());

    // A class in no package (the CLASS button puts classes straight into
    // WEB-INF/classes) and a packaged class in a JAR.
    const QString javac = m_install.path() + (QStringLiteral("/") + kJdkFolderName + QStringLiteral("/bin/javac"));
    const QString jar = m_install.path() + (QStringLiteral("/") + kJdkFolderName + QStringLiteral("/bin/jar"));
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("src/Greeter.java")),
                                   "public class Greeter {\n"
                                   "    public static String greet() { return \"greeting from a class\"; }\n"
                                   "}\n"));
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("src/tools/Shout.java")),
                                   "package tools;\n"
                                   "public class Shout {\n"
                                   "    public static String loud(String s) { return s.toUpperCase() + \" FROM A JAR\"; }\n"
                                   "}\n"));
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("out"))));
    QCOMPARE(run(javac, {QStringLiteral("-d"), QStringLiteral("out"), QStringLiteral("src/Greeter.java"),
                         QStringLiteral("src/tools/Shout.java")},
                 m_work.path()),
             QString());
    QCOMPARE(run(jar, {QStringLiteral("cf"), QStringLiteral("tools.jar"), QStringLiteral("-C"), QStringLiteral("out"),
                       QStringLiteral("tools/Shout.class")},
                 m_work.path()),
             QString());

    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("hello.jsp")),
                                   "<%@ page contentType=\"text/plain; charset=UTF-8\" %>"
                                   "Hello from <%= \"brewdeck\".toUpperCase() %>, 1+1=<%= 1 + 1 %>\n"));
    // The JSP is compiled in a package of its own, and Java cannot import a
    // class of no package: the page reaches it through the class loader.
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("uses.jsp")),
                                   "<%@ page contentType=\"text/plain; charset=UTF-8\" import=\"tools.Shout\" %>"
                                   "<%= Class.forName(\"Greeter\").getMethod(\"greet\").invoke(null) %> / "
                                   "<%= Shout.loud(\"hi\") %>\n"));

    // What a javax-era course hands out. A servlet in no package, mapped by its
    // annotation and compiled against the server's own servlet API; with
    // Chinese in its source and its answer.
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("src/HelloServlet.java")),
                                   "import java.io.IOException;\n"
                                   "import javax.servlet.annotation.WebServlet;\n"
                                   "import javax.servlet.http.HttpServlet;\n"
                                   "import javax.servlet.http.HttpServletRequest;\n"
                                   "import javax.servlet.http.HttpServletResponse;\n"
                                   "@WebServlet(\"/hello-servlet\")\n"
                                   "public class HelloServlet extends HttpServlet {\n"
                                   "    @Override\n"
                                   "    protected void doGet(HttpServletRequest req, HttpServletResponse resp) throws IOException {\n"
                                   "        resp.setContentType(\"text/plain; charset=UTF-8\");\n"
                                   "        resp.getWriter().print(\"servlet at \" + req.getServletPath() + \" says 你好\");\n"
                                   "    }\n"
                                   "}\n"));
    compile({QStringLiteral("src/HelloServlet.java")}, QStringLiteral("servlet"),
            {tomcatHome() + QStringLiteral("/lib/servlet-api.jar")});
    // A bean in a JAR, for a page that also imports a javax.servlet class.
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("src/beans/Cup.java")),
                                   "package beans;\n"
                                   "public class Cup implements java.io.Serializable {\n"
                                   "    private String size = \"small\";\n"
                                   "    public String getSize() { return size; }\n"
                                   "    public void setSize(String size) { this.size = size; }\n"
                                   "}\n"));
    compile({QStringLiteral("src/beans/Cup.java")}, QStringLiteral("beans"));
    QCOMPARE(run(jar, {QStringLiteral("cf"), QStringLiteral("beans.jar"), QStringLiteral("-C"), QStringLiteral("beans"),
                       QStringLiteral("beans/Cup.class")},
                 m_work.path()),
             QString());
    // A second build of Greeter, to replace the first while the server runs.
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("src2/Greeter.java")),
                                   "public class Greeter {\n"
                                   "    public static String greet() { return \"greeting from the new class\"; }\n"
                                   "}\n"));
    compile({QStringLiteral("src2/Greeter.java")}, QStringLiteral("out2"));
    // The classic javax JSTL 1.2, as the user's own two JARs.
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("jstl"))));
    for (const char *name : {"taglibs-standard-spec.jar", "taglibs-standard-impl.jar"}) {
        const QString from = QStringLiteral("/usr/share/java/") + QLatin1String(name);
        QVERIFY2(QFileInfo::exists(from), "install libtaglibs-standard-impl-java and libtaglibs-standard-spec-java");
        QVERIFY(QFile::copy(from, m_work.filePath(QStringLiteral("jstl/") + QLatin1String(name))));
    }

    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("jstl.jsp")),
                                   "<%@ page contentType=\"text/plain; charset=UTF-8\" %>"
                                   "<%@ taglib prefix=\"c\" uri=\"http://java.sun.com/jsp/jstl/core\" %>"
                                   "<c:set var=\"n\" value=\"${3 * 4}\"/>"
                                   "<c:forEach var=\"i\" begin=\"1\" end=\"3\">[<c:out value=\"${i}\"/>]</c:forEach>"
                                   " n=<c:out value=\"${n}\"/><c:if test=\"${n > 10}\"> big</c:if>\n"));
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("bean.jsp")),
                                   "<%@ page contentType=\"text/plain; charset=UTF-8\" import=\"javax.servlet.http.Cookie\" %>"
                                   "<jsp:useBean id=\"cup\" class=\"beans.Cup\"/>"
                                   "<jsp:setProperty name=\"cup\" property=\"size\" value=\"grande\"/>"
                                   "<% Cookie cookie = new Cookie(\"flavour\", \"mocha\"); %>"
                                   "cookie <%= cookie.getName() %>=<%= cookie.getValue() %>,"
                                   " cup <jsp:getProperty name=\"cup\" property=\"size\"/>\n"));
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("chinese.jsp")),
                                   "<%@ page contentType=\"text/html; charset=UTF-8\" pageEncoding=\"UTF-8\" %>"
                                   "<p>中文页面：<%= \"你好，\" + \"世界\" %></p>\n"));

    // A servlet that writes to the server's console, as a learner's println
    // and printStackTrace do.
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("src/TalkServlet.java")),
                                   "import java.io.IOException;\n"
                                   "import javax.servlet.annotation.WebServlet;\n"
                                   "import javax.servlet.http.HttpServlet;\n"
                                   "import javax.servlet.http.HttpServletRequest;\n"
                                   "import javax.servlet.http.HttpServletResponse;\n"
                                   "@WebServlet(\"/talk\")\n"
                                   "public class TalkServlet extends HttpServlet {\n"
                                   "    @Override\n"
                                   "    protected void doGet(HttpServletRequest req, HttpServletResponse resp) throws IOException {\n"
                                   "        System.out.println(\"TalkServlet says 你好 to the console\");\n"
                                   "        new IllegalStateException(\"a trace for the console\").printStackTrace();\n"
                                   "        resp.setContentType(\"text/plain; charset=UTF-8\");\n"
                                   "        resp.getWriter().print(\"talked\");\n"
                                   "    }\n"
                                   "}\n"));
    compile({QStringLiteral("src/TalkServlet.java")}, QStringLiteral("talk"),
            {tomcatHome() + QStringLiteral("/lib/servlet-api.jar")});

    m_fixture = std::make_unique<testsupport::ProgramFixture>(m_install.path());
    m_browser = std::make_unique<viewtest::BrowserRecorder>();
    QVERIFY(m_fixture->isValid());
    QVERIFY(m_browser->isValid());
    QVERIFY(m_fixture->newDocument());
}

void TestEndToEnd::cleanupTestCase()
{
    if (m_browser)
        m_browser->release();
    stopServer();
    if (m_browser)
        QTRY_VERIFY_WITH_TIMEOUT(m_browser->allFinished(), 30000);
    m_fixture.reset();
}

void TestEndToEnd::command(int id) const
{
    QVERIFY(m_fixture->view()->parentFrame());
    QVERIFY(m_fixture->view()->parentFrame()->executeCommand(id));
}

void TestEndToEnd::compile(const QStringList &sources, const QString &outFolder, const QStringList &classPath)
{
    QVERIFY(QDir().mkpath(m_work.filePath(outFolder)));
    QStringList args{QStringLiteral("-encoding"), QStringLiteral("UTF-8"), QStringLiteral("-d"), outFolder};
    if (!classPath.isEmpty())
        args << QStringLiteral("-classpath") << classPath.join(QLatin1Char(':'));
    QCOMPARE(run(m_install.path() + (QStringLiteral("/") + kJdkFolderName + QStringLiteral("/bin/javac")), args + sources, m_work.path()), QString());
}

// The page under /brewdeck answers 200 with the text in its body in time.
void TestEndToEnd::expectPage(const QString &path, const QByteArray &text, int seconds)
{
    QVERIFY2(m_started, "the server was not started");
    const Page page = waitForPage(QStringLiteral("http://127.0.0.1:8080/brewdeck/") + path, text, seconds);
    if (page.status == QLatin1String("200") && page.body.contains(text))
        return;
    // The server's own account of it, since the install folder goes with the test.
    const QByteArray log = testsupport::readFile(tomcatHome() + QStringLiteral("/logs/catalina.out"));
    QFAIL(qPrintable(QStringLiteral("%1 answered %2: %3\n---- the end of the server's log:\n%4")
                         .arg(path, page.status, QString::fromUtf8(page.body.left(3000)),
                              QString::fromUtf8(log.right(6000)))));
}

// The application's reloads so far, from the server's log.
int TestEndToEnd::reloadsLogged() const
{
    QFile log(tomcatHome() + QStringLiteral("/logs/catalina.out"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return int(log.readAll().count("Reloading Context with name [/brewdeck] has started"));
}

// The application reloaded EXPECTED times since BEFORE, also a few seconds on
// (the host checks for the reload marker every second).
void TestEndToEnd::expectReloads(int before, int expected)
{
    QTest::qWait(4000);
    QCOMPARE(reloadsLogged() - before, expected);
}

void TestEndToEnd::add(const char *button, const QString &file)
{
    m_fixture->dialogs().expect(testsupport::chooseFile(m_work.filePath(file)));
    m_fixture->click(button);
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

// Several files of one folder chosen together in one dialog.
void TestEndToEnd::addTogether(const char *button, const QStringList &files)
{
    QStringList paths;
    for (const QString &file : files)
        paths << m_work.filePath(file);
    m_fixture->dialogs().expect(testsupport::chooseFiles(paths));
    m_fixture->click(button);
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

// What the server writes to its console, in the program's window for it:
// a servlet's System.out line and a stack trace, under the mark of the
// server's start.
void TestEndToEnd::serverOutputWindowShowsWhatServletsWrite()
{
    add("IDC_ADD_CLASS", QStringLiteral("talk/TalkServlet.class"));
    expectPage(QStringLiteral("talk"), "talked", kReloadSeconds);
    command(ID_VIEW_SERVER_OUTPUT);
    auto *window = m_fixture->frame()->findChild<CServerOutputWnd *>();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);
    QCOMPARE(window->logFile(), tomcatHome() + QStringLiteral("/logs/catalina.out"));
    QPlainTextEdit *text = window->textView();
    QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().contains(QStringLiteral("\tat TalkServlet.doGet(TalkServlet.java:")),
                             60000);
    const QString shown = text->toPlainText();
    const qsizetype said = shown.lastIndexOf(QStringLiteral("TalkServlet says 你好 to the console\n"));
    const qsizetype trace = shown.lastIndexOf(QStringLiteral("java.lang.IllegalStateException: a trace for the console\n"
                                                             "\tat TalkServlet.doGet(TalkServlet.java:11)"));
    QVERIFY2(said >= 0 && trace > said, qPrintable(shown.right(3000)));
    // Under the mark of the start that served it.
    const qsizetype start = shown.lastIndexOf(QStringLiteral("════ 服务器启动"));
    QVERIFY2(start >= 0 && start < said, qPrintable(shown.left(3000)));
    QVERIFY(shown.indexOf(QStringLiteral("Server startup in"), start) > start);
    // The log holds the bytes the window decoded as UTF-8.
    QVERIFY(testsupport::readFile(window->logFile()).contains("TalkServlet says \xe4\xbd\xa0\xe5\xa5\xbd"));
    window->close();
}

// A JSP that does not compile and one that throws: the server's own account
// of each (its localhost log's) reaches the window, set apart as an error.
void TestEndToEnd::pageErrorsAreSetApartInTheOutputWindow()
{
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("broken.jsp")),
                                   "<%@ page contentType=\"text/plain\" %><% int x = undefinedName; %>\n"));
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("throws.jsp")),
                                   "<%@ page contentType=\"text/plain\" %>"
                                   "<% if (true) throw new IllegalStateException(\"thrown by a page\"); %>\n"));
    addTogether("IDC_ADD_JSP", {QStringLiteral("broken.jsp"), QStringLiteral("throws.jsp")});
    command(ID_VIEW_SERVER_OUTPUT);
    auto *window = m_fixture->frame()->findChild<CServerOutputWnd *>();
    QVERIFY(window);
    QPlainTextEdit *text = window->textView();
    for (const auto &[page, words] : {std::pair{QStringLiteral("broken.jsp"), QStringLiteral("undefinedName cannot be resolved")},
                                      std::pair{QStringLiteral("throws.jsp"), QStringLiteral("thrown by a page")}}) {
        QTRY_COMPARE_WITH_TIMEOUT(fetch(QStringLiteral("http://127.0.0.1:8080/brewdeck/") + page).status,
                                  QStringLiteral("500"), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(text->toPlainText().contains(words), qPrintable(text->toPlainText().right(3000)),
                                  60000);
        const QTextBlock block = text->document()->find(words).block();
        QVERIFY2(block.userState() == CServerOutputWnd::ErrorMoreLine || block.userState() == CServerOutputWnd::ErrorStartLine,
                 qPrintable(block.text()));
    }
    window->close();
}

// The program ends with the server running; the next one started sees it
// and offers Stop, not a second start.
void TestEndToEnd::restartedProgramKnowsItsServer()
{
    QVERIFY2(m_started, "the server was not started");
    const QList<qint64> server = serverProcesses(tomcatHome());
    QCOMPARE(server.size(), 1);
    m_fixture->end();
    m_fixture.reset();
    QCOMPARE(serverProcesses(tomcatHome()), server);

    m_fixture = std::make_unique<testsupport::ProgramFixture>(m_install.path());
    QVERIFY(m_fixture->newDocument());
    QVERIFY(QTest::qWaitForWindowExposed(m_fixture->frame()));
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->commandEnabled(ID_WEB_STOP), 30000);
    QVERIFY(!m_fixture->commandEnabled(ID_WEB_START));
    QCOMPARE(serverProcesses(tomcatHome()), server);
    expectPage(QStringLiteral("talk"), "talked", 30);
}

// Stops the server the way the program does, and makes sure it is gone
// whatever happened before: nothing of this test may keep the ports.
void TestEndToEnd::stopServer()
{
    if (!m_started)
        return;
    m_started = false;
    if (m_fixture && m_fixture->view())
        command(ID_WEB_STOP);
    for (int i = 0; i < kServerDownSeconds && !serverProcesses(tomcatHome()).isEmpty(); ++i)
        QTest::qWait(1000);
    const QList<qint64> left = serverProcesses(tomcatHome());
    for (const qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
    QVERIFY2(left.isEmpty(), "the server did not stop after ID_WEB_STOP");
}

void TestEndToEnd::addedFilesAreServed()
{
    command(ID_WEB_START);
    m_started = true;
    const Page index = waitForPage(QStringLiteral("http://127.0.0.1:8080/brewdeck/index.jsp"), "Hello", kServerUpSeconds);
    QVERIFY2(index.status == QLatin1String("200"), qPrintable(QStringLiteral("the server did not come up: ") + index.status));

    // A page added with "+", made the home page with "H", opened with "运行".
    add("IDC_ADD_JSP", QStringLiteral("hello.jsp"));
    QVERIFY(m_fixture->select("IDC_LIST_JSP", QStringLiteral("hello.jsp")));
    m_fixture->click("IDC_SET_HOME");
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), QStringLiteral("hello.jsp"));
    m_fixture->click("IDC_RUN");
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->launches().size(), 1, 30000);
    const QStringList args = m_browser->launches().constFirst().args;
    QCOMPARE(args, QStringList{QStringLiteral("http://127.0.0.1:8080/brewdeck/hello.jsp")});
    const Page hello = waitForPage(args.constFirst(), "Hello from BREWDECK, 1+1=2", 60);
    QCOMPARE(hello.status, QStringLiteral("200"));
    QVERIFY2(hello.body.contains("Hello from BREWDECK, 1+1=2"), hello.body.constData());

    // A class and a JAR added while the server runs, then a page that uses
    // both: the application reloads and the page shows their results.
    add("IDC_ADD_CLASS", QStringLiteral("out/Greeter.class"));
    add("IDC_ADD_JAR", QStringLiteral("tools.jar"));
    add("IDC_ADD_JSP", QStringLiteral("uses.jsp"));
    QCOMPARE(m_fixture->items("IDC_LIST_CLASS"), QStringList{"Greeter.class"});
    QCOMPARE(m_fixture->items("IDC_LIST_JAR"), QStringList{"tools.jar"});
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), (QStringList{"hello.jsp", "index.jsp", "uses.jsp"}));
    const QByteArray expected = "greeting from a class / HI FROM A JAR";
    expectPage(QStringLiteral("uses.jsp"), expected, kReloadSeconds);
}

// The JSTL 1.2 core taglib of a javax course: its two JARs added with the JAR
// "+", then a page that loops, sets and tests with it.
void TestEndToEnd::jstlCoreTaglibFromAddedJars()
{
    add("IDC_ADD_JAR", QStringLiteral("jstl/taglibs-standard-spec.jar"));
    add("IDC_ADD_JAR", QStringLiteral("jstl/taglibs-standard-impl.jar"));
    add("IDC_ADD_JSP", QStringLiteral("jstl.jsp"));
    QCOMPARE(m_fixture->items("IDC_LIST_JAR"),
             (QStringList{"taglibs-standard-impl.jar", "taglibs-standard-spec.jar", "tools.jar"}));
    expectPage(QStringLiteral("jstl.jsp"), "[1][2][3] n=12 big", kReloadSeconds);
}

void TestEndToEnd::javaxImportAndBeanFromAddedJar()
{
    add("IDC_ADD_JAR", QStringLiteral("beans.jar"));
    add("IDC_ADD_JSP", QStringLiteral("bean.jsp"));
    expectPage(QStringLiteral("bean.jsp"), "cookie flavour=mocha, cup grande", kReloadSeconds);
}

// Mapped by its @WebServlet annotation alone: the application has no web.xml.
void TestEndToEnd::webServletClassInNoPackage()
{
    add("IDC_ADD_CLASS", QStringLiteral("servlet/HelloServlet.class"));
    QCOMPARE(m_fixture->items("IDC_LIST_CLASS"), (QStringList{"Greeter.class", "HelloServlet.class"}));
    expectPage(QStringLiteral("hello-servlet"), "servlet at /hello-servlet says " + QByteArray("你好"), kReloadSeconds);
}

// The exact UTF-8 bytes come back, from a page and from a servlet: a wrong
// page or response encoding would turn them into question marks or mojibake.
void TestEndToEnd::chineseTextComesThroughAsUtf8()
{
    add("IDC_ADD_JSP", QStringLiteral("chinese.jsp"));
    expectPage(QStringLiteral("chinese.jsp"), QByteArray("<p>中文页面：你好，世界</p>"), 60);
    expectPage(QStringLiteral("hello-servlet"), QByteArray("says \xe4\xbd\xa0\xe5\xa5\xbd"), 30);
}

// A new build of a class copied over the old one with the CLASS "+" while the
// server runs: the context reloads and the page shows the new class.
void TestEndToEnd::replacedClassIsPickedUp()
{
    expectPage(QStringLiteral("uses.jsp"), "greeting from a class /", 30);
    m_fixture->dialogs().expect(testsupport::chooseFile(m_work.filePath(QStringLiteral("out2/Greeter.class"))));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Yes));
    m_fixture->click("IDC_ADD_CLASS");
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    expectPage(QStringLiteral("uses.jsp"), "greeting from the new class / HI FROM A JAR", kReloadSeconds);
}

// Material shaped like a JSP course's: a web folder with its web.xml, a tag
// library descriptor, included fragments, pages in subfolders and a
// stylesheet, dropped on the form; classes in packages compiled by javac,
// chosen in the CLASS dialog (two of one simple name, saved by a browser
// under names of its own; a class with nested classes) or dropped. Every
// check reads what the server answers.
void TestEndToEnd::courseMaterialRunsAsLaidOut()
{
    const QString servletApi = tomcatHome() + QStringLiteral("/lib/servlet-api.jar");
    const QList<QPair<QString, QByteArray>> sources = {
        {"course/src/beans/TestBean.java",
         "package beans;\n"
         "public class TestBean implements java.io.Serializable {\n"
         "    private String message = \"咖啡时间\";\n"
         "    public String getMessage() { return message; }\n"
         "    public void setMessage(String message) { this.message = message; }\n"
         "}\n"},
        {"course/src/model/Util.java",
         "package model;\n"
         "public class Util { public static String who() { return \"model util\"; } }\n"},
        {"course/src/view/Util.java",
         "package view;\n"
         "public class Util { public static String who() { return \"view util\"; } }\n"},
        {"course/src/shop/Cart.java",
         "package shop;\n"
         "import java.util.ArrayList;\n"
         "import java.util.List;\n"
         "public class Cart {\n"
         "    public static class Line {\n"
         "        final String name; final int count;\n"
         "        Line(String name, int count) { this.name = name; this.count = count; }\n"
         "    }\n"
         "    private final List<Line> lines = new ArrayList<>();\n"
         "    public Cart add(String name, int count) { lines.add(new Line(name, count)); return this; }\n"
         "    public String summary() {\n"
         "        java.util.Comparator<Line> byName = new java.util.Comparator<Line>() {\n"
         "            public int compare(Line a, Line b) { return a.name.compareTo(b.name); }\n"
         "        };\n"
         "        lines.sort(byName);\n"
         "        return lines.size() + \" lines, first \" + lines.get(0).name;\n"
         "    }\n"
         "}\n"},
        {"course/src/intro/HelloServlet.java",
         "package intro;\n"
         "import java.io.IOException;\n"
         "import javax.servlet.ServletException;\n"
         "import javax.servlet.http.*;\n"
         "public class HelloServlet extends HttpServlet {\n"
         "    @Override\n"
         "    protected void doGet(HttpServletRequest req, HttpServletResponse resp) throws ServletException, IOException {\n"
         "        resp.setContentType(\"text/plain; charset=UTF-8\");\n"
         "        resp.getWriter().print(\"greeting=\" + getServletContext().getInitParameter(\"greeting\")\n"
         "            + \", mode=\" + getInitParameter(\"mode\"));\n"
         "    }\n"
         "}\n"},
        {"course/src/intro/Functions.java",
         "package intro;\n"
         "public final class Functions {\n"
         "    private Functions() {}\n"
         "    public static String shout(String s) { return s.toUpperCase() + \" FROM A TLD\"; }\n"
         "}\n"},
    };
    for (const auto &file : sources)
        QVERIFY(testsupport::writeFile(m_work.filePath(file.first), file.second));
    compile({QStringLiteral("course/src/beans/TestBean.java"), QStringLiteral("course/src/model/Util.java"),
             QStringLiteral("course/src/view/Util.java"), QStringLiteral("course/src/shop/Cart.java"),
             QStringLiteral("course/src/intro/HelloServlet.java"), QStringLiteral("course/src/intro/Functions.java")},
            QStringLiteral("course/build"), {servletApi});
    if (QTest::currentTestFailed())
        return;
    // Saved from a course page, the second under the browser's own name.
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("course/downloads"))));
    QVERIFY(QFile::copy(m_work.filePath(QStringLiteral("course/build/model/Util.class")),
                        m_work.filePath(QStringLiteral("course/downloads/Util.class"))));
    QVERIFY(QFile::copy(m_work.filePath(QStringLiteral("course/build/view/Util.class")),
                        m_work.filePath(QStringLiteral("course/downloads/Util (1).class"))));

    const QList<QPair<QString, QByteArray>> web = {
        {"course/web/WEB-INF/web.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<web-app xmlns=\"http://xmlns.jcp.org/xml/ns/javaee\" version=\"3.1\">\n"
         "  <context-param><param-name>greeting</param-name><param-value>你好，课程</param-value></context-param>\n"
         "  <servlet>\n"
         "    <servlet-name>hello</servlet-name><servlet-class>intro.HelloServlet</servlet-class>\n"
         "    <init-param><param-name>mode</param-name><param-value>lesson</param-value></init-param>\n"
         "  </servlet>\n"
         "  <servlet-mapping><servlet-name>hello</servlet-name><url-pattern>/hello-intro</url-pattern></servlet-mapping>\n"
         "</web-app>\n"},
        {"course/web/WEB-INF/functions.tld",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<taglib xmlns=\"http://java.sun.com/xml/ns/j2ee\" version=\"2.0\">\n"
         "  <tlib-version>1.0</tlib-version><short-name>f</short-name><uri>http://course.example/functions</uri>\n"
         "  <function><name>shout</name><function-class>intro.Functions</function-class>\n"
         "    <function-signature>java.lang.String shout(java.lang.String)</function-signature></function>\n"
         "</taglib>\n"},
        // A fragment names its own encoding: it does not take the including page's.
        {"course/web/includes/header.jspf", "<%@ page pageEncoding=\"UTF-8\" %><h1>课程 <%= 6 * 7 %></h1>\n"},
        {"course/web/includes/footer.html", "<footer>the footer</footer>\n"},
        {"course/web/css/site.css", "body { color: #333; }\n"},
        {"course/web/views/list.jsp",
         "<%@ page contentType=\"text/html; charset=UTF-8\" pageEncoding=\"UTF-8\" %>"
         "<%@ include file=\"/includes/header.jspf\" %>"
         "<link rel=\"stylesheet\" href=\"../css/site.css\"><p>list page</p>"
         "<jsp:include page=\"../includes/footer.html\"/>\n"},
        {"course/web/fn.jsp",
         "<%@ page contentType=\"text/plain; charset=UTF-8\" %>"
         "<%@ taglib prefix=\"f\" uri=\"http://course.example/functions\" %>${f:shout('hi')}\n"},
        {"course/web/testbean.jsp",
         "<%@ page contentType=\"text/plain; charset=UTF-8\" pageEncoding=\"UTF-8\" %>"
         "<jsp:useBean id=\"bean\" class=\"beans.TestBean\" scope=\"request\"/>"
         "bean says <jsp:getProperty name=\"bean\" property=\"message\"/>\n"},
        {"course/web/utils.jsp",
         "<%@ page contentType=\"text/plain; charset=UTF-8\" %>"
         "<%= model.Util.who() %> / <%= view.Util.who() %>\n"},
        {"course/web/cart.jsp",
         "<%@ page contentType=\"text/plain; charset=UTF-8\" import=\"shop.Cart\" %>"
         "<%= new Cart().add(\"tea\", 1).add(\"coffee\", 2).summary() %>\n"},
    };
    for (const auto &file : web)
        QVERIFY(testsupport::writeFile(m_work.filePath(file.first), file.second));

    // The web folder dropped on the form, the classes through the CLASS "+"
    // and one dropped by itself.
    QVERIFY(viewtest::dropOnForm(*m_fixture, {m_work.filePath(QStringLiteral("course/web"))}));
    QVERIFY2(m_fixture->dialogs().unexpected().isEmpty(), qPrintable(m_fixture->dialogs().unexpected().join(QLatin1Char('\n'))));
    addTogether("IDC_ADD_CLASS", {QStringLiteral("course/downloads/Util (1).class"), QStringLiteral("course/downloads/Util.class")});
    addTogether("IDC_ADD_CLASS",
                {QStringLiteral("course/build/intro/Functions.class"), QStringLiteral("course/build/intro/HelloServlet.class")});
    add("IDC_ADD_CLASS", QStringLiteral("course/build/shop/Cart.class"));
    QVERIFY(viewtest::dropOnForm(*m_fixture, {m_work.filePath(QStringLiteral("course/build/beans/TestBean.class"))}));
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());

    const QStringList classes = m_fixture->items("IDC_LIST_CLASS");
    for (const char *name : {"beans/TestBean.class", "intro/Functions.class", "intro/HelloServlet.class", "model/Util.class",
                             "shop/Cart$1.class", "shop/Cart$Line.class", "shop/Cart.class", "view/Util.class"})
        QVERIFY2(classes.contains(QLatin1String(name)), qPrintable(classes.join(QLatin1Char(' '))));
    QVERIFY(m_fixture->items("IDC_LIST_JSP").contains(QStringLiteral("views/list.jsp")));

    expectPage(QStringLiteral("hello-intro"), QByteArray("greeting=你好，课程, mode=lesson"), kReloadSeconds);
    expectPage(QStringLiteral("testbean.jsp"), QByteArray("bean says 咖啡时间"), kReloadSeconds);
    expectPage(QStringLiteral("utils.jsp"), "model util / view util", kReloadSeconds);
    expectPage(QStringLiteral("cart.jsp"), "2 lines, first coffee", kReloadSeconds);
    expectPage(QStringLiteral("fn.jsp"), "HI FROM A TLD", kReloadSeconds);
    expectPage(QStringLiteral("views/list.jsp"), QByteArray("<h1>课程 42</h1>"), kReloadSeconds);
    expectPage(QStringLiteral("views/list.jsp"), "<footer>the footer</footer>", 30);
    expectPage(QStringLiteral("css/site.css"), "body { color: #333; }", 30);
    // The annotated servlet of the earlier steps still answers beside web.xml.
    expectPage(QStringLiteral("hello-servlet"), "servlet at /hello-servlet", 30);

    // The page in its subfolder, chosen with "H" and opened with "运行".
    QVERIFY(m_fixture->select("IDC_LIST_JSP", QStringLiteral("views/list.jsp")));
    m_fixture->click("IDC_SET_HOME");
    m_fixture->click("IDC_RUN");
    // The recorder lists launches by process id, not in the order they came.
    const auto opened = [this] {
        const QList<viewtest::BrowserRecorder::Launch> launches = m_browser->launches();
        return std::any_of(launches.cbegin(), launches.cend(), [](const viewtest::BrowserRecorder::Launch &launch) {
            return launch.args == QStringList{QStringLiteral("http://127.0.0.1:8080/brewdeck/views/list.jsp")};
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(opened(), 60000);
}

// Selects the entry, presses Delete in its list and says "是".
void TestEndToEnd::removeWithDelete(const char *list, const QString &entry)
{
    QVERIFY(m_fixture->activateFrame());
    QVERIFY(m_fixture->select(list, entry));
    m_fixture->list(list)->setFocus(Qt::OtherFocusReason);
    QString question;
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Yes, &question));
    QTest::keyClick(m_fixture->list(list), Qt::Key_Delete);
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    QVERIFY2(question.contains(entry), qPrintable(question));
    QVERIFY(!m_fixture->items(list).contains(entry));
}

// A page and an annotated servlet's class removed with Delete while the
// server runs: both wait in the trash, and the server answers 404 for them
// (the class after the application reloaded) while the rest still answers.
void TestEndToEnd::removedFilesAreNoLongerServed()
{
    expectPage(QStringLiteral("chinese.jsp"), "<p>", 30);
    expectPage(QStringLiteral("hello-servlet"), "servlet at /hello-servlet", 30);
    const auto statusOf = [](const QString &path, const QString &wanted, int seconds) {
        Page page;
        for (int i = 0; i < seconds; ++i) {
            page = fetch(QStringLiteral("http://127.0.0.1:8080/brewdeck/") + path);
            if (page.status == wanted)
                break;
            QTest::qWait(1000);
        }
        return page.status;
    };

    removeWithDelete("IDC_LIST_JSP", QStringLiteral("chinese.jsp"));
    QCOMPARE(statusOf(QStringLiteral("chinese.jsp"), QStringLiteral("404"), 60), QStringLiteral("404"));
    removeWithDelete("IDC_LIST_CLASS", QStringLiteral("HelloServlet.class"));
    QCOMPARE(statusOf(QStringLiteral("hello-servlet"), QStringLiteral("404"), kReloadSeconds), QStringLiteral("404"));

    const QString trash = m_fixture->trashDir();
    for (const char *name : {"chinese.jsp", "HelloServlet.class"}) {
        QVERIFY2(QFileInfo(trash + QStringLiteral("/files/") + QLatin1String(name)).isFile(), name);
        QVERIFY2(QFileInfo(trash + QStringLiteral("/info/") + QLatin1String(name) + QStringLiteral(".trashinfo")).isFile(),
                 name);
    }
    // What was not removed is served as before, after the reload too.
    expectPage(QStringLiteral("hello-intro"), QByteArray("greeting=你好，课程, mode=lesson"), kReloadSeconds);
    expectPage(QStringLiteral("uses.jsp"), "greeting from the new class / HI FROM A JAR", kReloadSeconds);
}

// A servlet class of its own, mapped by its annotation, added to a package
// the application already has while the server runs: served at once, after
// one reload, with no restart of the server.
void TestEndToEnd::newServletInExistingPackageWithoutRestart()
{
    QVERIFY(QFileInfo(tomcatHome() + QStringLiteral("/webapps/brewdeck/WEB-INF/classes/intro")).isDir());
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("later/src/intro/GoodbyeServlet.java")),
                                   "package intro;\n"
                                   "import java.io.IOException;\n"
                                   "import javax.servlet.annotation.WebServlet;\n"
                                   "import javax.servlet.http.*;\n"
                                   "@WebServlet(\"/goodbye\")\n"
                                   "public class GoodbyeServlet extends HttpServlet {\n"
                                   "    @Override\n"
                                   "    protected void doGet(HttpServletRequest req, HttpServletResponse resp) throws IOException {\n"
                                   "        resp.setContentType(\"text/plain; charset=UTF-8\");\n"
                                   "        resp.getWriter().print(\"再见 from \" + getClass().getName());\n"
                                   "    }\n"
                                   "}\n"));
    compile({QStringLiteral("later/src/intro/GoodbyeServlet.java")}, QStringLiteral("later/build"),
            {tomcatHome() + QStringLiteral("/lib/servlet-api.jar")});
    const qint64 serverBefore = serverProcesses(tomcatHome()).value(0, -1);
    QVERIFY(serverBefore > 0);
    expectReloads(reloadsLogged(), 0);
    const int before = reloadsLogged();

    add("IDC_ADD_CLASS", QStringLiteral("later/build/intro/GoodbyeServlet.class"));
    QVERIFY(m_fixture->items("IDC_LIST_CLASS").contains(QStringLiteral("intro/GoodbyeServlet.class")));
    expectPage(QStringLiteral("goodbye"), QByteArray("再见 from intro.GoodbyeServlet"), kReloadSeconds);
    // The servlets of the package before it still answer.
    expectPage(QStringLiteral("hello-intro"), QByteArray("greeting=你好，课程"), 30);
    expectReloads(before, 1);
    QCOMPARE(serverProcesses(tomcatHome()), QList<qint64>{serverBefore});
}

// A course project as learners bring it, sources and no classes: dropped on
// the form, its servlet answers; its source edited and saved in an editor
// is served new; a save with an error is told with its line in the server's
// output, and the servlet before it goes on answering.
void TestEndToEnd::sourcesCompileAndServe()
{
    const auto servlet = [](const QByteArray &greeting) {
        return QByteArray("package lesson.web;\n"
                          "import java.io.IOException;\n"
                          "import javax.servlet.annotation.WebServlet;\n"
                          "import javax.servlet.http.*;\n"
                          "import lesson.model.Greeting;\n"
                          "@WebServlet(\"/greet\")\n"
                          "public class GreetServlet extends HttpServlet {\n"
                          "    @Override\n"
                          "    protected void doGet(HttpServletRequest req, HttpServletResponse resp) throws IOException {\n"
                          "        resp.setContentType(\"text/plain; charset=UTF-8\");\n"
                          "        resp.getWriter().print(new Greeting(\"")
               + greeting + "\").text());\n    }\n}\n";
    };
    // The bean as a Windows editor in China saves it: GBK, no mark.
    const QString bean = QStringLiteral("package lesson.model;\n"
                                           "public class Greeting {\n"
                                           "    private final String who;\n"
                                           "    public Greeting(String who) { this.who = who; }\n"
                                           "    public String text() { return \"欢迎，\" + who; }\n"
                                           "}\n");
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("ch7/src/lesson/model/Greeting.java")),
                                   QByteArray(QStringEncoder("GB18030")(bean))));
    const QString source = m_work.filePath(QStringLiteral("ch7/src/lesson/web/GreetServlet.java"));
    QVERIFY(testsupport::writeFile(source, servlet("first")));
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("ch7/WebContent/greet.jsp")),
                                   "<%@ page contentType=\"text/plain; charset=UTF-8\" %><%= 6 * 7 %> greet page\n"));
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("ch7/.project")), "<projectDescription/>\n"));

    QVERIFY(viewtest::dropOnForm(*m_fixture, {m_work.filePath(QStringLiteral("ch7"))}));
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    const QStringList classes = m_fixture->items("IDC_LIST_CLASS");
    for (const char *name : {"lesson/model/Greeting.class", "lesson/web/GreetServlet.class"})
        QVERIFY2(classes.contains(QLatin1String(name)), qPrintable(classes.join(QLatin1Char(' '))));
    expectPage(QStringLiteral("greet"), QByteArray("欢迎，first"), kReloadSeconds);
    expectPage(QStringLiteral("greet.jsp"), "42 greet page", 30);
    // Neither a source nor the project's own files are served.
    for (const char *path : {"lesson/web/GreetServlet.java", "src/lesson/web/GreetServlet.java", ".project",
                             "WebContent/greet.jsp"}) {
        const Page page = fetch(QStringLiteral("http://127.0.0.1:8080/brewdeck/") + QLatin1String(path));
        QVERIFY2(page.status == QLatin1String("404"), path);
    }

    // Edited and saved, with nothing done in the program: served new.
    QVERIFY(testsupport::writeFile(source, servlet("second")));
    expectPage(QStringLiteral("greet"), QByteArray("欢迎，second"), kReloadSeconds);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());

    // A mistake on line 11, saved: nothing of it is placed, the error shows
    // with its line in the server's output, and no question interrupts the
    // editing.
    QByteArray broken = servlet("third");
    broken.replace("print(new", "print(nwe");
    const int before = reloadsLogged();
    QVERIFY(testsupport::writeFile(source, broken));
    auto *window = m_fixture->frame()->findChild<CServerOutputWnd *>();
    QTRY_VERIFY_WITH_TIMEOUT((window = m_fixture->frame()->findChild<CServerOutputWnd *>())
                                 && window->textView()->toPlainText().contains(source + QStringLiteral(":11:")),
                             60000);
    QVERIFY(window->textView()->toPlainText().contains(QStringLiteral("print(nwe Greeting")));
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    expectReloads(before, 0);
    expectPage(QStringLiteral("greet"), QByteArray("欢迎，second"), 30);

    // A broken source added through the CLASS "+" is told in one message,
    // with its line.
    const QString other = m_work.filePath(QStringLiteral("extra/Other.java"));
    QVERIFY(testsupport::writeFile(other, "public class Other {\n    int x = ;\n}\n"));
    QString told;
    m_fixture->dialogs().expect(testsupport::chooseFile(other));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &told));
    m_fixture->click("IDC_ADD_CLASS");
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    QVERIFY2(told.contains(other + QStringLiteral(":2:")), qPrintable(told));
    QVERIFY(!QFileInfo::exists(tomcatHome() + QStringLiteral("/webapps/brewdeck/WEB-INF/classes/Other.class")));
}

// A bean in a JAR of its own, in a package the application's classes and
// another JAR already use, then a page that uses it: served after one
// reload for the JAR and none for the page, with no restart of the server.
void TestEndToEnd::newJarBackedBeanWithoutRestart()
{
    const QString jar = m_install.path() + (QStringLiteral("/") + kJdkFolderName + QStringLiteral("/bin/jar"));
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("later/src/beans/Mug.java")),
                                   "package beans;\n"
                                   "public class Mug implements java.io.Serializable {\n"
                                   "    private String drink = \"tea\";\n"
                                   "    public String getDrink() { return drink; }\n"
                                   "    public void setDrink(String drink) { this.drink = drink; }\n"
                                   "}\n"));
    compile({QStringLiteral("later/src/beans/Mug.java")}, QStringLiteral("later/mugs"));
    QCOMPARE(run(jar, {QStringLiteral("cf"), QStringLiteral("later/mugs.jar"), QStringLiteral("-C"), QStringLiteral("later/mugs"),
                       QStringLiteral("beans/Mug.class")},
                 m_work.path()),
             QString());
    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("later/mug.jsp")),
                                   "<%@ page contentType=\"text/plain; charset=UTF-8\" pageEncoding=\"UTF-8\" %>"
                                   "<jsp:useBean id=\"mug\" class=\"beans.Mug\"/>"
                                   "<jsp:setProperty name=\"mug\" property=\"drink\" value=\"乌龙\"/>"
                                   "mug of <jsp:getProperty name=\"mug\" property=\"drink\"/>, "
                                   "<jsp:useBean id=\"cup\" class=\"beans.Cup\"/>cup <jsp:getProperty name=\"cup\" property=\"size\"/>\n"));
    const qint64 serverBefore = serverProcesses(tomcatHome()).value(0, -1);
    QVERIFY(serverBefore > 0);
    int before = reloadsLogged();

    add("IDC_ADD_JAR", QStringLiteral("later/mugs.jar"));
    QVERIFY(m_fixture->items("IDC_LIST_JAR").contains(QStringLiteral("mugs.jar")));
    expectReloads(before, 1);
    before = reloadsLogged();
    add("IDC_ADD_JSP", QStringLiteral("later/mug.jsp"));
    expectPage(QStringLiteral("mug.jsp"), QByteArray("mug of 乌龙, cup small"), 60);
    expectReloads(before, 0);
    QCOMPARE(serverProcesses(tomcatHome()), QList<qint64>{serverBefore});
}

void TestEndToEnd::chineseParametersReadAsTheirPagesExpect_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("curl");
    QTest::addColumn<QByteArray>("expected");

    // 张三 in GBK, and in UTF-8.
    const QString gbkName = QStringLiteral("%D5%C5%C8%FD");
    const QString utf8Name = QStringLiteral("%E5%BC%A0%E4%B8%89");
    const QStringList form{QStringLiteral("--header"), QStringLiteral("Content-Type: application/x-www-form-urlencoded")};

    // A page of the Tomcat 7 era, saved in GBK: its form sends GBK, and it
    // reads the field back with the re-decoding idiom of its time.
    QTest::newRow("GBK form, GET, re-decoded")
        << "gbk-get.jsp"
        << QByteArray("<%@ page contentType=\"text/html; charset=GB2312\" pageEncoding=\"GBK\" %>\n"
                      "<%\n"
                      "    String name = request.getParameter(\"name\");\n"
                      "    if (name != null) {\n"
                      "        name = new String(name.getBytes(\"ISO-8859-1\"), \"GB2312\");\n"
                      "    }\n"
                      "%>\n"
                      "<p>\xc4\xe3\xba\xc3\xa3\xac<%= name %></p>\n") // 你好，
        << "?name=" + gbkName << QStringList{}
        << QByteArray("<p>\xc4\xe3\xba\xc3\xa3\xac\xd5\xc5\xc8\xfd</p>"); // <p>你好，张三</p> in GBK
    // A UTF-8 page posting to one that re-decodes, as the same era did with
    // UTF-8: the body is read as ISO-8859-1, as the servlet default has it.
    QTest::newRow("UTF-8 POST, re-decoded")
        << "utf8-post-redecode.jsp"
        << QByteArray("<%@ page contentType=\"text/html; charset=UTF-8\" pageEncoding=\"UTF-8\" %>\n"
                      "<% String name = new String(request.getParameter(\"name\").getBytes(\"ISO-8859-1\"), \"UTF-8\"); %>\n"
                      "<p>你好，<%= name %></p>\n")
        << QString() << QStringList(form) + QStringList{QStringLiteral("--data-binary"), "name=" + utf8Name}
        << QByteArray("<p>你好，张三</p>");
    QTest::newRow("UTF-8 POST, setCharacterEncoding")
        << "utf8-post-set.jsp"
        << QByteArray("<%@ page contentType=\"text/html; charset=UTF-8\" pageEncoding=\"UTF-8\" %>\n"
                      "<% request.setCharacterEncoding(\"UTF-8\"); %>\n"
                      "<p>你好，<%= request.getParameter(\"name\") %></p>\n")
        << QString() << QStringList(form) + QStringList{QStringLiteral("--data-binary"), "name=" + utf8Name}
        << QByteArray("<p>你好，张三</p>");
    // Today's pages send UTF-8 in the query and read it as it comes; also
    // after a GBK query, since the server reuses its request objects.
    QTest::newRow("UTF-8 GET, read as it comes")
        << "utf8-get.jsp"
        << QByteArray("<%@ page contentType=\"text/html; charset=UTF-8\" pageEncoding=\"UTF-8\" %>\n"
                      "<p>你好，<%= request.getParameter(\"name\") %>，<%= request.getParameter(\"city\") %></p>\n")
        << "?name=" + utf8Name + QStringLiteral("&city=%E5%8C%97%E4%BA%AC") << QStringList{}
        << QByteArray("<p>你好，张三，北京</p>");
    // A cookie whose value is Chinese as raw UTF-8 bytes, read back as sent.
    QTest::newRow("raw Chinese cookie")
        << "cookie.jsp"
        << QByteArray("<%@ page contentType=\"text/plain; charset=UTF-8\" pageEncoding=\"UTF-8\" %>"
                      "<% for (Cookie c : request.getCookies()) { if (c.getName().equals(\"who\")) { %>"
                      "cookie who=<%= c.getValue() %><% } } %>\n")
        << QString() << QStringList{QStringLiteral("--header"), QStringLiteral("Cookie: lang=zh; who=张三")}
        << QByteArray("cookie who=张三");
}

// Chinese form fields and cookies read the way the page that reads them was
// written to expect: course material of the GB2312 era and of today's UTF-8,
// each page added through the JSP "+" and answered by the real server. The
// bytes are compared, so a wrong decoding shows as mojibake or "?".
void TestEndToEnd::chineseParametersReadAsTheirPagesExpect()
{
    QFETCH(QString, page);
    QFETCH(QByteArray, source);
    QFETCH(QString, query);
    QFETCH(QStringList, curl);
    QFETCH(QByteArray, expected);

    QVERIFY(testsupport::writeFile(m_work.filePath(QStringLiteral("encodings/") + page), source));
    add("IDC_ADD_JSP", QStringLiteral("encodings/") + page);
    const QString address = QStringLiteral("http://127.0.0.1:8080/brewdeck/") + page + query;
    Page answer;
    for (int i = 0; i < 60; ++i) {
        answer = fetch(address, curl);
        if (answer.status == QLatin1String("200"))
            break;
        QTest::qWait(1000);
    }
    QVERIFY2(answer.status == QLatin1String("200") && answer.body.contains(expected),
             qPrintable(QStringLiteral("%1 answered %2: %3").arg(page, answer.status, QString::fromLatin1(answer.body.toHex(' ')))));
}

void TestEndToEnd::stopCommandStopsTheServer()
{
    QVERIFY(m_started);
    stopServer();
    QCOMPARE(fetch(QStringLiteral("http://127.0.0.1:8080/")).status, QStringLiteral("000"));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
