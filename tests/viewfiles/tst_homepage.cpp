#include "BrowserRecorder.h"
#include "framework/FrameWindow.h"
#include "model/BrewdeckDoc.h"
#include "model/ServerPaths.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "view/BrewdeckView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <sys/wait.h>

namespace {

constexpr int kLaunchTimeoutMs = 30000;

} // namespace

// "H" makes the selected JSP file the home page; "运行" opens the home page
// on the local server in the desktop's browser.
class TestHomePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setHomeTakesTheSelection_data();
    void setHomeTakesTheSelection();
    void chosenPageSurvivesRefreshNotNew();
    void setHomeRewritesTheEditsOnly();
    void homePageFollowsItsRemovedPage_data();
    void homePageFollowsItsRemovedPage();
    void runOpensTheAddress_data();
    void runOpensTheAddress();
    void runWithoutWebAppOpensNothing();
    void browserSeesServerVariablesWhileStarted();
    void runThatCannotOpenIsTold_data();
    void runThatCannotOpenIsTold();

private:
    void lay(const QStringList &pages) const;
    void command(int id) const;

    std::unique_ptr<testsupport::ProgramFixture> m_fixture;
    std::unique_ptr<viewtest::BrowserRecorder> m_browser;
};

namespace {

// This process has no child, ended or running.
bool noChildLeft()
{
    siginfo_t info{};
    errno = 0;
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

} // namespace

void TestHomePage::initTestCase()
{
    // xdg-open's generic path, straight to $BROWSER: no desktop to ask, no
    // display whose default handler could answer first.
    qputenv("XDG_CURRENT_DESKTOP", "X-Generic");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
}

void TestHomePage::init()
{
    testsupport::clearServerEnvironment();
    m_fixture = std::make_unique<testsupport::ProgramFixture>();
    m_browser = std::make_unique<viewtest::BrowserRecorder>();
    QVERIFY(m_fixture->isValid());
    QVERIFY(m_browser->isValid());
}

void TestHomePage::cleanup()
{
    // Browsers still waiting finish before their folder goes.
    m_browser->release();
    QTRY_VERIFY_WITH_TIMEOUT(m_browser->allFinished(), kLaunchTimeoutMs);
    if (!QTest::currentTestFailed())
        QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    m_fixture.reset();
    m_browser.reset();
    testsupport::clearServerEnvironment();
}

void TestHomePage::lay(const QStringList &pages) const
{
    for (const QString &page : pages)
        QVERIFY(testsupport::writeFile(m_fixture->appDir() + QLatin1Char('/') + page, "page"));
}

void TestHomePage::command(int id) const
{
    QVERIFY(m_fixture->view()->parentFrame());
    QVERIFY(m_fixture->view()->parentFrame()->executeCommand(id));
}

void TestHomePage::setHomeTakesTheSelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("homePage");
    QTest::newRow("hello.jsp selected") << "hello.jsp"
                                        << "hello.jsp";
    QTest::newRow("a name with a space and Chinese") << "my 页面.jsp"
                                                     << "my 页面.jsp";
    QTest::newRow("a page in a subfolder") << "views/list.jsp"
                                           << "views/list.jsp";
    QTest::newRow("nothing selected") << QString() << "index.jsp";
}

void TestHomePage::setHomeTakesTheSelection()
{
    QFETCH(QString, selection);
    QFETCH(QString, homePage);
    lay({"index.jsp", "hello.jsp", "my 页面.jsp", "views/list.jsp"});
    QVERIFY(m_fixture->newDocument());
    if (!selection.isEmpty())
        QVERIFY(m_fixture->select("IDC_LIST_JSP", selection));

    m_fixture->click("IDC_SET_HOME");

    QCOMPARE(m_fixture->document()->webApp()->GetHomePage(), homePage);
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), homePage);
    // The page taken stays selected, as before the views were updated.
    QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), selection);
    QCOMPARE(m_fixture->editText("IDC_APP_NAME"), QStringLiteral("brewdeck"));
    QVERIFY(!m_fixture->document()->isModified());
}

void TestHomePage::chosenPageSurvivesRefreshNotNew()
{
    lay({"index.jsp", "hello.jsp"});
    QVERIFY(m_fixture->newDocument());
    QVERIFY(m_fixture->select("IDC_LIST_JSP", QStringLiteral("hello.jsp")));
    m_fixture->click("IDC_SET_HOME");

    // A refresh rewrites the edits from the record and drops the selection,
    // so a second "H" finds nothing to take.
    m_fixture->document()->updateAllViews(nullptr);
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), QStringLiteral("hello.jsp"));
    QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), QString());
    m_fixture->click("IDC_SET_HOME");
    QCOMPARE(m_fixture->document()->webApp()->GetHomePage(), QStringLiteral("hello.jsp"));

    // A New builds a fresh record with the default home page.
    QVERIFY(m_fixture->newDocument());
    QCOMPARE(m_fixture->document()->webApp()->GetHomePage(), QStringLiteral("index.jsp"));
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), QStringLiteral("index.jsp"));
}

