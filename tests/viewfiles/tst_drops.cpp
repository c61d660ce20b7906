#include "AddingFiles.h"
#include "FileHelpers.h"
#include "model/AppReload.h"
#include "model/BrewdeckDoc.h"
#include "ProgramFixture.h"
#include "view/BrewdeckView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

// Files and folders dropped on the form: a file goes where the server looks
// for its kind, a folder's tree is merged into the application by its
// relative paths, and whatever could lead outside it or cannot be copied is
// refused and named.
class TestDrops : public viewtest::AddingFilesTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void folderMergesByRelativePaths();
    void foldersThatCannotBeMerged_data();
    void foldersThatCannotBeMerged();
    void tenThousandFiles();
    void oneSetOnePlace_data();
    void oneSetOnePlace();
    void foldersOfLinksAreWalkedOnce();
    void walkLeavesTheWindowResponsive();
    void readOnlyApplicationLosesNothing();
    void filesAndDocumentInOneDrop();
    void linksInTheApplicationLeadNowhereElse();

private:
    void dropOnForm(const QStringList &paths) { QVERIFY(viewtest::dropOnForm(*m_fixture, paths)); }
};

void TestDrops::init()
{
    startProgram();
}

void TestDrops::cleanup()
{
    endProgram();
}

void TestDrops::folderMergesByRelativePaths()
{
    const QString lesson = m_sources->filePath(QStringLiteral("lesson"));
    const QList<QPair<QString, QByteArray>> laid = {
        {"welcome.jsp", "<%@ include file=\"includes/header.html\" %>"},
        {"includes/header.html", "<h1>header</h1>"},
        {"css/site.css", "body {}"},
        {"views/list.jsp", "<p>list</p>"},
        {"WEB-INF/web.xml", "<web-app/>"},
        {"WEB-INF/views/x.jsp", "<p>x</p>"},
        {"WEB-INF/functions.tld", "<taglib/>"},
        {"WEB-INF/lib/util.jar", "PK jar"},
        // Already where the server reads it: kept as it is, not read.
        {"WEB-INF/classes/shop/Item.class", "kept by its path"},
        // A loose class from a build folder goes by its package.
        {"build/beans/Bean.class", testsupport::classFileBytes("beans/Bean")},
        {".git/config", "hidden"},
        // Names that would run or split in a shell, and the longest a name may be.
        {"it's \"q\" $(touch pwned); `x`.jsp", "quoted"},
        {"two\nlines.html", "newline"},
        {QString(251, QLatin1Char('n')) + QStringLiteral(".jsp"), "long"},
    };
    for (const auto &file : laid)
        QVERIFY(!source(QStringLiteral("lesson/") + file.first, file.second).isEmpty());
    // A link inside the folder is followed; these are not.
    QVERIFY(QFile::link(QStringLiteral("css/site.css"), lesson + QStringLiteral("/alias.css")));
    QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), lesson + QStringLiteral("/outside.txt")));
    QVERIFY(QFile::link(QStringLiteral(".."), lesson + QStringLiteral("/views/up")));
    QVERIFY(QFile::link(QStringLiteral("."), lesson + QStringLiteral("/views/loop")));
    QVERIFY(QFile::link(QStringLiteral("nowhere"), lesson + QStringLiteral("/dangling.jsp")));
    QCOMPARE(::mkfifo(QFile::encodeName(lesson + QStringLiteral("/pipe.jsp")).constData(), 0600), 0);
    const QByteArray notUtf8 = QFile::encodeName(lesson) + "/bad\xe9.jsp";
    const int fd = ::open(notUtf8.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);

    QString message;
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    dropOnForm({lesson});

    const QString app = m_fixture->appDir() + QLatin1Char('/');
    for (int i = 0; i < 9; ++i)
        QCOMPARE(testsupport::readFile(app + laid.at(i).first), laid.at(i).second);
    QCOMPARE(testsupport::readFile(app + QStringLiteral("WEB-INF/classes/beans/Bean.class")),
             testsupport::classFileBytes("beans/Bean"));
    QCOMPARE(testsupport::readFile(app + QStringLiteral("alias.css")), QByteArray("body {}"));
    QVERIFY(!QFileInfo(app + QStringLiteral("alias.css")).isSymLink());
    for (int i = 11; i < laid.size(); ++i)
        QCOMPARE(testsupport::readFile(app + laid.at(i).first), laid.at(i).second);
    QStringList expected{"WEB-INF/classes/beans/Bean.class", "WEB-INF/classes/shop/Item.class", "WEB-INF/functions.tld",
                         "WEB-INF/lib/util.jar", "WEB-INF/views/x.jsp", "WEB-INF/web.xml", "alias.css", "css/site.css",
                         "includes/header.html", "index.jsp", "views/list.jsp", "welcome.jsp"};
    for (int i = 11; i < laid.size(); ++i)
        expected << laid.at(i).first;
    // The set held files the server reads at start: it is asked to reload.
    expected << QStringLiteral("WEB-INF/") + QLatin1String(appreload::kMarkerName);
    expected.sort();
    QCOMPARE(viewtest::treeFiles(m_fixture->appDir()), expected);
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")) && !QFileInfo::exists(app + QStringLiteral("pwned")));
    // Nothing was written beside the application.
    QCOMPARE(viewtest::folderEntries(m_fixture->tomcatHome() + QStringLiteral("/webapps")), QStringList{"brewdeck"});

    // One message naming each refused entry.
    QVERIFY2(message.contains(QStringLiteral("有 6 个文件没有添加")), qPrintable(message));
    for (const QString &refused : {QStringLiteral("outside.txt"), QStringLiteral("views/up"), QStringLiteral("views/loop"),
                                   QStringLiteral("dangling.jsp"), QStringLiteral("pipe.jsp"), QStringLiteral("bad\\xE9.jsp")})
        QVERIFY2(message.contains(lesson + QLatin1Char('/') + refused), qPrintable(refused + QLatin1Char('\n') + message));
    QVERIFY2(message.contains(QStringLiteral("循环")) && message.contains(QStringLiteral("UTF-8")), qPrintable(message));

    const QStringList pages = m_fixture->items("IDC_LIST_JSP");
    for (const QString &page : {QStringLiteral("index.jsp"), QStringLiteral("views/list.jsp"), QStringLiteral("welcome.jsp"),
                                laid.at(11).first, laid.at(13).first})
        QVERIFY2(pages.contains(page), qPrintable(page));
    QCOMPARE(pages.size(), 5);
    QCOMPARE(m_fixture->items("IDC_LIST_CLASS"), (QStringList{"beans/Bean.class", "shop/Item.class"}));
    QCOMPARE(m_fixture->items("IDC_LIST_JAR"), QStringList{"util.jar"});
}

