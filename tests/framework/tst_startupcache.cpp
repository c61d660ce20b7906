// The values kept between starts (the preferred font family and the forms'
// dialog units) on a font configuration of the test's own, which the test
// changes the ways a user or a package does: each change must be seen and
// the value worked out anew, and a damaged cache file must count as nothing.
#include "framework/DialogUnits.h"
#include "platform/FontPreference.h"
#include "platform/StartupCache.h"
#include "platform/XdgDirs.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The folder of the font configuration, made before the first font is used.
QTemporaryDir *g_fonts = nullptr;

// A font file that must exist on the test machine; linking it into the test's font folders is how
// a font gets installed.
const char kSystemFont[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Makes the parent folders first and overwrites any file there; true only when all of the content
// was written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Moves the file's modification time on by a minute, as an edit would.
bool touch(const QString &path)
{
    QFile file(path);
    const QDateTime later = QFileInfo(path).lastModified().addSecs(60);
    // The file is opened because setFileTime needs an open file; a minute on means the time
    // differs even when the file was written within the same second.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(later, QFileDevice::FileModificationTime);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString configPath(const QString &name)
{
    // g_fonts is set in main before any test runs.
    return g_fonts->filePath(name);
}

// Replaces the value stored under the name in the cache file, keeping the
// key it was stored with: what the caller then gets shows where it came from.
bool plant(const QByteArray &namePrefix, const QByteArray &value)
{
    QFile file(platform::startupCachePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Each value line has three space-separated fields: the name, a hash of its key and the value
    // in base64.
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    bool planted = false;
    for (QByteArray &line : lines) {
        QList<QByteArray> fields = line.split(' ');
        // The header line splits into four fields, so it never matches; the prefix lets
        // "dialog-units/" match any units entry.
        if (fields.size() == 3 && fields.at(0).startsWith(namePrefix)) {
            line = fields.at(0) + ' ' + fields.at(1) + ' ' + value.toBase64();
            planted = true;
        }
    }
    // False when no line matched, so a test fails instead of reading back an unchanged file.
    return planted && writeFile(platform::startupCachePath(), lines.join('\n'));
}

QFont formFont()
{
    QFont font;
    // The family of the font installed from kSystemFont, at 8 points, so the measured units come
    // from a known font.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(8);
    return font;
}

} // namespace

// Every test shares the font configuration that main sets up, and each gets a cache folder of its
// own.
class TestStartupCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keyFollowsTheFontConfiguration_data();
    void keyFollowsTheFontConfiguration();
    void storedValueIsUsedUntilTheConfigurationChanges_data();
    void storedValueIsUsedUntilTheConfigurationChanges();
    void damagedCacheCountsAsNothing_data();
    void damagedCacheCountsAsNothing();
    void cacheThatCannotBeWrittenChangesNoAnswer();
    void onlyARegularFileOfThisUserIsRead_data();
    void onlyARegularFileOfThisUserIsRead();

private:
    // A fresh, empty folder per test; resetting it deletes whatever cache the test left behind.
    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestStartupCache::init()
{
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cache->isValid());
    // The folder is handed to the code under test through XDG_CACHE_HOME before anything reads the
    // cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
}

void TestStartupCache::cleanup()
{
    // Only the variable row sets it; unsetting it keeps it from changing the key in later tests.
    qunsetenv("FONTCONFIG_PATH");
    m_cache.reset();
}

void TestStartupCache::keyFollowsTheFontConfiguration_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("seen");
    // "none" matches no branch below, so the key must come out equal.
    QTest::newRow("nothing changed") << "none" << false;
    QTest::newRow("configuration file edited") << "edit" << true;
    QTest::newRow("file added to the included folder") << "confd" << true;
    QTest::newRow("font installed") << "install" << true;
    QTest::newRow("font folder made with a font") << "subfolder" << true;
    QTest::newRow("user configuration made") << "user" << true;
    QTest::newRow("user font folder made") << "userfonts" << true;
    QTest::newRow("FONTCONFIG_PATH set") << "variable" << true;
}

