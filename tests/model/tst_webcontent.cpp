#include "CoreSupport.h"
#include "model/WebContent.h"
#include "platform/FileCopy.h"
#include "platform/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using webcontent::Plan;
using webcontent::Refusal;

Q_DECLARE_METATYPE(webcontent::Refusal)

// The placing of a set of files and dropped folders, driven as the view
// drives it, on real files and real links in a temporary folder: the walk,
// the plan, and the copy that must take the file the walk listed or none.
class TestWebContent : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void swappedAfterTheWalk_data();
    void swappedAfterTheWalk();
    void foldersOfLinksAreWalkedOnce_data();
    void foldersOfLinksAreWalkedOnce();
    void boundsStopTheWalk_data();
    void boundsStopTheWalk();
    void cancelPlansNothing();
    void oneSetOnePlace_data();
    void oneSetOnePlace();
    void configurationIsNeverServed_data();
    void configurationIsNeverServed();
    void hostileNames();
    void sourcesAreNeverPlaced_data();
    void sourcesAreNeverPlaced();

private:
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    QString write(const QString &relative, const QByteArray &bytes) const;
    QString appDir() const { return path(QStringLiteral("app")); }
    webcontent::Destination destination() const { return {appDir()}; }
    static QStringList targets(const Plan &plan, const QString &below);
    static QStringList refusedNames(const Plan &plan, const QString &below);

    std::unique_ptr<QTemporaryDir> m_dir;
};

QString TestWebContent::write(const QString &relative, const QByteArray &bytes) const
{
    const QString file = path(relative);
    if (!QDir().mkpath(QFileInfo(file).path()))
        return QString();
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QString();
    return file;
}

QStringList TestWebContent::targets(const Plan &plan, const QString &below)
{
    QStringList found;
    for (const webcontent::Placement &file : plan.files)
        found << file.target().mid(below.size() + 1);
    found.sort();
    return found;
}

QStringList TestWebContent::refusedNames(const Plan &plan, const QString &below)
{
    QStringList found;
    for (const webcontent::Refused &refused : plan.refused)
        found << refused.path.mid(below.size() + 1);
    found.sort();
    return found;
}

void TestWebContent::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(appDir()));
}

void TestWebContent::swappedAfterTheWalk_data()
{
    // What is dropped or chosen ("drop:" a folder, "pick:" a file), the file
    // of the plan that is copied, and what is done to it between the plan
    // and the copy.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("placed");
    QTest::addColumn<QString>("swap");
    QTest::addColumn<bool>("refused");

    QTest::newRow("left alone") << "drop:shared" << "shared/notes.txt"
                                << "none" << false;
    QTest::newRow("a listed file swapped for a link to ours") << "drop:shared" << "shared/notes.txt"
                                                              << "file-to-link" << true;
    QTest::newRow("a listed file swapped for another file") << "drop:shared" << "shared/notes.txt"
                                                                  << "file-to-file" << true;
    QTest::newRow("a followed link turned to ours") << "drop:shared" << "shared/alias.txt"
                                                    << "retarget" << true;
    QTest::newRow("a folder on the way swapped for a link") << "drop:shared" << "shared/sub/page.jsp"
                                                            << "folder-to-link" << true;
    QTest::newRow("a chosen link turned to ours") << "pick:shared/alias.txt" << "shared/alias.txt"
                                                  << "retarget" << true;
    QTest::newRow("a chosen file swapped for a link to ours") << "pick:shared/notes.txt" << "shared/notes.txt"
                                                              << "file-to-link" << true;
}

