#include "AddingFiles.h"
#include "app/MainFrame.h"
#include "CoreSupport.h"
#include "framework/Application.h"
#include "framework/FrameWindow.h"
#include "model/FollowedSources.h"
#include "model/WebApp.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "view/BrewdeckView.h"
#include "view/ServerOutputWnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a followed save may take to reach the application here: the
// settle time, a walk and a copy (a compile is longer on a cold JVM).
constexpr int kFollowMs = 30000;

} // namespace

// The learner's files followed as they are saved, in editors of every kind,
// with no step in the program: what was chosen or dropped is placed again
// when it changes, new files of a dropped folder are placed, sources are
// compiled again, and what goes wrong is told in the server's output
// without a question.
class TestFollowing : public viewtest::AddingFilesTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savesOfEveryKindArePlaced_data();
    void savesOfEveryKindArePlaced();
    void droppedFolderIsFollowed();
    void sourcesAreCompiledAgain();
    void deletedFromTheListIsNotPlacedAgain();
    void autoSyncOffAndSyncNow();
    void hostileReplacements();

private:
    QString appFile(const QString &relative) const { return m_fixture->appDir() + QLatin1Char('/') + relative; }
    void addJsp(const QString &path);
    void command(int id) const { QVERIFY(m_fixture->view()->parentFrame()->executeCommand(id)); }
    QString output() const;
};

void TestFollowing::init()
{
    startProgram();
}

void TestFollowing::cleanup()
{
    endProgram();
}

void TestFollowing::addJsp(const QString &path)
{
    m_fixture->dialogs().expect(testsupport::chooseFile(path));
    m_fixture->click("IDC_ADD_JSP");
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
}

QString TestFollowing::output() const
{
    auto *window = m_fixture->frame()->findChild<CServerOutputWnd *>();
    return window ? window->textView()->toPlainText() : QString();
}

void TestFollowing::savesOfEveryKindArePlaced_data()
{
    QTest::addColumn<QString>("how");
    // In place, as most editors save; through a new file renamed over the
    // old, as vim, gedit and IDEs do; truncated, then written in pieces.
    QTest::newRow("in place") << "in place";
    QTest::newRow("renamed over") << "rename";
    QTest::newRow("in several writes") << "pieces";
}

void TestFollowing::savesOfEveryKindArePlaced()
{
    QFETCH(QString, how);
    const QString page = source(QStringLiteral("course/hello.jsp"), "first");
    addJsp(page);
    QCOMPARE(testsupport::readFile(appFile(QStringLiteral("hello.jsp"))), QByteArray("first"));

    const QByteArray second(200000, 'x');
    if (how == QLatin1String("rename")) {
        const QString temporary = source(QStringLiteral("course/.hello.jsp.swp"), second);
        QVERIFY(QFile::remove(page));
        QCOMPARE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(page).constData()), 0);
    } else if (how == QLatin1String("pieces")) {
        QFile out(page);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (qsizetype at = 0; at < second.size(); at += 1000) {
            QCOMPARE(out.write(second.mid(at, 1000)), 1000);
            QVERIFY(out.flush());
        }
        out.close();
    } else {
        QVERIFY(testsupport::writeFile(page, second));
    }
    // No question, no message: the copy is replaced by its own file.
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::readFile(appFile(QStringLiteral("hello.jsp"))).size(), second.size(),
                              kFollowMs);
    QCOMPARE(testsupport::readFile(appFile(QStringLiteral("hello.jsp"))), second);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    // The replaced copy went to no place the server serves.
    QCOMPARE(QDir(m_fixture->appDir()).entryList({QStringLiteral("*hello*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("hello.jsp")});
}

void TestFollowing::droppedFolderIsFollowed()
{
    source(QStringLiteral("site/index2.jsp"), "index");
    source(QStringLiteral("site/css/site.css"), "body {}");
    QVERIFY(viewtest::dropOnForm(*m_fixture, {m_sources->filePath(QStringLiteral("site"))}));
    QCOMPARE(testsupport::readFile(appFile(QStringLiteral("css/site.css"))), QByteArray("body {}"));

    // A change deep in it goes to its place by its path, a new file and a
    // new folder are placed as a drop places them.
    source(QStringLiteral("site/css/site.css"), "body { color: red }");
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::readFile(appFile(QStringLiteral("css/site.css"))),
                              QByteArray("body { color: red }"), kFollowMs);
    QVERIFY(QDir().mkpath(m_sources->filePath(QStringLiteral("site/views/admin"))));
    source(QStringLiteral("site/views/admin/list.jsp"), "list");
    source(QStringLiteral("site/WEB-INF/web.xml"), "<web-app/>");
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::readFile(appFile(QStringLiteral("views/admin/list.jsp"))),
                              QByteArray("list"), kFollowMs);
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::readFile(appFile(QStringLiteral("WEB-INF/web.xml"))),
                              QByteArray("<web-app/>"), kFollowMs);

    // A learner's file that disappears leaves the application's copy alone.
    QVERIFY(QFile::remove(m_sources->filePath(QStringLiteral("site/index2.jsp"))));
    source(QStringLiteral("site/css/other.css"), "p {}");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(appFile(QStringLiteral("css/other.css"))), kFollowMs);
    QCOMPARE(testsupport::readFile(appFile(QStringLiteral("index2.jsp"))), QByteArray("index"));

    // The folder renamed away: nothing breaks, the copies stay.
    QVERIFY(QDir().rename(m_sources->filePath(QStringLiteral("site")), m_sources->filePath(QStringLiteral("moved"))));
    source(QStringLiteral("moved/late.jsp"), "late");
    QTest::qWait(1000);
    QVERIFY(!QFileInfo::exists(appFile(QStringLiteral("late.jsp"))));
    QVERIFY(QFileInfo::exists(appFile(QStringLiteral("css/site.css"))));
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

