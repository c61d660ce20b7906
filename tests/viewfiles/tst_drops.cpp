#include "AddingFiles.h"
#include "FileHelpers.h"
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
                         "includes/header.html", "index.jsp", "views/list.jsp", "welcome.jsp",
                         // The tree held classes, a JAR and web.xml: the reload marker is stamped.
                         "WEB-INF/brewdeck-reload.stamp"};
    for (int i = 11; i < laid.size(); ++i)
        expected << laid.at(i).first;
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
    m_fixture->dialogs().expect([&progressShown](QDialog *d) { progressShown = qobject_cast<QProgressDialog *>(d); });
    dropOnForm({site});

    QVERIFY(progressShown);
    const QStringList copied = viewtest::treeFiles(m_fixture->appDir());
    QCOMPARE(copied.size(), 10001);
    QCOMPARE(testsupport::readFile(m_fixture->appDir() + QStringLiteral("/part7/page321.html")), QByteArray("7321"));
    QVERIFY(!m_fixture->view()->findChild<QProgressDialog *>());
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