void TestDrops::foldersThatCannotBeMerged_data()
{
    QTest::addColumn<QString>("folder"); // "@install" and "@app" stand for the fixture's folders
    QTest::addColumn<QString>("why");
    QTest::newRow("the root folder") << "/"
                                     << "包含网络应用程序本身";
    QTest::newRow("the install folder") << "@install"
                                        << "包含网络应用程序本身";
    QTest::newRow("the application folder") << "@app"
                                            << "包含网络应用程序本身";
    QTest::newRow("a folder inside the application") << "@app/WEB-INF"
                                                     << "就在网络应用程序之中";
    QTest::newRow("more files than an application has") << "many"
                                                        << "文件超过 50,000 个";
    QTest::newRow("an unreadable folder") << "locked"
                                          << "无法读取这个文件夹";
    QTest::newRow("more folders than an application has") << "folders"
                                                          << "子文件夹超过 20,000 个";
}

// Each gets one clear message, and nothing is copied at all.
void TestDrops::foldersThatCannotBeMerged()
{
    QFETCH(QString, folder);
    QFETCH(QString, why);
    folder.replace(QStringLiteral("@install"), m_fixture->installDir());
    folder.replace(QStringLiteral("@app"), m_fixture->appDir());
    viewtest::PermissionsEnforced enforced;
    QVERIFY(enforced.isValid());
    if (folder == QLatin1String("many")) {
        folder = m_sources->filePath(folder);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray base = QFile::encodeName(folder);
        for (int i = 0; i <= 50000; ++i) {
            const int fd = ::open((base + "/f" + QByteArray::number(i) + ".html").constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }
    if (folder == QLatin1String("folders")) {
        // Empty, every one of them: they count all the same.
        folder = m_sources->filePath(folder);
        const QByteArray base = QFile::encodeName(folder);
        QCOMPARE(::mkdir(base.constData(), 0755), 0);
        for (int i = 0; i <= 20000; ++i)
            QCOMPARE(::mkdir((base + "/d" + QByteArray::number(i)).constData(), 0755), 0);
        QVERIFY(!source(QStringLiteral("folders/d7/page.jsp"), "page").isEmpty());
    }
    // Locked only for the drop, and only the test's own folder.
    std::optional<QFileDevice::Permissions> unlock;
    if (folder == QLatin1String("locked")) {
        folder = m_sources->filePath(folder);
        QVERIFY(!source(QStringLiteral("locked/page.jsp"), "page").isEmpty());
        unlock = QFile::permissions(folder);
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions()));
    }
    const QStringList before = viewtest::treeFiles(m_fixture->installDir());

    QString message;
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    dropOnForm({folder});
    if (unlock)
        QFile::setPermissions(folder, *unlock);

    QVERIFY2(message.contains(folder) && message.contains(why), qPrintable(message));
    QCOMPARE(viewtest::treeFiles(m_fixture->installDir()), before);
}