void TestFollowing::sourcesAreCompiledAgain()
{
    QVERIFY(provideCompiler());
    const QString servlet = source(QStringLiteral("src/shop/Hello.java"),
                                   "package shop; public class Hello { public String v() { return \"one\"; } }\n");
    QVERIFY(viewtest::dropOnForm(*m_fixture, {m_sources->filePath(QStringLiteral("src"))}));
    const QString cls = m_fixture->classesDir() + QStringLiteral("/shop/Hello.class");
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::readFile(cls).contains("one"), kFollowMs);

    source(QStringLiteral("src/shop/Hello.java"),
           "package shop; public class Hello { public String v() { return \"two\"; } }\n");
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::readFile(cls).contains("two"), kFollowMs);

    // A mistake: told in the server's output, with its line, and no
    // question; the class before it stays.
    source(QStringLiteral("src/shop/Hello.java"), "package shop;\npublic class Hello { int x = ; }\n");
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(servlet + QStringLiteral(":2:")), kFollowMs);
    QVERIFY(testsupport::readFile(cls).contains("two"));
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

void TestFollowing::deletedFromTheListIsNotPlacedAgain()
{
    const QString page = source(QStringLiteral("course/gone.jsp"), "first");
    addJsp(page);
    QVERIFY(m_fixture->activateFrame());
    QVERIFY(m_fixture->select("IDC_LIST_JSP", QStringLiteral("gone.jsp")));
    m_fixture->list("IDC_LIST_JSP")->setFocus(Qt::OtherFocusReason);
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Yes));
    QTest::keyClick(m_fixture->list("IDC_LIST_JSP"), Qt::Key_Delete);
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QVERIFY(!QFileInfo::exists(appFile(QStringLiteral("gone.jsp"))));
    QVERIFY(testsupport::writeFile(page, "second"));
    command(ID_WEB_SYNC);
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(appFile(QStringLiteral("gone.jsp"))));
    // Added again, it is followed again.
    addJsp(page);
    QVERIFY(testsupport::writeFile(page, "third"));
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::readFile(appFile(QStringLiteral("gone.jsp"))), QByteArray("third"),
                              kFollowMs);
}

void TestFollowing::autoSyncOffAndSyncNow()
{
    const QString page = source(QStringLiteral("course/later.jsp"), "first");
    addJsp(page);
    QVERIFY(m_fixture->view()->autoSync());
    command(ID_WEB_AUTO_SYNC);
    QVERIFY(!m_fixture->view()->autoSync());
    QVERIFY(testsupport::writeFile(page, "second"));
    QTest::qWait(1000);
    QCOMPARE(testsupport::readFile(appFile(QStringLiteral("later.jsp"))), QByteArray("first"));
    // "同步" (F5) places it at once.
    command(ID_WEB_SYNC);
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::readFile(appFile(QStringLiteral("later.jsp"))), QByteArray("second"),
                              kFollowMs);
    // Remembered for the next run.
    QCOMPARE(fw::Application::current()->settings()->value(QStringLiteral("Settings/AutoSync")), QVariant(false));
    command(ID_WEB_AUTO_SYNC);
    QVERIFY(m_fixture->view()->autoSync());
    QCOMPARE(fw::Application::current()->settings()->value(QStringLiteral("Settings/AutoSync")), QVariant(true));
}

void TestFollowing::hostileReplacements()
{
    // A followed file swapped for a link to a private file, then for a
    // pipe: neither is placed, nothing waits on the pipe, and it is said.
    const QString page = source(QStringLiteral("course/it's $(x).jsp"), "mine");
    addJsp(page);
    const QString secret = source(QStringLiteral("private/notes.txt"), "private notes");
    QVERIFY(QFile::remove(page));
    QVERIFY(QFile::link(secret, page));
    command(ID_WEB_SYNC);
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(QStringLiteral("链接")), kFollowMs);
    QCOMPARE(testsupport::readFile(appFile(QStringLiteral("it's $(x).jsp"))), QByteArray("mine"));
    QVERIFY(QFile::remove(page));
    QCOMPARE(::mkfifo(QFile::encodeName(page).constData(), 0600), 0);
    command(ID_WEB_SYNC);
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(QStringLiteral("it's $(x).jsp")), kFollowMs);
    QCOMPARE(testsupport::readFile(appFile(QStringLiteral("it's $(x).jsp"))), QByteArray("mine"));
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

QTEST_MAIN(TestFollowing)
#include "tst_following.moc"