void TestStartupCache::keyFollowsTheFontConfiguration()
{
    QFETCH(QString, change);
    QFETCH(bool, seen);
    const QByteArray before = platform::fontCacheKey();
    // A second call with nothing changed must give the same key, or no later comparison would mean
    // anything.
    QCOMPARE(platform::fontCacheKey(), before);

    // Static across rows, since the font folders persist for the whole run: each row adds names
    // that do not exist yet.
    static int serial = 0;
    const QString unique = QString::number(++serial);
    if (change == QLatin1String("edit")) {
        QVERIFY(touch(configPath(QStringLiteral("fonts.conf"))));
    } else if (change == QLatin1String("confd")) {
        QVERIFY(writeFile(configPath(QStringLiteral("conf.d/50-added-%1.conf").arg(unique)),
                          "<?xml version=\"1.0\"?>\n<fontconfig/>\n"));
    } else if (change == QLatin1String("install")) {
        QVERIFY(QFile::link(QLatin1String(kSystemFont), configPath(QStringLiteral("fonts/added-%1.ttc").arg(unique))));
    } else if (change == QLatin1String("subfolder")) {
        QVERIFY(QDir().mkpath(configPath(QStringLiteral("fonts/sub-%1").arg(unique))));
        QVERIFY(QFile::link(QLatin1String(kSystemFont),
                            configPath(QStringLiteral("fonts/sub-%1/added.ttc").arg(unique))));
    } else if (change == QLatin1String("user")) {
        const QString user = platform::xdgConfigHome() + QStringLiteral("/fontconfig/fonts.conf");
        // The file must not exist beforehand, or writing it would be no change.
        QVERIFY(!QFileInfo::exists(user));
        QVERIFY(writeFile(user, "<?xml version=\"1.0\"?>\n<fontconfig/>\n"));
        // The result is taken before the file is removed and checked after, so a failure still
        // leaves no file behind for later rows.
        const bool changed = platform::fontCacheKey() != before;
        QFile::remove(user);
        QVERIFY(changed);
        return;
    } else if (change == QLatin1String("userfonts")) {
        const QString fonts = platform::xdgDataHome() + QStringLiteral("/fonts");
        QVERIFY(!QFileInfo::exists(fonts));
        QVERIFY(QDir().mkpath(fonts));
        const bool changed = platform::fontCacheKey() != before;
        QDir(fonts).removeRecursively();
        QVERIFY(changed);
        return;
    } else if (change == QLatin1String("variable")) {
        // Points at the same folder as FONTCONFIG_FILE, so only the variable's presence changes.
        qputenv("FONTCONFIG_PATH", QFile::encodeName(g_fonts->path()));
    }
    QCOMPARE(platform::fontCacheKey() != before, seen);
}

void TestStartupCache::storedValueIsUsedUntilTheConfigurationChanges_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("preferred family") << "family";
    QTest::newRow("dialog units") << "units";
}

void TestStartupCache::storedValueIsUsedUntilTheConfigurationChanges()
{
    QFETCH(QString, value);
    const bool family = value == QLatin1String("family");
    // Reads one of the two cached values as text; the dialog units are given as their base width.
    auto current = [&] {
        return family ? platform::preferredSansFamily(QStringLiteral("zh-cn"))
                      : QString::number(fw::DialogUnits(formFont()).baseWidth());
    };
    const QString measured = current();
    // A non-empty, non-zero answer shows it was measured; that first call is also what writes the
    // cache file.
    QVERIFY(!measured.isEmpty() && measured != QLatin1String("0"));
    QVERIFY(QFileInfo::exists(platform::startupCachePath()));

    // A planted answer comes back while nothing changed: it is read, not
    // worked out again.
    const QByteArray planted = family ? QByteArray("Planted Family") : QByteArray("97");
    QVERIFY(plant(family ? "font-family/zh-cn" : "dialog-units/", planted));
    // Getting back a value nobody measured shows it was read from the file.
    QCOMPARE(current(), QString::fromUtf8(planted));

    // Once the configuration changed, it is worked out anew and stored.
    QVERIFY(touch(configPath(QStringLiteral("fonts.conf"))));
    QCOMPARE(current(), measured);
    // The second call reads what the first stored in place of the planted value and must give the
    // measured one again.
    QCOMPARE(current(), measured);
}

