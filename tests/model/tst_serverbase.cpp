/*
 * Tests how the server base is chosen and made, on real files, links and mounts.
 * ServerPaths::ofInstall decides whether an install's home is its own base or whether the user's
 * base is used. serverbase::prepare fills the user's base from the home's templates. It gives the
 * base a fresh secret and private modes, refreshes configuration while keeping the user's webapps,
 * and refuses folders on the way that are not the user's own. init gives every test a fresh
 * sandboxed XDG home and a temporary install whose home writeHome lays out. Cases that need a bind
 * mount, a tmpfs or root skip themselves when these cannot be had.
 */
#include "CoreSupport.h"
#include "FileHelpers.h"
#include "framework/StringTable.h"
#include "model/ErrorText.h"
#include "model/ServerBase.h"
#include "model/ServerPaths.h"
#include "model/WebService.h"
#include "res/StringTableData.h"
#include "res/resource.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Big enough that a tmpfs of a few pages fills up part way through conf.
const QByteArray kBigConf = QByteArray(96 * 1024, 'x');

// A home as provisioning lays it out, reduced to what a base is made from:
// its own server.xml with its own secret, and the templates.
void writeHome(const QString &home)
{
    const QString templates = serverbase::templatesOf(home);
    QVERIFY(testsupport::writeFile(home + QStringLiteral("/conf/server.xml"),
                                   "<Server port=\"8005\" shutdown=\"" + QByteArray(64, 'a') + "\"/>\n"));
    QVERIFY(testsupport::writeFile(templates + QStringLiteral("/conf/server.xml"),
                                   "<Server port=\"8005\" shutdown=\"@SHUTDOWN_SECRET@\"/>\n"));
    QVERIFY(testsupport::writeFile(templates + QStringLiteral("/conf/context.xml"), "<Context/>\n"));
    // web.xml carries kBigConf, so with the 32k tmpfs in unwritableDataFolder the space runs out
    // while conf is being copied.
    QVERIFY(testsupport::writeFile(templates + QStringLiteral("/conf/web.xml"), "<web-app/>\n" + kBigConf));
    QVERIFY(testsupport::writeFile(templates + QStringLiteral("/webapps/brewdeck/index.jsp"), "<p>Hello</p>\n"));
    // These empty folders hold no files, so the base only has them if prepare copies folders as
    // well as files.
    QVERIFY(QDir().mkpath(templates + QStringLiteral("/webapps/brewdeck/WEB-INF/classes")));
    QVERIFY(QDir().mkpath(templates + QStringLiteral("/webapps/brewdeck/WEB-INF/lib")));
}

// Returns the shutdown attribute of base's conf/server.xml; if the file or attribute is missing,
// the failed match captures nothing and an empty array comes back.
QByteArray secretOf(const QString &base)
{
    static const QRegularExpression pattern(QStringLiteral("shutdown=\"([^\"]*)\""));
    return pattern.match(QString::fromUtf8(testsupport::readFile(base + QStringLiteral("/conf/server.xml"))))
        .captured(1)
        .toUtf8();
}

// lstat reports a link's own mode rather than its target's. The mask keeps the permission, setuid,
// setgid and sticky bits, so a private folder gives 0700. The result is -1 when the path cannot be
// stat'ed.
int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// The user's own server base: which base a home gets, and making and
// refreshing the user's from the home's templates, on real files and mounts.
class TestServerBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void baseOfHome_data();
    void baseOfHome();
    void madeFromTemplates();
    void olderBaseRefreshed();
    void unwritableDataFolder_data();
    void unwritableDataFolder();
    void startWithoutBaseIsReported();
    void deletedBaseMadeAgain();
    void foldersNotTheUsersOwnAreRefused_data();
    void foldersNotTheUsersOwnAreRefused();

private:
    // Points the XDG data and state homes at a sandbox and restores them when destroyed, so no
    // test touches the real user's folders.
    std::unique_ptr<testsupport::SandboxedHome> m_sandbox;
    std::unique_ptr<QTemporaryDir> m_install;
    QString m_home;
};

void TestServerBase::initTestCase()
{
    res::loadStringTable();
}

