#include "CoreSupport.h"
#include "FileHelpers.h"
#include "model/AppReload.h"
#include "model/ServerPaths.h"
#include "model/WebApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Milliseconds since the epoch, the resolution the server compares file times in.
qint64 msOf(const timespec &t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

qint64 nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return msOf(now);
}

// The time of the file itself (not of what a link points at); -1 when missing.
qint64 mtimeMs(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return msOf(st.st_mtim);
}

} // namespace

// Which added files make the application reload, and the marker that asks the
// server for it.
class TestAppReload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readAtStart_data();
    void readAtStart();
    void stampIsAlwaysLater();
    void stampsInOneSecondDiffer();
    void notWrittenThrough_data();
    void notWrittenThrough();
    void readOnlyWebInf();

private:
    QString appPath(const QString &relative) const { return m_app->GetJspDir() + QLatin1Char('/') + relative; }

    QTemporaryDir m_install;
    std::unique_ptr<CWebApp> m_app;
};

void TestAppReload::init()
{
    QVERIFY(m_install.isValid());
    m_app = std::make_unique<CWebApp>(m_install.path());
    QDir(m_app->GetJspDir()).removeRecursively();
    QVERIFY(QDir().mkpath(m_app->GetClassesDir()));
    QVERIFY(QDir().mkpath(m_app->GetLibDir()));
}

void TestAppReload::readAtStart_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("reload");

    QTest::newRow("class in no package") << "WEB-INF/classes/Hello.class" << true;
    QTest::newRow("class in a package") << "WEB-INF/classes/shop/web/CartServlet.class" << true;
    QTest::newRow("nested class") << "WEB-INF/classes/shop/Cart$Line.class" << true;
    QTest::newRow("message bundle beside the classes") << "WEB-INF/classes/messages_zh_CN.properties" << true;
    QTest::newRow("jar in lib") << "WEB-INF/lib/beans.jar" << true;
    QTest::newRow("jar in lib, capital extension") << "WEB-INF/lib/BEANS.JAR" << true;
    QTest::newRow("jar in a folder below lib") << "WEB-INF/lib/old/beans.jar" << false;
    QTest::newRow("not a jar in lib") << "WEB-INF/lib/readme.txt" << false;
    QTest::newRow("web.xml") << "WEB-INF/web.xml" << true;
    QTest::newRow("tomcat-web.xml") << "WEB-INF/tomcat-web.xml" << true;
    QTest::newRow("web.xml of a subfolder") << "WEB-INF/old/web.xml" << false;
    QTest::newRow("tld") << "WEB-INF/functions.tld" << true;
    QTest::newRow("tld in a subfolder") << "WEB-INF/tlds/shop.TLD" << true;
    QTest::newRow("page") << "index.jsp" << false;
    QTest::newRow("page in a subfolder") << "views/list.jsp" << false;
    QTest::newRow("page below WEB-INF") << "WEB-INF/views/list.jsp" << false;
    QTest::newRow("class outside WEB-INF") << "Hello.class" << false;
    QTest::newRow("web.xml outside WEB-INF") << "web.xml" << false;
    QTest::newRow("stylesheet") << "css/site.css" << false;
    // The path is taken as the folder it names, not by its letters.
    QTest::newRow("dot-dot out of classes") << "WEB-INF/classes/../views/a.jsp" << false;
    QTest::newRow("dot-dot into lib") << "views/../WEB-INF/lib/x.jar" << true;
    QTest::newRow("classes folder itself") << "WEB-INF/classes" << false;
    QTest::newRow("folder named like classes") << "WEB-INF/classes-old/Hello.class" << false;
    QTest::newRow("folder named like lib") << "WEB-INF/library/x.jar" << false;
}

void TestAppReload::readAtStart()
{
    QFETCH(QString, target);
    QFETCH(bool, reload);
    QCOMPARE(appreload::readAtStart(*m_app, appPath(target)), reload);
    // Another application's files are not this one's, whatever their names.
    QVERIFY(!appreload::readAtStart(*m_app, m_install.path() + QStringLiteral("/other/") + target));
}

// The server reloads when the marker's time differs from the one the
// application read as it last started, which may be any earlier stamp: each
// stamp is later than every one before, also for stamps given at once, and
// also when the marker's time lies in the future.
void TestAppReload::stampIsAlwaysLater()
{
    const QString marker = appreload::markerPath(*m_app);
    QCOMPARE(marker, appPath(QStringLiteral("WEB-INF/brewdeck-reload.stamp")));
    QCOMPARE(mtimeMs(marker), qint64(-1));

    const qint64 before = nowMs();
    QVERIFY(appreload::requestReload(*m_app));
    qint64 stamp = mtimeMs(marker);
    QVERIFY2(stamp >= before && stamp <= nowMs(), qPrintable(QString::number(stamp - before)));
    QVERIFY(QFileInfo(marker).isFile());
    QCOMPARE(testsupport::readFile(marker), QByteArray("stamp 1\n"));

    for (int i = 0; i < 50; ++i) {
        const qint64 last = stamp;
        QVERIFY(appreload::requestReload(*m_app));
        stamp = mtimeMs(marker);
        QVERIFY2(stamp > last, qPrintable(QStringLiteral("%1 after %2").arg(stamp).arg(last)));
    }

    // A marker the user stamped an hour ahead (or a clock set back).
    const qint64 ahead = (nowMs() / 1000 + 3600) * 1000;
    const timespec future[2] = {{0, UTIME_OMIT}, {time_t(ahead / 1000), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(marker).constData(), future, 0), 0);
    QVERIFY(appreload::requestReload(*m_app));
    QCOMPARE(mtimeMs(marker), ahead + 1);
    QCOMPARE(testsupport::readFile(marker), QByteArray("stamp 52\n"));

    // A marker the user made by hand starts the count again.
    QVERIFY(testsupport::writeFile(marker, "touched by hand, and longer than any count the program writes\n"));
    QVERIFY(appreload::requestReload(*m_app));
    QCOMPARE(testsupport::readFile(marker), QByteArray("stamp 1\n"));
}