void TestStartupCache::damagedCacheCountsAsNothing_data()
{
    const QByteArray key = "the key";
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
    const QByteArray header = "brewdeck startup cache 1\n";
    // A well-formed value line: the name, the 40-digit SHA-1 hex of the key and the base64 of
    // "stored".
    const QByteArray line = "name " + hash + ' ' + QByteArray("stored").toBase64() + '\n';
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("found");
    QTest::newRow("intact") << QByteArray(header + line) << true;
    // A damaged line stops neither the reading of the lines after it nor the finding of the good
    // one.
    QTest::newRow("another value after a damaged one") << QByteArray(header + "name zz\n" + line) << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("no header") << line << false;
    QTest::newRow("another layout") << QByteArray("brewdeck startup cache 2\n" + line) << false;
    QTest::newRow("value not base64") << QByteArray(header + "name " + hash + " !!**\n") << false;
    // 30 hex digits instead of 40.
    QTest::newRow("key hash cut short") << QByteArray(header + "name " + hash.left(30) + " c3RvcmVk\n") << false;
    QTest::newRow("a field too many") << QByteArray(header + "name " + hash + " c3RvcmVk extra\n") << false;
    QTest::newRow("cut in the middle of the hash") << QByteArray(header + "name " + hash.left(20)) << false;
    // The explicit length 14 keeps the embedded zero bytes, which a plain string would end at.
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\n\xff\xfe", 14) << false;
    // Forty 'a's is a well-formed hash of some other key, so the value is not found under "the
    // key".
    QTest::newRow("stored under another key") << QByteArray(header + "name " + QByteArray(40, 'a') + " c3RvcmVk\n")
                                              << false;
}

void TestStartupCache::damagedCacheCountsAsNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, found);
    // Overwrites the cache file with the row's content before it is read.
    QVERIFY(writeFile(platform::startupCachePath(), content));
    const std::optional<QByteArray> value = platform::cachedValue("name", "the key");
    QCOMPARE(value.has_value(), found);
    if (found)
        QCOMPARE(*value, QByteArray("stored"));

    // The answers stay right, and a store replaces the damage with a file
    // that reads.
    const QString family = platform::preferredSansFamily(QStringLiteral("zh-cn"));
    QCOMPARE(family, QStringLiteral("WenQuanYi Micro Hei"));
    QVERIFY(platform::storeCachedValue("other", "another key", "value"));
    QCOMPARE(platform::cachedValue("other", "another key").value_or("(none)"), QByteArray("value"));
    // A name with a space would break the three-field line, so the store is refused.
    QVERIFY(!platform::storeCachedValue("bad name", "key", "value"));
    QCOMPARE(platform::preferredSansFamily(QStringLiteral("zh-cn")), family);
}

void TestStartupCache::cacheThatCannotBeWrittenChangesNoAnswer()
{
    // A folder where the file belongs: nothing can be stored or read.
    QVERIFY(QDir().mkpath(platform::startupCachePath()));
    QVERIFY(!platform::storeCachedValue("name", "key", "value"));
    // The empty optional converts to false.
    QVERIFY(!platform::cachedValue("name", "key"));
    QCOMPARE(platform::preferredSansFamily(QStringLiteral("zh-cn")), QStringLiteral("WenQuanYi Micro Hei"));
    // Units are still measured when nothing can be cached.
    QVERIFY(fw::DialogUnits(formFont()).baseWidth() > 0);
}

void TestStartupCache::onlyARegularFileOfThisUserIsRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("link to a cache file") << "link";
    QTest::newRow("file of another user") << "owner";
}