// A tree the size of a large course's material is copied whole, with one
// progress for the set.
void TestDrops::tenThousandFiles()
{
    const QString site = m_sources->filePath(QStringLiteral("site"));
    for (int folder = 0; folder < 10; ++folder) {
        const QString dir = site + QStringLiteral("/part%1").arg(folder);
        QVERIFY(QDir().mkpath(dir));
        for (int i = 0; i < 1000; ++i) {
            QFile file(dir + QStringLiteral("/page%1.html").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(folder * 1000 + i));
        }
    }
    bool progressShown = false;
    m_fixture->dialogs().expectProgress([&progressShown](QDialog *d) { progressShown = qobject_cast<QProgressDialog *>(d); });
    dropOnForm({site});

    QVERIFY(progressShown);
    const QStringList copied = viewtest::treeFiles(m_fixture->appDir());
    QCOMPARE(copied.size(), 10001);
    QCOMPARE(testsupport::readFile(m_fixture->appDir() + QStringLiteral("/part7/page321.html")), QByteArray("7321"));
    QVERIFY(!m_fixture->view()->findChild<QProgressDialog *>());
}

void TestDrops::oneSetOnePlace_data()
{
    // Files to make below the sources, what is dropped in that order, and
    // the file whose content must end at the place; the other is named.
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("refused");
    // Whether the place holds a file already, which the set replaces ("是").
    QTest::addColumn<bool>("replaces");

    QTest::newRow("two folders with welcome.jsp")
        << QStringList{"one/welcome.jsp", "one/a.jsp", "two/welcome.jsp", "two/b.jsp"} << QStringList{"one", "two"}
        << "welcome.jsp" << "one/welcome.jsp" << "two/welcome.jsp" << false;
    QTest::newRow("a folder and a file for one place")
        << QStringList{"lesson/css/site.css", "lesson/page.jsp", "mine/page.jsp"}
        << QStringList{"lesson", "mine/page.jsp"} << "page.jsp" << "mine/page.jsp" << "lesson/page.jsp" << false;
    QTest::newRow("two folders with WEB-INF/web.xml")
        << QStringList{"one/WEB-INF/web.xml", "two/WEB-INF/web.xml", "two/b.jsp"} << QStringList{"one", "two"}
        << "WEB-INF/web.xml" << "one/WEB-INF/web.xml" << "two/WEB-INF/web.xml" << false;
    QTest::newRow("two folders with the application's index.jsp")
        << QStringList{"one/index.jsp", "one/a.jsp", "two/index.jsp", "two/b.jsp"} << QStringList{"one", "two"}
        << "index.jsp" << "one/index.jsp" << "two/index.jsp" << true;
    QTest::newRow("a folder and a class for one place")
        << QStringList{"lesson/WEB-INF/classes/shop/Item.class", "lesson/page.jsp", "mine/Item.class"}
        << QStringList{"lesson", "mine/Item.class"} << "WEB-INF/classes/shop/Item.class" << "mine/Item.class"
        << "lesson/WEB-INF/classes/shop/Item.class" << false;
}