// On a file system that keeps whole seconds (ext3 with small inodes, FAT),
// two stamps within one second give the marker one time; what the server
// compares (identity, time, size and the bytes of a short marker) must still
// differ, or the second set would never be loaded.
void TestAppReload::stampsInOneSecondDiffer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    viewtest::WholeSecondsMount seconds(dir.filePath(QStringLiteral("seconds")));
    if (!seconds.isValid())
        QSKIP(seconds.whyNot().constData());
    CWebApp app(dir.filePath(QStringLiteral("seconds")));
    QVERIFY(QDir().mkpath(app.GetClassesDir()));
    const QString marker = appreload::markerPath(app);
    const auto serverView = [&marker] {
        struct stat st{};
        if (::lstat(QFile::encodeName(marker).constData(), &st) != 0)
            return QByteArray();
        return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' '
            + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec))
            + ' ' + QByteArray::number(qint64(st.st_size)) + ' ' + testsupport::readFile(marker);
    };
    QVERIFY(appreload::requestReload(app));
    const QByteArray first = serverView();
    struct stat st{};
    QCOMPARE(::lstat(QFile::encodeName(marker).constData(), &st), 0);
    // Whole seconds indeed: the program asked for milliseconds.
    QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(0));
    QVERIFY(appreload::requestReload(app));
    const QByteArray second = serverView();
    QVERIFY2(second != first, second.constData());
    QCOMPARE(testsupport::readFile(marker), QByteArray("stamp 2\n"));
}

void TestAppReload::notWrittenThrough_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file of the user") << "link";
    QTest::newRow("dangling link") << "dangling link";
    QTest::newRow("named pipe with no reader") << "fifo";
    QTest::newRow("named pipe with a reader") << "fifo with reader";
    QTest::newRow("folder") << "folder";
}

// Whatever stands at the marker's name that is not a plain file of ours is
// left as it is: never followed, never waited on, and the call says it failed.
void TestAppReload::notWrittenThrough()
{
    QFETCH(QString, kind);
    const QString marker = appreload::markerPath(*m_app);
    const QByteArray markerName = QFile::encodeName(marker);
    const QString target = m_install.filePath(QStringLiteral("users-file.txt"));
    int reader = -1;
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling link")) {
        QFile::remove(target);
        if (kind == QLatin1String("link"))
            QVERIFY(testsupport::writeFile(target, "the user's"));
        QVERIFY(QFile::link(target, marker));
    } else if (kind.startsWith(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(markerName.constData(), 0644), 0);
        if (kind == QLatin1String("fifo with reader")) {
            reader = ::open(markerName.constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        }
    } else {
        QVERIFY(QDir().mkpath(marker + QStringLiteral("/inside")));
    }
    const qint64 targetTime = mtimeMs(target);
    const qint64 markerTime = mtimeMs(marker);

    errno = 0;
    QVERIFY(!appreload::requestReload(*m_app));
    QVERIFY(errno != 0);
    if (reader >= 0)
        ::close(reader);

    QCOMPARE(mtimeMs(marker), markerTime);
    QCOMPARE(mtimeMs(target), targetTime);
    if (kind == QLatin1String("link")) {
        QCOMPARE(testsupport::readFile(target), QByteArray("the user's"));
        QVERIFY(QFileInfo(marker).isSymLink());
    }
    if (kind == QLatin1String("dangling link"))
        QVERIFY(!QFileInfo::exists(target));
    if (kind == QLatin1String("folder"))
        QVERIFY(QFileInfo(marker + QStringLiteral("/inside")).isDir());
}

// A WEB-INF that cannot be written: no marker, and the reason comes back.
void TestAppReload::readOnlyWebInf()
{
    const QString webInf = appPath(QStringLiteral("WEB-INF"));
    viewtest::PermissionsEnforced enforced;
    QVERIFY(enforced.isValid());
    QVERIFY(QFile::setPermissions(webInf, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    errno = 0;
    const bool made = appreload::requestReload(*m_app);
    const int error = errno;
    QVERIFY(QFile::setPermissions(webInf, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!made);
    QCOMPARE(error, EACCES);
    QVERIFY(!QFileInfo::exists(appreload::markerPath(*m_app)));

    // A marker already there in a read-only WEB-INF is still stamped: only
    // its own permissions count.
    QVERIFY(appreload::requestReload(*m_app));
    const qint64 first = mtimeMs(appreload::markerPath(*m_app));
    QVERIFY(QFile::setPermissions(webInf, QFile::ReadOwner | QFile::ExeOwner));
    const bool stamped = appreload::requestReload(*m_app);
    QVERIFY(QFile::setPermissions(webInf, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(stamped);
    QVERIFY(mtimeMs(appreload::markerPath(*m_app)) != first);
}

QTEST_GUILESS_MAIN(TestAppReload)
#include "tst_appreload.moc"