void TestStartupCache::onlyARegularFileOfThisUserIsRead()
{
    QFETCH(QString, kind);
    const QByteArray hash = QCryptographicHash::hash("the key", QCryptographicHash::Sha1).toHex();
    // A well-formed cache, so any of the three kinds that was read would give "planted" rather
    // than nothing.
    const QByteArray content = "brewdeck startup cache 1\nname " + hash + ' ' + QByteArray("planted").toBase64() + '\n';
    const QString path = platform::startupCachePath();
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString target = m_cache->filePath(QStringLiteral("elsewhere"));

    // A pipe with a writer that comes late: a reader that opened it and waits
    // gets a cache that reads, so a wrong answer shows where a hang would.
    std::thread feeder;
    if (kind == QLatin1String("fifo")) {
        // Created with mode 0600 and no writer yet.
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        feeder = std::thread([name, content] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            // Opening for writing blocks until some reader opens the pipe.
            const int fd = ::open(name.constData(), O_WRONLY);
            if (fd >= 0) {
                static_cast<void>(::write(fd, content.constData(), size_t(content.size())));
                ::close(fd);
            }
        });
    } else if (kind == QLatin1String("link")) {
        QVERIFY(writeFile(target, content));
        QVERIFY(QFile::link(target, path));
    } else {
        // Handing a file to another user needs root.
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QVERIFY(writeFile(path, content));
        QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    }

    const std::optional<QByteArray> value = platform::cachedValue("name", "the key");
    if (feeder.joinable()) {
        // Lets a feeder still waiting for a reader finish.
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        feeder.join();
        if (fd >= 0)
            ::close(fd);
    }
    // None of the three kinds is read, whatever it holds.
    QCOMPARE(value.value_or("(none)"), QByteArray("(none)"));

    // The answers stay right, and a store puts a file of this user in its
    // place, leaving whatever a link pointed at alone.
    QCOMPARE(platform::preferredSansFamily(QStringLiteral("zh-cn")), QStringLiteral("WenQuanYi Micro Hei"));
    QVERIFY(platform::storeCachedValue("other", "another key", "value"));
    QCOMPARE(platform::cachedValue("other", "another key").value_or("(none)"), QByteArray("value"));
    struct stat info {};
    // lstat rather than stat, so a link is seen as itself and not as its target.
    QCOMPARE(::lstat(name.constData(), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    // The store replaced the link itself, so its target keeps the planted cache unchanged.
    if (kind == QLatin1String("link"))
        QCOMPARE(readFile(target), content);
}

// The font configuration must be in place before the first font is used:
// the system's, a folder it includes and a font folder of the test's own.
// The user's folders, which the test adds to, are its own too.
int main(int argc, char *argv[])
{
    QTemporaryDir fonts;
    // Both folders are declared before the application, so they outlive it and every test.
    QTemporaryDir home;
    if (!fonts.isValid() || !home.isValid())
        return 1;
    g_fonts = &fonts;
    // Set before QApplication, so the font setup and the user folders the tests check never touch
    // the real home.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // The system configuration is included only if present; then come the test's conf.d, its font
    // folder and a font cache dir of its own, so the tests can change each without touching the
    // system's.
    const QByteArray config = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                              "<fontconfig>\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                              "  <include ignore_missing=\"yes\">"
        + QFile::encodeName(fonts.filePath(QStringLiteral("conf.d"))) + "</include>\n  <dir>"
        + QFile::encodeName(fonts.filePath(QStringLiteral("fonts"))) + "</dir>\n  <cachedir>"
        + QFile::encodeName(fonts.filePath(QStringLiteral("cache"))) + "</cachedir>\n</fontconfig>\n";
    if (!writeFile(fonts.filePath(QStringLiteral("fonts.conf")), config)
        || !QDir().mkpath(fonts.filePath(QStringLiteral("conf.d")))
        || !QDir().mkpath(fonts.filePath(QStringLiteral("fonts"))))
        return 1;
    // Set before any font is used, since the font configuration is read when fonts are first
    // needed.
    qputenv("FONTCONFIG_FILE", QFile::encodeName(fonts.filePath(QStringLiteral("fonts.conf"))));

    QApplication app(argc, argv);
    TestStartupCache test;
    // main is written out instead of QTEST_MAIN because the environment must be in place before
    // QApplication is made.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupcache.moc"