// "H" writes the record and the two edits, and nothing else: the lists are
// not read again, and every list keeps its selection and the focus.
void TestHomePage::setHomeRewritesTheEditsOnly()
{
    lay({"index.jsp", "a.jsp", "b.jsp", "c.jsp", "WEB-INF/classes/Greeter.class"});
    QVERIFY(m_fixture->newDocument());
    QVERIFY(m_fixture->activateFrame());
    QVERIFY(m_fixture->select("IDC_LIST_CLASS", QStringLiteral("Greeter.class")));
    // a.jsp and c.jsp, the focus last on c.jsp.
    QListWidget *pages = m_fixture->list("IDC_LIST_JSP");
    pages->setFocus(Qt::OtherFocusReason);
    QVERIFY(m_fixture->select("IDC_LIST_JSP", QStringLiteral("a.jsp")));
    pages->setCurrentItem(pages->findItems(QStringLiteral("c.jsp"), Qt::MatchExactly).constFirst(),
                          QItemSelectionModel::Select);
    QCOMPARE(pages->currentItem()->text(), QStringLiteral("c.jsp"));
    // Laid after the update: only a refresh would list it.
    lay({"late.jsp"});
    const QStringList listed = m_fixture->items("IDC_LIST_JSP");

    // By the keyboard: Tab to "H" and Space, as a user without a mouse does.
    QWidget *button = m_fixture->view()->findChild<QWidget *>(QStringLiteral("IDC_SET_HOME"));
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);

    QCOMPARE(m_fixture->document()->webApp()->GetHomePage(), QStringLiteral("c.jsp"));
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), QStringLiteral("c.jsp"));
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), listed);
    QList<QString> chosen;
    for (const QListWidgetItem *item : pages->selectedItems())
        chosen << item->text();
    std::sort(chosen.begin(), chosen.end());
    QCOMPARE(chosen, (QList<QString>{"a.jsp", "c.jsp"}));
    QCOMPARE(pages->currentItem()->text(), QStringLiteral("c.jsp"));
    QCOMPARE(m_fixture->selected("IDC_LIST_CLASS"), QStringLiteral("Greeter.class"));
    QCOMPARE(QApplication::focusWidget(), button);
    QVERIFY(!m_fixture->document()->isModified());
}

void TestHomePage::homePageFollowsItsRemovedPage_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("home");       // chosen with "H" first
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QString>("after");      // the home page then
    QTest::addColumn<QString>("address");    // what "运行" opens then

    const QStringList pages = {"index.jsp", "hello.jsp", "views/list.jsp"};
    QTest::newRow("back to index.jsp") << pages << "hello.jsp" << QStringList{"hello.jsp"} << "index.jsp"
                                       << "http://127.0.0.1:8080/brewdeck/index.jsp";
    QTest::newRow("a page in a subfolder, with others")
        << pages << "views/list.jsp" << QStringList{"hello.jsp", "views/list.jsp"} << "index.jsp"
        << "http://127.0.0.1:8080/brewdeck/index.jsp";
    // Without index.jsp: no page, and "运行" opens the application, whose
    // welcome page the server serves.
    QTest::newRow("index.jsp itself") << pages << "index.jsp" << QStringList{"index.jsp"} << ""
                                      << "http://127.0.0.1:8080/brewdeck/";
    QTest::newRow("with index.jsp") << pages << "hello.jsp" << QStringList{"index.jsp", "hello.jsp"} << ""
                                    << "http://127.0.0.1:8080/brewdeck/";
    QTest::newRow("another page: it stays") << pages << "hello.jsp" << QStringList{"views/list.jsp"} << "hello.jsp"
                                            << "http://127.0.0.1:8080/brewdeck/hello.jsp";
}