// One drop is one set: two of its files for one place are never both
// copied (the later silently over the former); the later is refused and
// named, and the rest of the set is added.
void TestDrops::oneSetOnePlace()
{
    QFETCH(QStringList, make);
    QFETCH(QStringList, dropped);
    QFETCH(QString, place);
    QFETCH(QString, kept);
    QFETCH(QString, refused);
    QFETCH(bool, replaces);
    // Each file holds its own name; a chosen class also declares shop.Item.
    auto content = [](const QString &file) {
        return file.startsWith(QLatin1String("mine/")) && file.endsWith(QLatin1String(".class"))
                   ? testsupport::classFileBytes("shop/Item")
                   : file.toUtf8();
    };
    for (const QString &file : make)
        QVERIFY(!source(file, content(file)).isEmpty());
    QStringList paths;
    for (const QString &item : dropped)
        paths << m_sources->filePath(item);

    QString question;
    if (replaces)
        m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Yes, &question));
    QString message;
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    dropOnForm(paths);

    QCOMPARE(testsupport::readFile(m_fixture->appDir() + QLatin1Char('/') + place), content(kept));
    // The question, when there is one, is about the file kept, once.
    QCOMPARE(question.count(place.section(QLatin1Char('/'), -1)), replaces ? 1 : 0);
    QVERIFY2(message.contains(m_sources->filePath(refused)) && message.contains(QStringLiteral("另一个文件也要复制到")),
             qPrintable(message));
    QVERIFY2(message.contains(m_fixture->appDir() + QLatin1Char('/') + place), qPrintable(message));
    for (const QString &file : make) {
        if (file == kept || file == refused)
            continue;
        const QString relative = file.section(QLatin1Char('/'), 1);
        QCOMPARE(testsupport::readFile(m_fixture->appDir() + QLatin1Char('/') + relative), content(file));
    }
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

// Folders each holding two links to the next: walked path by path, 30
// levels are 2^30 walks of the last folder on the window's thread. Walked
// folder by folder, the drop is added at once and each link is named.
void TestDrops::foldersOfLinksAreWalkedOnce()
{
    constexpr int kLevels = 30;
    for (int i = 0; i <= kLevels; ++i) {
        const QString folder = QStringLiteral("links/d%1").arg(i);
        QVERIFY(!source(folder + QStringLiteral("/p%1.html").arg(i), QByteArray::number(i)).isEmpty());
        if (i < kLevels) {
            for (const char *name : {"/a", "/b"})
                QVERIFY(QFile::link(QStringLiteral("../d%1").arg(i + 1), m_sources->filePath(folder + QLatin1String(name))));
        }
    }

    QString message;
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    dropOnForm({m_sources->filePath(QStringLiteral("links"))});

    QStringList expected{"index.jsp"};
    for (int i = 0; i <= kLevels; ++i)
        expected << QStringLiteral("d%1/p%1.html").arg(i);
    expected.sort();
    QCOMPARE(viewtest::treeFiles(m_fixture->appDir()), expected);
    QVERIFY2(message.contains(QStringLiteral("有 %1 个文件没有添加").arg(2 * kLevels))
                 && message.contains(QStringLiteral("已经按另一个路径复制")),
             qPrintable(message));
}