void TestServerBase::init()
{
    // The last one restores the environment before the next one is made.
    m_sandbox.reset();
    m_sandbox = std::make_unique<testsupport::SandboxedHome>();
    QVERIFY(m_sandbox->isValid());
    m_install = std::make_unique<QTemporaryDir>();
    // The home sits inside the install under kTomcatFolderName; baseOfHome checks that ofInstall
    // finds it there.
    m_home = m_install->filePath(QLatin1String(kTomcatFolderName));
    writeHome(m_home);
    // Guards every test: if userBase were not inside the sandbox's data home, prepare would write
    // into real folders.
    QVERIFY(serverbase::userBase().startsWith(m_sandbox->dataHome() + QLatin1Char('/')));
}

void TestServerBase::baseOfHome_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ownBase");

    // Each row names how the home is spoiled before ofInstall decides, and whether the user's base
    // must then be chosen.
    QTest::newRow("writable home is its own base") << "writable" << false;
    QTest::newRow("read-only home: the user's base") << "read-only" << true;
    QTest::newRow("home without write permission: the user's base") << "no permission" << true;
    QTest::newRow("missing home is its own base") << "missing" << false;
}

void TestServerBase::baseOfHome()
{
    QFETCH(QString, kind);
    QFETCH(bool, ownBase);

    // Both live until the test ends, so the read-only or unwritable state holds while ofInstall
    // decides; their destructors undo it.
    std::unique_ptr<viewtest::BindMount> mount;
    std::unique_ptr<viewtest::PermissionsEnforced> enforced;
    if (kind == QLatin1String("read-only")) {
        // Root ignores permission bits; a read-only mount holds for everyone.
        mount = std::make_unique<viewtest::BindMount>(m_home, m_home);
        if (!mount->isValid())
            QSKIP(mount->whyNot().constData());
        QVERIFY2(mount->makeReadOnly(), mount->whyNot().constData());
    } else if (kind == QLatin1String("no permission")) {
        enforced = std::make_unique<viewtest::PermissionsEnforced>();
        QVERIFY(enforced->isValid());
        // Leaves read and search bits but no write bit for anyone, so the home counts as not
        // writable for its owner.
        QVERIFY(QFile::setPermissions(m_home, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    } else if (kind == QLatin1String("missing")) {
        QVERIFY(QDir(m_home).removeRecursively());
    }

    const ServerPaths paths = ServerPaths::ofInstall(m_install->path());
    QCOMPARE(paths.tomcatHome, m_home);
    QCOMPARE(paths.catalinaBase, ownBase ? serverbase::userBase() : m_home);
    // Gives the owner write access back so the temporary install can be removed; for the missing
    // home this fails and the result is ignored.
    QFile::setPermissions(m_home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Deciding makes nothing.
    QVERIFY(!QFileInfo::exists(m_sandbox->dataHome() + QStringLiteral("/brewdeck")));
}

void TestServerBase::madeFromTemplates()
{
    const QString base = serverbase::userBase();
    // An empty message means success; on failure prepare returns the text it would show.
    QCOMPARE(serverbase::prepare(m_home, base), QString());

    const QByteArray secret = secretOf(base);
    // The secret must be exactly 64 lowercase hex digits; on failure the secret itself is printed.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromLatin1(secret)).hasMatch(),
             secret.constData());
    QVERIFY(secret != secretOf(m_home));
    // server.xml holds the secret, so only the owner may read it; conf and the base are owner-only
    // folders.
    QCOMPARE(modeOf(base + QStringLiteral("/conf/server.xml")), 0600);
    QCOMPARE(modeOf(base + QStringLiteral("/conf")), 0700);
    QCOMPARE(modeOf(base), 0700);
    QCOMPARE(testsupport::readFile(base + QStringLiteral("/conf/web.xml")),
             testsupport::readFile(serverbase::templatesOf(m_home) + QStringLiteral("/conf/web.xml")));
    QCOMPARE(testsupport::readFile(base + QStringLiteral("/webapps/brewdeck/index.jsp")), QByteArray("<p>Hello</p>\n"));
    for (const char *folder : {"webapps/brewdeck/WEB-INF/classes", "webapps/brewdeck/WEB-INF/lib", "work", "temp"})
        QVERIFY2(QFileInfo(base + QLatin1Char('/') + QLatin1String(folder)).isDir(), folder);
    // Logs live in the state folder.
    QCOMPARE(QFileInfo(base + QStringLiteral("/logs")).symLinkTarget(), serverbase::userLogs());
    QVERIFY(serverbase::userLogs().startsWith(m_sandbox->stateHome() + QLatin1Char('/')));
    QVERIFY(QFileInfo(serverbase::userLogs()).isDir());
    // Nothing made on the way is left beside it.
    QCOMPARE(viewtest::folderEntries(QFileInfo(base).path()), QStringList{QStringLiteral("server")});

    // A second base has a secret of its own.
    QVERIFY(QDir(base).removeRecursively());
    // Making the base again after removing it must draw a new secret, not reuse the earlier one.
    QCOMPARE(serverbase::prepare(m_home, base), QString());
    QVERIFY(secretOf(base) != secret);
}

void TestServerBase::olderBaseRefreshed()
{
    const QString base = serverbase::userBase();
    QCOMPARE(serverbase::prepare(m_home, base), QString());
    const QByteArray secret = secretOf(base);

    // As an older version left it: other configuration, a file missing, a
    // setenv.sh of its own, and the user's work in the application.
    QVERIFY(testsupport::writeFile(base + QStringLiteral("/conf/web.xml"), "<web-app version=\"old\"/>\n"));
    QVERIFY(QFile::remove(base + QStringLiteral("/conf/context.xml")));
    QVERIFY(testsupport::writeFile(base + QStringLiteral("/bin/setenv.sh"), "CATALINA_OPTS=-Xmx1g\n"));
    QVERIFY(testsupport::writeFile(base + QStringLiteral("/webapps/brewdeck/index.jsp"), "<p>mine</p>\n"));
    QVERIFY(testsupport::writeFile(base + QStringLiteral("/webapps/brewdeck/lesson.jsp"), "<p>lesson</p>\n"));
    QVERIFY(testsupport::writeFile(base + QStringLiteral("/webapps/other/x.html"), "x\n"));
    // The logs link and the lib folder are removed so the refresh has to put both back.
    QVERIFY(QFile::remove(base + QStringLiteral("/logs")));
    QVERIFY(QDir(base + QStringLiteral("/webapps/brewdeck/WEB-INF/lib")).removeRecursively());
    // Taken after the user's edits and before the refresh: the refresh must leave every webapps
    // file as it is, including the user's own index.jsp.
    const QStringList userFiles = viewtest::treeFiles(base + QStringLiteral("/webapps"));
    // The templates of a newer version.
    QVERIFY(testsupport::writeFile(serverbase::templatesOf(m_home) + QStringLiteral("/conf/context.xml"),
                                   "<Context reloadable=\"false\"/>\n"));

    // This refresh must copy the newer conf files, keep the secret, drop setenv.sh, relink logs
    // and leave no leftover files in conf.
    QCOMPARE(serverbase::prepare(m_home, base), QString());
    for (const char *name : {"web.xml", "context.xml"}) {
        QCOMPARE(testsupport::readFile(base + QStringLiteral("/conf/") + QLatin1String(name)),
                 testsupport::readFile(serverbase::templatesOf(m_home) + QStringLiteral("/conf/") + QLatin1String(name)));
    }
    QCOMPARE(secretOf(base), secret);
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/bin/setenv.sh")));
    QCOMPARE(viewtest::treeFiles(base + QStringLiteral("/webapps")), userFiles);
    QCOMPARE(testsupport::readFile(base + QStringLiteral("/webapps/brewdeck/index.jsp")), QByteArray("<p>mine</p>\n"));
    QVERIFY(QFileInfo(base + QStringLiteral("/webapps/brewdeck/WEB-INF/lib")).isDir());
    QCOMPARE(QFileInfo(base + QStringLiteral("/logs")).symLinkTarget(), serverbase::userLogs());
    QCOMPARE(viewtest::leftovers(base + QStringLiteral("/conf")), QStringList());

    // A run with nothing new rewrites nothing.
    const QFileInfo before(base + QStringLiteral("/conf/server.xml"));
    // The metadata change time moves on a rewrite and on a mode change. After a 20 ms wait, an
    // unchanged time means the third prepare touched server.xml in neither way.
    const qint64 changed = before.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch();
    QTest::qWait(20);
    QCOMPARE(serverbase::prepare(m_home, base), QString());
    QCOMPARE(QFileInfo(base + QStringLiteral("/conf/server.xml")).fileTime(QFileDevice::FileMetadataChangeTime)
                 .toMSecsSinceEpoch(),
             changed);
}

void TestServerBase::unwritableDataFolder_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("why");

    // The read-only row mounts a 1m tmpfs read-only; the full row mounts a 32k tmpfs that fills up
    // part way through copying. why is the reason the message must name.
    QTest::newRow("read-only") << false << fw::StringTable::load(IDS_ERROR_READ_ONLY);
    QTest::newRow("full") << true << fw::StringTable::load(IDS_ERROR_NO_SPACE);
}

void TestServerBase::unwritableDataFolder()
{
    QFETCH(bool, full);
    QFETCH(QString, why);

    viewtest::TmpfsMount mount(m_sandbox->dataHome(), full ? "32k" : "1m");
    if (!mount.isValid())
        QSKIP(mount.whyNot().constData());
    if (!full)
        QVERIFY2(mount.makeReadOnly(), mount.whyNot().constData());

    const QString base = serverbase::userBase();
    const QString message = serverbase::prepare(m_home, base);
    // Only the text before the first '%' placeholder is fixed, so just that prefix is compared; a
    // text "A %1 B" gives the prefix "A ".
    QVERIFY2(message.startsWith(fw::StringTable::load(IDS_SERVER_BASE_FAILED).section(QLatin1Char('%'), 0, 0)),
             qPrintable(message));
    QVERIFY2(message.contains(base) && message.contains(why), qPrintable(message));
    // Nothing half-made: no base, no hidden folder it was being made in.
    QVERIFY(!QFileInfo::exists(base));
    const QString parent = QFileInfo(base).path();
    // When full, the base's parent was made before space ran out and must be empty. When
    // read-only, even that could not be made, so the data home itself must be empty.
    QCOMPARE(full ? viewtest::folderEntries(parent) : viewtest::folderEntries(m_sandbox->dataHome()), QStringList());
}

void TestServerBase::startWithoutBaseIsReported()
{
    viewtest::TmpfsMount mount(m_sandbox->dataHome(), "1m");
    if (!mount.isValid())
        QSKIP(mount.whyNot().constData());
    // With the data home read-only the base cannot be made, so start must fail before launching
    // anything.
    QVERIFY2(mount.makeReadOnly(), mount.whyNot().constData());

    WebService service;
    ServerPaths paths = ServerPaths::ofInstall(m_install->path());
    paths.catalinaBase = serverbase::userBase();
    service.setPaths(paths);
    QSignalSpy failed(&service, &WebService::startFailed);
    // A refused start returns NotLaunched and emits startFailed exactly once.
    QCOMPARE(service.start(), WebService::Launch::NotLaunched);
    QCOMPARE(failed.size(), 1);
    // The first signal argument is the reason, which must name the base and the read-only error
    // text.
    const QString reason = failed.constFirst().constFirst().toString();
    QVERIFY2(reason.contains(serverbase::userBase()) && reason.contains(fw::StringTable::load(IDS_ERROR_READ_ONLY)),
             qPrintable(reason));
    // No log to point at: it would be in the base that could not be made.
    QCOMPARE(failed.constFirst().at(1).toString(), QString());
    // After a failed start no watch on the start may remain.
    QVERIFY(!service.isWatchingStart());
}

void TestServerBase::deletedBaseMadeAgain()
{
    const QString base = serverbase::userBase();
    ServerPaths paths = ServerPaths::ofInstall(m_install->path());
    paths.catalinaBase = base;
    QCOMPARE(paths.prepareBase(), QString());
    // Removing the base's parent makes prepareBase build the whole chain of folders again, not
    // just the base.
    QVERIFY(QDir(QFileInfo(base).path()).removeRecursively());
    QCOMPARE(paths.prepareBase(), QString());
    QVERIFY(QFileInfo(base + QStringLiteral("/webapps/brewdeck/index.jsp")).isFile());

    // A link planted where the base belongs is not followed.
    const QString elsewhere = m_install->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir(base).removeRecursively());
    // base becomes a link to an empty folder. prepareBase must return a message naming base, and
    // nothing may appear in elsewhere.
    QVERIFY(QFile::link(elsewhere, base));
    const QString message = paths.prepareBase();
    QVERIFY2(message.contains(base), qPrintable(message));
    QCOMPARE(viewtest::folderEntries(elsewhere), QStringList());
}