// Another user who owns the dropped folder swaps a file for a link to one
// only we may read while the replace question waits: the copy refuses it and
// names it, and nothing of ours reaches the application.
void TestWebContent::swappedAfterTheWalk()
{
    QFETCH(QString, given);
    QFETCH(QString, placed);
    QFETCH(QString, swap);
    QFETCH(bool, refused);

    const QByteArray secret = "db.password=hunter2";
    const QString ours = write(QStringLiteral("private/secret.txt"), secret);
    QVERIFY(!write(QStringLiteral("private/page.jsp"), secret).isEmpty());
    QVERIFY(QFile::setPermissions(ours, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(!write(QStringLiteral("shared/notes.txt"), "course notes").isEmpty());
    QVERIFY(!write(QStringLiteral("shared/inside.txt"), "inside").isEmpty());
    QVERIFY(!write(QStringLiteral("shared/sub/page.jsp"), "page").isEmpty());
    QVERIFY(QFile::link(QStringLiteral("inside.txt"), path(QStringLiteral("shared/alias.txt"))));

    const QString what = given.section(QLatin1Char(':'), 1);
    const Plan plan = webcontent::placeSet(destination(), {path(what)});
    const auto file = std::find_if(plan.files.cbegin(), plan.files.cend(), [&](const webcontent::Placement &f) {
        return f.source == path(placed);
    });
    QVERIFY2(file != plan.files.cend(), qPrintable(placed));
    QVERIFY(file->identity.check);

    const QString victim = path(placed);
    if (swap == QLatin1String("file-to-link")) {
        QVERIFY(QFile::remove(victim));
        QVERIFY(QFile::link(ours, victim));
    } else if (swap == QLatin1String("file-to-file")) {
        // Another file under the same name: same size, other content,
        // made before the old one goes so that it cannot reuse its inode.
        const QString other = write(QStringLiteral("shared/other.tmp"), QByteArray(12, 'x'));
        QVERIFY(!other.isEmpty());
        QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(victim).constData()), 0);
    } else if (swap == QLatin1String("retarget")) {
        QVERIFY(QFile::remove(victim));
        QVERIFY(QFile::link(ours, victim));
    } else if (swap == QLatin1String("folder-to-link")) {
        QVERIFY(QDir().rename(path(QStringLiteral("shared/sub")), path(QStringLiteral("shared/old-sub"))));
        QVERIFY(QFile::link(path(QStringLiteral("private")), path(QStringLiteral("shared/sub"))));
    }

    platform::CopyOptions options;
    options.targetName = file->targetName;
    options.makeFoldersBelow = appDir();
    options.expectSource = file->identity;
    const platform::CopyResult result = platform::copyFileInto(file->source, file->targetFolder, {}, options);

    if (!refused) {
        QCOMPARE(result.outcome, platform::CopyOutcome::Copied);
        QCOMPARE(QFileInfo(file->target()).size(), QFileInfo(victim).size());
        return;
    }
    QCOMPARE(result.outcome, platform::CopyOutcome::Failed);
    QCOMPARE(result.failedStep, platform::CopyStep::SourceReplaced);
    QCOMPARE(result.failedPath, victim);
    QVERIFY(!QFileInfo::exists(file->target()));
    // Not a byte of ours anywhere in the application.
    for (const platform::TreeEntry &entry : platform::walkTree(appDir(), {}).entries) {
        QFile copied(appDir() + QLatin1Char('/') + entry.relativePath);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QVERIFY(!copied.readAll().contains(secret));
    }
}

void TestWebContent::foldersOfLinksAreWalkedOnce_data()
{
    QTest::addColumn<bool>("foldersInView");
    QTest::addColumn<int>("levels");
    // Every folder at the top, each holding two links to the next: each
    // folder goes by its own path, every link is named.
    QTest::newRow("folders in view, two links each") << true << 40;
    // The folders hidden, reached through the links alone: each folder
    // once, through the first link that leads to it.
    QTest::newRow("folders reached by links alone") << false << 40;
}