void TestHomePage::homePageFollowsItsRemovedPage()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, home);
    QFETCH(QStringList, removed);
    QFETCH(QString, after);
    QFETCH(QString, address);
    lay(pages);
    QVERIFY(m_fixture->newDocument());
    QVERIFY(m_fixture->activateFrame());
    QVERIFY(m_fixture->select("IDC_LIST_JSP", home));
    m_fixture->click("IDC_SET_HOME");
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), home);

    QListWidget *list = m_fixture->list("IDC_LIST_JSP");
    list->setFocus(Qt::OtherFocusReason);
    list->clearSelection();
    for (const QString &page : removed)
        list->findItems(page, Qt::MatchExactly).constFirst()->setSelected(true);
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Yes));
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);

    QCOMPARE(m_fixture->document()->webApp()->GetHomePage(), after);
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), after);
    QVERIFY(!m_fixture->document()->isModified());
    m_fixture->click("IDC_RUN");
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->launches().size(), 1, kLaunchTimeoutMs);
    QCOMPARE(m_browser->launches().constFirst().args, QStringList{address});
}

void TestHomePage::runOpensTheAddress_data()
{
    QTest::addColumn<QString>("page"); // chosen with "H"; empty keeps the default
    QTest::addColumn<QString>("address");
    QTest::newRow("default home page") << QString() << "http://127.0.0.1:8080/brewdeck/index.jsp";
    QTest::newRow("a chosen page") << "hello.jsp"
                                   << "http://127.0.0.1:8080/brewdeck/hello.jsp";
    QTest::newRow("space and Chinese go in unchanged") << "my 页面.jsp"
                                                       << "http://127.0.0.1:8080/brewdeck/my 页面.jsp";
    QTest::newRow("shell characters go in unchanged") << "a;$(touch pwned)'q'.jsp"
                                                      << "http://127.0.0.1:8080/brewdeck/a;$(touch pwned)'q'.jsp";
    // These three would name another resource: escaped, and only they.
    QTest::newRow("hash") << "a#b.jsp"
                          << "http://127.0.0.1:8080/brewdeck/a%23b.jsp";
    QTest::newRow("question mark") << "a?b.jsp"
                                   << "http://127.0.0.1:8080/brewdeck/a%3Fb.jsp";
    QTest::newRow("percent") << "100%.jsp"
                             << "http://127.0.0.1:8080/brewdeck/100%25.jsp";
    QTest::newRow("an escape-like name is not decoded") << "a%23 页 b.jsp"
                                                        << "http://127.0.0.1:8080/brewdeck/a%2523 页 b.jsp";
    // A page in a subfolder: the slashes stay, each part is escaped alike.
    QTest::newRow("a page in a subfolder") << "views/list.jsp"
                                           << "http://127.0.0.1:8080/brewdeck/views/list.jsp";
    QTest::newRow("subfolders with awkward names") << "第 1 课/a#b/100%.jsp"
                                                   << "http://127.0.0.1:8080/brewdeck/第 1 课/a%23b/100%25.jsp";
}

void TestHomePage::runOpensTheAddress()
{
    QFETCH(QString, page);
    QFETCH(QString, address);
    if (!page.isEmpty())
        lay({page});
    QVERIFY(m_fixture->newDocument());
    if (!page.isEmpty()) {
        QVERIFY(m_fixture->select("IDC_LIST_JSP", page));
        m_fixture->click("IDC_SET_HOME");
    }

    // The web service was never started: the browser opens all the same.
    m_fixture->click("IDC_RUN");

    QTRY_COMPARE_WITH_TIMEOUT(m_browser->launches().size(), 1, kLaunchTimeoutMs);
    viewtest::BrowserRecorder::Launch launch = m_browser->launches().constFirst();
    QCOMPARE(launch.args, QStringList{address});
    // The click came back while the browser was still running.
    QVERIFY(!launch.finished);

    m_browser->release();
    QTRY_VERIFY_WITH_TIMEOUT(m_browser->launches().constFirst().finished, kLaunchTimeoutMs);
    QCOMPARE(m_browser->launches().size(), 1);
    // The program reaps its opener once it ends: nothing is left. (WNOWAIT
    // only looks, so the program's own reaping is not taken from it.)
    QTRY_VERIFY_WITH_TIMEOUT(noChildLeft(), kLaunchTimeoutMs);
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
    QVERIFY(!QFileInfo::exists(m_fixture->appDir() + QStringLiteral("/pwned")));
}

void TestHomePage::runWithoutWebAppOpensNothing()
{
    // A program started with a document file has no web application.
    const QString file = m_fixture->installDir() + QStringLiteral("/start.bdk");
    QVERIFY(testsupport::writeFile(file, QByteArray()));
    QVERIFY(m_fixture->openDocument(file));
    QVERIFY(!m_fixture->document()->webApp());
    m_fixture->click("IDC_RUN");

    // After a New the same button opens the browser; by the time that
    // launch has ended, it is the only one there was.
    QVERIFY(m_fixture->newDocument());
    m_fixture->click("IDC_RUN");
    m_browser->release();
    QTRY_VERIFY_WITH_TIMEOUT(!m_browser->launches().isEmpty() && m_browser->allFinished(), kLaunchTimeoutMs);
    QCOMPARE(m_browser->launches().size(), 1);
    QCOMPARE(m_browser->launches().constFirst().args, QStringList{"http://127.0.0.1:8080/brewdeck/index.jsp"});
}