void TestServerBase::foldersNotTheUsersOwnAreRefused_data()
{
    QTest::addColumn<QString>("folder"); // below the sandbox's XDG folders: "state/..." or "data/..."
    QTest::addColumn<QString>("what");   // "others", "link", "file", "loose"
    QTest::newRow("another user's logs folder, with a link to the user's notes")
        << "state/brewdeck/logs" << "others";
    QTest::newRow("another user's brewdeck folder in the state folder") << "state/brewdeck" << "others";
    QTest::newRow("another user's brewdeck folder in the data folder") << "data/brewdeck" << "others";
    QTest::newRow("a link as the state's brewdeck folder") << "state/brewdeck" << "link";
    QTest::newRow("a link as the logs folder") << "state/brewdeck/logs" << "link";
    QTest::newRow("a file where the data's brewdeck folder belongs") << "data/brewdeck" << "file";
    QTest::newRow("the user's own folder, open to all, is made private") << "state/brewdeck" << "loose";
}

// Whoever else could write the state or data folders (a shared XDG folder)
// may have made the program's folders there first, with links in them that
// would have the server write its log into the user's own files. Such a
// folder, or a link in its place, is refused with a message that says which
// and why; nothing is written through it. A folder of the user's own is
// made private.
void TestServerBase::foldersNotTheUsersOwnAreRefused()
{
    QFETCH(QString, folder);
    QFETCH(QString, what);
    // Handing folders to another owner needs chown, which only root may do for another user.
    if (what == QLatin1String("others") && ::geteuid() != 0)
        QSKIP("only root can make a folder of another user here");
    const QString xdg = folder.startsWith(QLatin1String("state/")) ? m_sandbox->stateHome() : m_sandbox->dataHome();
    // The part after the first '/' is appended to the matching XDG home, so "state/brewdeck/logs"
    // becomes the state home plus "/brewdeck/logs".
    const QString path = xdg + folder.mid(folder.indexOf(QLatin1Char('/')));
    const QString notes = m_install->filePath(QStringLiteral("notes.txt"));
    QVERIFY(testsupport::writeFile(notes, "private notes\n"));
    const QString elsewhere = m_install->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    // Only the parent is made here; each branch then plants its own kind of entry at path.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (what == QLatin1String("others")) {
        QVERIFY(QDir().mkpath(path));
        // A write through this link would land in notes, which must stay unchanged after prepare.
        QVERIFY(QFile::link(notes, path + QStringLiteral("/catalina.out")));
        // Hands every folder from path up to the XDG home, but not the XDG home itself, to the
        // other owner. For "state/brewdeck/logs" that is logs, then brewdeck, and the loop stops
        // when it reaches the state home.
        for (QString at = path; at.startsWith(xdg + QLatin1Char('/')); at = QFileInfo(at).path())
            QCOMPARE(::chown(QFile::encodeName(at).constData(), 65534, 65534), 0);
        // The foreign folder is also left open for anyone to write.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    } else if (what == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, path));
    } else if (what == QLatin1String("file")) {
        QVERIFY(testsupport::writeFile(path, "a file"));
    } else {
        QVERIFY(QDir().mkpath(path));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    }

    const QString base = serverbase::userBase();
    const QString message = serverbase::prepare(m_home, base);
    // A folder that is the user's own but open to all is accepted and tightened to 0700, with no
    // message.
    if (what == QLatin1String("loose")) {
        QCOMPARE(message, QString());
        QCOMPARE(modeOf(path), 0700);
        return;
    }
    // The first folder on the way that is not the user's own is named.
    QString refused = path;
    if (what == QLatin1String("others")) {
        // Climbs to the XDG home's direct child, e.g. from stateHome/brewdeck/logs to
        // stateHome/brewdeck, since every folder in that chain was chowned. For a link or a file
        // the entry at path itself is refused.
        while (QFileInfo(refused).path() != xdg)
            refused = QFileInfo(refused).path();
    }
    const platform::FolderRefusal why = what == QLatin1String("others") ? platform::FolderRefusal::OthersFolder
        : what == QLatin1String("link")                                 ? platform::FolderRefusal::Link
                                                                        : platform::FolderRefusal::NotAFolder;
    // The message must be exactly folderRefusalText for that folder and reason. The notes,
    // elsewhere and the base's server.xml must show that nothing was written.
    QCOMPARE(message, folderRefusalText(refused, why));
    QCOMPARE(testsupport::readFile(notes), QByteArray("private notes\n"));
    QCOMPARE(viewtest::folderEntries(elsewhere), QStringList());
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/conf/server.xml")));
}

// Runs the tests without a GUI application, as the code under test only needs the core event loop
// and signals.
QTEST_GUILESS_MAIN(TestServerBase)
#include "tst_serverbase.moc"