// Walked path by path, 40 levels of two links each are 2^40 walks of the
// last folder; walked folder by folder they are 41 folders.
void TestWebContent::foldersOfLinksAreWalkedOnce()
{
    QFETCH(bool, foldersInView);
    QFETCH(int, levels);
    const QString store = foldersInView ? QStringLiteral("tree") : QStringLiteral("tree/.store");
    for (int i = 0; i <= levels; ++i) {
        const QString folder = QStringLiteral("%1/d%2").arg(store).arg(i);
        QVERIFY(!write(folder + QStringLiteral("/page.jsp"), QByteArray::number(i)).isEmpty());
        if (i == levels)
            continue;
        for (const char *name : {"/a", "/b"})
            QVERIFY(QFile::link(QStringLiteral("../d%1").arg(i + 1), path(folder + QLatin1String(name))));
    }
    if (!foldersInView)
        QVERIFY(QFile::link(QStringLiteral(".store/d0"), path(QStringLiteral("tree/d0"))));

    const Plan plan = webcontent::placeSet(destination(), {path(QStringLiteral("tree"))});

    QCOMPARE(plan.files.size(), levels + 1);
    for (const webcontent::Refused &refused : plan.refused)
        QCOMPARE(refused.refusal, Refusal::Repeated);
    if (foldersInView) {
        QStringList expected;
        QStringList repeated;
        for (int i = 0; i <= levels; ++i) {
            expected << QStringLiteral("d%1/page.jsp").arg(i);
            if (i < levels)
                repeated << QStringLiteral("d%1/a").arg(i) << QStringLiteral("d%1/b").arg(i);
        }
        expected.sort();
        repeated.sort();
        QCOMPARE(targets(plan, appDir()), expected);
        QCOMPARE(refusedNames(plan, path(QStringLiteral("tree"))), repeated);
        return;
    }
    // Which of the two links of a level leads on depends on the order of
    // the folder's entries; one of them does, the other is named.
    QCOMPARE(plan.refused.size(), levels);
    QList<int> depths;
    for (const QString &target : targets(plan, appDir())) {
        static const QRegularExpression shape(QStringLiteral("^d0(/[ab])*/page\\.jsp$"));
        QVERIFY2(shape.match(target).hasMatch(), qPrintable(target));
        depths << int(target.count(QLatin1Char('/'))) - 1;
    }
    std::sort(depths.begin(), depths.end());
    for (int i = 0; i <= levels; ++i)
        QCOMPARE(depths.at(i), i);
}

void TestWebContent::boundsStopTheWalk_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("files");
    QTest::addColumn<Refusal>("refusal"); // BadClass: none

    QTest::newRow("empty folders over the bound") << 12 << 0 << Refusal::TooManyFolders;
    QTest::newRow("files over the bound") << 0 << 12 << Refusal::TooMany;
    QTest::newRow("both at the bound") << 10 << 10 << Refusal::BadClass;
}

// A folder over either bound is refused whole, saying which bound: nothing
// of it is placed.
void TestWebContent::boundsStopTheWalk()
{
    QFETCH(int, folders);
    QFETCH(int, files);
    QFETCH(Refusal, refusal);
    for (int i = 0; i < folders; ++i)
        QVERIFY(QDir().mkpath(path(QStringLiteral("many/empty%1/").arg(i))));
    for (int i = 0; i < files; ++i)
        QVERIFY(!write(QStringLiteral("many/f%1.html").arg(i), "f").isEmpty());
    QVERIFY(QDir().mkpath(path(QStringLiteral("many"))));

    webcontent::SetControl control;
    control.maxFiles = 10;
    control.maxFolders = 10;
    const Plan plan = webcontent::placeSet(destination(), {path(QStringLiteral("many"))}, control);

    QVERIFY(!plan.cancelled);
    if (refusal == Refusal::BadClass) {
        QCOMPARE(plan.refused.size(), 0);
        QCOMPARE(plan.files.size(), files);
        return;
    }
    QCOMPARE(plan.files.size(), 0);
    QCOMPARE(plan.refused.size(), 1);
    QCOMPARE(plan.refused.constFirst().path, path(QStringLiteral("many")));
    QCOMPARE(plan.refused.constFirst().refusal, refusal);
}

// The walk tells how far it is and stops when told to: nothing is planned.
void TestWebContent::cancelPlansNothing()
{
    for (int i = 0; i < 2000; ++i)
        QVERIFY(!write(QStringLiteral("big/part%1/page%2.html").arg(i % 20).arg(i), "p").isEmpty());
    QVERIFY(!write(QStringLiteral("page.jsp"), "chosen").isEmpty());
    qsizetype seen = 0;
    int calls = 0;
    webcontent::SetControl control;
    control.progress = [&](qsizetype found) {
        seen = found;
        return ++calls < 3;
    };
    const Plan plan = webcontent::placeSet(destination(), {path(QStringLiteral("page.jsp")), path(QStringLiteral("big"))},
                                           control);
    QVERIFY(plan.cancelled);
    QCOMPARE(calls, 3);
    QVERIFY(seen > 0 && seen < 2000);
    QVERIFY(plan.files.isEmpty());
    QVERIFY(plan.refused.isEmpty());
}