// A large tree is walked off the window's thread: the window's events go on
// while it runs (timers, painting), and the drop is added when it is done.
void TestDrops::walkLeavesTheWindowResponsive()
{
    const QString site = m_sources->filePath(QStringLiteral("site"));
    const QByteArray base = QFile::encodeName(site);
    QCOMPARE(::mkdir(base.constData(), 0755), 0);
    for (int i = 0; i < 15000; ++i)
        QCOMPARE(::mkdir((base + "/d" + QByteArray::number(i)).constData(), 0755), 0);
    QVERIFY(!source(QStringLiteral("site/d14999/page.jsp"), "page").isEmpty());

    int ticksWhileWalking = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        const auto *walk = m_fixture->view()->findChild<QThread *>(QStringLiteral("placeFiles"));
        if (walk && walk->isRunning())
            ++ticksWhileWalking;
    });
    tick.start(1);
    dropOnForm({site});
    tick.stop();

    QVERIFY(ticksWhileWalking > 0);
    QCOMPARE(testsupport::readFile(m_fixture->appDir() + QStringLiteral("/d14999/page.jsp")), QByteArray("page"));
    QVERIFY(!m_fixture->view()->findChild<QThread *>());
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

// Every file fails alike and is named once; no half-written file is left.
void TestDrops::readOnlyApplicationLosesNothing()
{
    QVERIFY(!source(QStringLiteral("lesson/new.jsp"), "new").isEmpty());
    QVERIFY(!source(QStringLiteral("lesson/css/site.css"), "body {}").isEmpty());
    QVERIFY(!source(QStringLiteral("lesson/index.jsp"), "changed index").isEmpty());
    viewtest::PermissionsEnforced enforced;
    QVERIFY(enforced.isValid());
    QVERIFY(QFile::setPermissions(m_fixture->appDir(), QFile::ReadOwner | QFile::ExeOwner));
    const QStringList before = viewtest::treeFiles(m_fixture->appDir());

    QString message;
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Yes));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    dropOnForm({m_sources->filePath(QStringLiteral("lesson"))});

    QVERIFY2(message.contains(QStringLiteral("有 3 个文件没有添加")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("权限不足")), qPrintable(message));
    QCOMPARE(viewtest::treeFiles(m_fixture->appDir()), before);
    QCOMPARE(testsupport::readFile(m_fixture->appDir() + QStringLiteral("/index.jsp")), QByteArray("index"));
    QCOMPARE(viewtest::leftovers(m_fixture->appDir()), QStringList());
}

// The page is added to the application the drop landed on, then the
// document opens.
void TestDrops::filesAndDocumentInOneDrop()
{
    const QString page = source(QStringLiteral("page.jsp"), "page");
    const QString cls = source(QStringLiteral("Renamed.class"), testsupport::classFileBytes("shop/Item"));
    const QString lesson = source(QStringLiteral("lesson.bdk"), QByteArray());
    dropOnForm({lesson, page, cls});

    QTRY_COMPARE(m_fixture->document()->pathName(), lesson);
    QCOMPARE(testsupport::readFile(m_fixture->appDir() + QStringLiteral("/page.jsp")), QByteArray("page"));
    QCOMPARE(testsupport::readFile(m_fixture->classesDir() + QStringLiteral("/shop/Item.class")),
             testsupport::classFileBytes("shop/Item"));
    QVERIFY(!QFileInfo::exists(m_fixture->appDir() + QStringLiteral("/lesson.bdk")));
}

// A folder of the application that is a link to elsewhere is not written
// through; the rest of the drop is added.
void TestDrops::linksInTheApplicationLeadNowhereElse()
{
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QVERIFY(QFile::link(elsewhere.path(), m_fixture->appDir() + QStringLiteral("/css")));
    QVERIFY(!source(QStringLiteral("lesson/css/site.css"), "body {}").isEmpty());
    QVERIFY(!source(QStringLiteral("lesson/css/print/print.css"), "@media print {}").isEmpty());
    QVERIFY(!source(QStringLiteral("lesson/page.jsp"), "page").isEmpty());

    QString message;
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    dropOnForm({m_sources->filePath(QStringLiteral("lesson"))});

    QVERIFY2(message.contains(QStringLiteral("有 2 个文件没有添加")) && message.contains(QStringLiteral("网络应用程序之外")),
             qPrintable(message));
    QCOMPARE(viewtest::treeFiles(elsewhere.path()), QStringList());
    QCOMPARE(testsupport::readFile(m_fixture->appDir() + QStringLiteral("/page.jsp")), QByteArray("page"));
}

QTEST_MAIN(TestDrops)
#include "tst_drops.moc"