void TestHomePage::browserSeesServerVariablesWhileStarted()
{
    // Stand-ins for the server's scripts, so that no real server starts.
    const QString bin = m_fixture->installDir() + (QStringLiteral("/") + kTomcatFolderName + QStringLiteral("/bin"));
    for (const char *script : {"startup.sh", "shutdown.sh"})
        QVERIFY(testsupport::writeFile(bin + QLatin1Char('/') + QLatin1String(script), "exit 0\n"));
    QVERIFY(QDir().mkpath(m_fixture->installDir() + (QStringLiteral("/") + kTomcatFolderName + QStringLiteral("/logs"))));
    QVERIFY(m_fixture->newDocument());

    command(ID_WEB_START);
    m_fixture->click("IDC_RUN");
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->launches().size(), 1, kLaunchTimeoutMs);
    const ServerPaths &paths = m_fixture->document()->webService().paths();
    QCOMPARE(m_browser->launches().constFirst().environment,
             (QStringList{QStringLiteral("JRE_HOME=") + paths.jreHome, QStringLiteral("JAVA_HOME=") + paths.jdkHome,
                          QStringLiteral("CATALINA_HOME=") + paths.tomcatHome}));
    QCOMPARE(paths.tomcatHome, m_fixture->installDir() + (QStringLiteral("/") + kTomcatFolderName));

    command(ID_WEB_STOP);
    m_fixture->click("IDC_RUN");
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->launches().size(), 2, kLaunchTimeoutMs);
    QList<viewtest::BrowserRecorder::Launch> launches = m_browser->launches();
    const viewtest::BrowserRecorder::Launch &afterStop =
        launches.at(0).environment.contains(QStringLiteral("JRE_HOME unset")) ? launches.at(0) : launches.at(1);
    QCOMPARE(afterStop.environment,
             (QStringList{"JRE_HOME unset", "JAVA_HOME unset", "CATALINA_HOME unset"}));
}

QTEST_MAIN(TestHomePage)
#include "tst_homepage.moc"

void TestHomePage::runThatCannotOpenIsTold_data()
{
    QTest::addColumn<QByteArray>("opener"); // the stand-in xdg-open; empty: there is none
    QTest::addColumn<QString>("told");      // what the message starts with; empty: no message

    QTest::newRow("xdg-open exits 1") << QByteArray("exit 1\n")
                                      << QStringLiteral("无法在浏览器中打开主页（xdg-open 的退出码为 1）。");
    // As xdg-open ends when no browser it tried could open the address.
    QTest::newRow("no browser works") << QByteArray("echo 'no method available' >&2; exit 4\n")
                                      << QStringLiteral("无法在浏览器中打开主页（xdg-open 的退出码为 4）。");
    QTest::newRow("no xdg-open at all") << QByteArray()
                                        << QStringLiteral("无法在浏览器中打开主页：找不到或无法运行 xdg-open。");
    QTest::newRow("opened: nothing is said") << QByteArray("exit 0\n") << QString();
}

void TestHomePage::runThatCannotOpenIsTold()
{
    QFETCH(QByteArray, opener);
    QFETCH(QString, told);
    QTemporaryDir tools;
    QVERIFY(tools.isValid());
    if (!opener.isEmpty()) {
        const QString path = tools.filePath(QStringLiteral("xdg-open"));
        QVERIFY(testsupport::writeFile(path, "#!/bin/sh\n" + opener));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()));
    const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
    QVERIFY(m_fixture->newDocument());

    QString text;
    if (!told.isEmpty())
        m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &text));
    // The click comes back at once; the message follows when xdg-open ends.
    m_fixture->click("IDC_RUN");
    QTRY_VERIFY_WITH_TIMEOUT(noChildLeft(), kLaunchTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->dialogs().pendingAnswers(), 0, kLaunchTimeoutMs);
    QTest::qWait(100);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    if (told.isEmpty())
        return;
    QVERIFY2(text.startsWith(told), qPrintable(text));
    // The address to paste, on a line of its own.
    QVERIFY2(text.endsWith(QStringLiteral("\nhttp://127.0.0.1:8080/brewdeck/index.jsp")), qPrintable(text));
    QCOMPARE(m_browser->launches().size(), 0);
}