void TestWebContent::oneSetOnePlace_data()
{
    // Files to make, what is given (in that order), the places planned and
    // the sources refused as SameTarget with the place they wanted.
    // A file "path=name" is a class file that declares that name; any other
    // holds its own path.
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QStringList>("refused");

    QTest::newRow("two folders with index.jsp")
        << QStringList{"one/index.jsp", "one/a.jsp", "two/index.jsp", "two/b.jsp"} << QStringList{"one", "two"}
        << QStringList{"a.jsp", "b.jsp", "index.jsp"} << QStringList{"two/index.jsp=index.jsp"};
    QTest::newRow("a folder and a chosen file")
        << QStringList{"lesson/index.jsp", "mine/index.jsp"} << QStringList{"lesson", "mine/index.jsp"}
        << QStringList{"index.jsp"} << QStringList{"lesson/index.jsp=index.jsp"};
    QTest::newRow("a chosen web.xml and one in a folder")
        << QStringList{"lesson/WEB-INF/web.xml", "mine/web.xml"} << QStringList{"mine/web.xml", "lesson"}
        << QStringList{"WEB-INF/web.xml"} << QStringList{"lesson/WEB-INF/web.xml=WEB-INF/web.xml"};
    QTest::newRow("a dropped META-INF and another folder's")
        << QStringList{"META-INF/context.xml", "site/META-INF/context.xml"} << QStringList{"META-INF", "site"}
        << QStringList{"META-INF/context.xml"} << QStringList{"site/META-INF/context.xml=META-INF/context.xml"};
    QTest::newRow("three folders, one page each place")
        << QStringList{"a/x/p.jsp", "b/x/p.jsp", "c/x/p.jsp", "c/y.jsp"} << QStringList{"a", "b", "c"}
        << QStringList{"x/p.jsp", "y.jsp"} << QStringList{"b/x/p.jsp=x/p.jsp", "c/x/p.jsp=x/p.jsp"};
    QTest::newRow("two folders and a chosen file for index.jsp")
        << QStringList{"one/index.jsp", "two/index.jsp", "two/b.jsp", "mine/index.jsp"}
        << QStringList{"one", "two", "mine/index.jsp"} << QStringList{"b.jsp", "index.jsp"}
        << QStringList{"one/index.jsp=index.jsp", "two/index.jsp=index.jsp"};
    // A class goes by its path in a folder, by its package from a build
    // folder and by the name it declares when chosen: one place for all.
    QTest::newRow("one class three ways")
        << QStringList{"lesson/WEB-INF/classes/shop/Item.class", "other/build/Other.class=shop/Item",
                       "mine/Item.class=shop/Item"}
        << QStringList{"lesson", "other", "mine/Item.class"} << QStringList{"WEB-INF/classes/shop/Item.class"}
        << QStringList{"lesson/WEB-INF/classes/shop/Item.class=WEB-INF/classes/shop/Item.class",
                       "other/build/Other.class=WEB-INF/classes/shop/Item.class"};
    QTest::newRow("one file given twice goes once")
        << QStringList{"mine/index.jsp"} << QStringList{"mine/index.jsp", "mine/index.jsp"}
        << QStringList{"index.jsp"} << QStringList{};
}

// One set never puts two files at one place: the first given keeps it, each
// later one is refused and named with the place, as within one folder.
void TestWebContent::oneSetOnePlace()
{
    QFETCH(QStringList, make);
    QFETCH(QStringList, given);
    QFETCH(QStringList, placed);
    QFETCH(QStringList, refused);
    for (const QString &file : make) {
        const QString name = file.section(QLatin1Char('='), 0, 0);
        const QByteArray declared = file.section(QLatin1Char('='), 1).toUtf8();
        QVERIFY(!write(QStringLiteral("src/") + name, declared.isEmpty() ? name.toUtf8() : testsupport::classFileBytes(declared))
                     .isEmpty());
    }
    QStringList paths;
    for (const QString &item : given)
        paths << path(QStringLiteral("src/") + item);

    const Plan plan = webcontent::placeSet(destination(), paths);

    QCOMPARE(targets(plan, appDir()), placed);
    QStringList told;
    for (const webcontent::Refused &r : plan.refused) {
        QCOMPARE(r.refusal, Refusal::SameTarget);
        told << r.path.mid(path(QStringLiteral("src")).size() + 1) + QLatin1Char('=') + r.detail.mid(appDir().size() + 1);
        // The place went to another file, the first given.
        for (const webcontent::Placement &file : plan.files)
            QVERIFY(file.source != r.path);
    }
    told.sort();
    QCOMPARE(told, refused);
}

void TestWebContent::configurationIsNeverServed_data()
{
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("placed");

    QTest::newRow("a chosen context.xml") << QStringList{"course/META-INF/context.xml"}
                                          << "course/META-INF/context.xml" << QStringList{"META-INF/context.xml"};
    QTest::newRow("a chosen MANIFEST.MF") << QStringList{"course/META-INF/MANIFEST.MF"}
                                          << "course/META-INF/MANIFEST.MF" << QStringList{"META-INF/MANIFEST.MF"};
    QTest::newRow("a chosen context.xml of another case")
        << QStringList{"course/Context.xml"} << "course/Context.xml" << QStringList{"META-INF/Context.xml"};
    QTest::newRow("a dropped META-INF folder")
        << QStringList{"course/META-INF/context.xml", "course/META-INF/MANIFEST.MF"} << "course/META-INF"
        << QStringList{"META-INF/MANIFEST.MF", "META-INF/context.xml"};
    QTest::newRow("a dropped WEB-INF folder")
        << QStringList{"course/WEB-INF/web.xml", "course/WEB-INF/views/a.jsp"} << "course/WEB-INF"
        << QStringList{"WEB-INF/web.xml", "views/a.jsp"};
    QTest::newRow("a dropped application keeps its layout")
        << QStringList{"course/META-INF/context.xml", "course/WEB-INF/web.xml", "course/index.jsp"} << "course"
        << QStringList{"META-INF/context.xml", "WEB-INF/web.xml", "index.jsp"};
    QTest::newRow("a context.xml deeper in a folder is web content")
        << QStringList{"course/docs/context.xml"} << "course" << QStringList{"docs/context.xml"};
}

// The database's user and password in context.xml, and the manifest, go
// where the server reads them and never serves them; so does web.xml from
// the top of a dropped folder.
void TestWebContent::configurationIsNeverServed()
{
    QFETCH(QStringList, make);
    QFETCH(QString, given);
    QFETCH(QStringList, placed);
    for (const QString &file : make)
        QVERIFY(!write(file, "<Context><Resource password=\"secret\"/></Context>").isEmpty());

    const Plan plan = webcontent::placeSet(destination(), {path(given)});

    QCOMPARE(plan.refused.size(), 0);
    QCOMPARE(targets(plan, appDir()), placed);
    for (const char *name : {"context.xml", "Context.xml", "MANIFEST.MF", "web.xml"})
        QVERIFY2(!placed.contains(QLatin1String(name)), name);


}

void TestWebContent::sourcesAreNeverPlaced_data()
{
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QStringList>("sources");

    QTest::newRow("chosen sources")
        << QStringList{"course/GreetServlet.java", "course/index.jsp"}
        << QStringList{"course/GreetServlet.java", "course/index.jsp"} << QStringList{"index.jsp"}
        << QStringList{"course/GreetServlet.java"};
    QTest::newRow("sources in a dropped web folder")
        << QStringList{"course/index.jsp", "course/WEB-INF/src/shop/Item.java", "course/beans/Cart.java"}
        << QStringList{"course"} << QStringList{"index.jsp"}
        << QStringList{"course/WEB-INF/src/shop/Item.java", "course/beans/Cart.java"};
    QTest::newRow("an Eclipse project")
        << QStringList{"ch5/WebContent/index.jsp", "ch5/WebContent/WEB-INF/web.xml", "ch5/src/shop/Item.java",
                       "ch5/src/db.properties", "ch5/build/classes/shop/Item.class", "ch5/.project"}
        << QStringList{"ch5"} << QStringList{"WEB-INF/classes/db.properties", "WEB-INF/web.xml", "index.jsp"}
        << QStringList{"ch5/src/shop/Item.java"};
    QTest::newRow("a Maven project")
        << QStringList{"shop/src/main/webapp/index.jsp", "shop/src/main/java/shop/Item.java",
                       "shop/src/main/resources/messages.properties", "shop/src/test/java/shop/ItemTest.java",
                       "shop/pom.xml"}
        << QStringList{"shop"} << QStringList{"WEB-INF/classes/messages.properties", "index.jsp"}
        << QStringList{"shop/src/main/java/shop/Item.java"};
    QTest::newRow("a MyEclipse project")
        << QStringList{"ch3/WebRoot/login.jsp", "ch3/src/LoginServlet.java"} << QStringList{"ch3"}
        << QStringList{"login.jsp"} << QStringList{"ch3/src/LoginServlet.java"};
    QTest::newRow("a dropped source folder")
        << QStringList{"proj/src/dao/UserDao.java", "proj/src/jdbc.properties"} << QStringList{"proj/src"}
        << QStringList{"WEB-INF/classes/jdbc.properties"} << QStringList{"proj/src/dao/UserDao.java"};
    QTest::newRow("a folder named src that is web content")
        << QStringList{"site/src/WEB-INF/web.xml", "site/src/a.jsp", "site/src/A.java"} << QStringList{"site/src"}
        << QStringList{"WEB-INF/web.xml", "a.jsp"} << QStringList{"site/src/A.java"};
    QTest::newRow("a source chosen and dropped is compiled once")
        << QStringList{"course/A.java"} << QStringList{"course/A.java", "course"} << QStringList{}
        << QStringList{"course/A.java"};
    QTest::newRow("names that only look like sources")
        << QStringList{"course/A.JAVA", "course/notes.java.txt"} << QStringList{"course"}
        << QStringList{"A.JAVA", "notes.java.txt"} << QStringList{};
}

// A source goes to the compiler, never where the server would serve it as
// text; a project's web folder is the application's content, its sources'
// resources go below classes, and the rest of it stays out.
void TestWebContent::sourcesAreNeverPlaced()
{
    QFETCH(QStringList, make);
    QFETCH(QStringList, given);
    QFETCH(QStringList, placed);
    QFETCH(QStringList, sources);
    for (const QString &file : make) {
        const QByteArray bytes = file.endsWith(QLatin1String(".class")) ? QByteArray() : file.toUtf8();
        QVERIFY(!write(file, bytes).isEmpty());
    }
    QStringList paths;
    for (const QString &relative : given)
        paths << path(relative);

    const Plan plan = webcontent::placeSet(destination(), paths);

    QCOMPARE(plan.refused.size(), 0);
    QCOMPARE(targets(plan, appDir()), placed);
    QStringList found;
    for (const webcontent::SourceFile &source : plan.sources) {
        found << source.path.mid(m_dir->path().size() + 1);
        QVERIFY(source.identity.check);
    }
    found.sort();
    sources.sort();
    QCOMPARE(found, sources);
}

// Names that would run or split in a shell, names that are not UTF-8, the
// longest a name may be and a named pipe: the walk never hangs on the pipe,
// refuses it and the bad name, and every other file is planned and copied
// as the very file that was walked.
void TestWebContent::hostileNames()
{
    const QStringList names = {
        QStringLiteral("it's \"q\" $(touch pwned); `x`.jsp"),
        QStringLiteral("two\nlines.html"),
        QStringLiteral("-rf --no-preserve-root.jsp"),
        QString(251, QLatin1Char('n')) + QStringLiteral(".jsp"),
    };
    for (const QString &name : names)
        QVERIFY(!write(QStringLiteral("drop/") + name, name.toUtf8()).isEmpty());
    QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("drop/pipe.jsp"))).constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("pipe.jsp"), path(QStringLiteral("drop/to-pipe.jsp"))));
    const QByteArray notUtf8 = QFile::encodeName(path(QStringLiteral("drop"))) + "/bad\xe9.jsp";
    const int fd = ::open(notUtf8.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);

    const Plan plan = webcontent::placeSet(destination(), {path(QStringLiteral("drop"))});

    QStringList expected = names;
    expected.sort();
    QCOMPARE(targets(plan, appDir()), expected);
    QCOMPARE(refusedNames(plan, path(QStringLiteral("drop"))),
             (QStringList{"bad\\xE9.jsp", "pipe.jsp", "to-pipe.jsp"}));
    for (const webcontent::Placement &file : plan.files) {
        platform::CopyOptions options;
        options.targetName = file.targetName;
        options.makeFoldersBelow = appDir();
        options.expectSource = file.identity;
        QVERIFY(platform::copyFileInto(file.source, file.targetFolder, {}, options).succeeded());
        QFile copied(file.target());
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), file.targetName.toUtf8());
    }
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
    // QDir cannot remove what it cannot name.
    QCOMPARE(::unlink(notUtf8.constData()), 0);
}

QTEST_GUILESS_MAIN(TestWebContent)
#include "tst_webcontent.moc"
