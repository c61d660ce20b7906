/*
 * Checks how the platform layer puts files in the desktop trash, both through a copy that replaces
 * an old file and through putInTrash called directly, on real files in the suite's folders. Each
 * test builds its files under path(), sometimes on a tmpfs or bind mount and skipped when that
 * cannot be made. It then runs copyFileInto or putInTrash and checks the trashed data, the path
 * the .trashinfo record names, which trash was chosen, and that nothing is left over.
 * trashRecordRoundTrip checks the record writer and reader on their own. The home trash is found
 * under m_home->dataHome().
 */
#include "CoreSupport.h"
#include "FileHelpers.h"
#include "FileSuite.h"
#include "platform/FileCopy.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::CopyOutcome;
using platformtest::describe;
using platformtest::recordedPath;
using viewtest::BindMount;
using viewtest::TmpfsMount;

// Lets TrashMode serve as a column type for QTest data rows and QFETCH, which need a Qt meta type.
Q_DECLARE_METATYPE(platform::TrashMode)

// The desktop trash: where a file goes, the record a file manager restores
// it from, the names it takes, and a move that fails leaving the file and
// the trash as they were. Most files reach it as the old version of a file
// that a copy replaces, which is how these tests put them there.
class TestTrash : public platformtest::FileSuite
{
    Q_OBJECT

private slots:
    void trashWorksBeforeTheDataFolderExists();
    void trashTakesEveryName_data();
    void trashTakesEveryName();
    void trashFindsAFreeName_data();
    void trashFindsAFreeName();
    void replaceOnAnotherMount_data();
    void replaceOnAnotherMount();
    void trashRecordRoundTrip_data();
    void trashRecordRoundTrip();
    void putsAFileInTheTrash_data();
    void putsAFileInTheTrash();
    void failedMoveLeavesNoRecord_data();
    void failedMoveLeavesNoRecord();
};

// Points the data home at a folder that does not exist yet and then replaces a file, so that its
// old version is trashed. The trash and each missing parent folder must be made on the way.
void TestTrash::trashWorksBeforeTheDataFolderExists()
{
    // A new account has no ~/.local/share yet.
    const QString dataHome = path(QStringLiteral("fresh/share"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/a.jsp")), "new"));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("dest/a.jsp")), "old"));
    platform::CopyCallbacks callbacks;
    // Agrees to every replacement, so the existing dest/a.jsp is replaced and its old version is
    // reported in trashedOld.
    callbacks.confirmReplace = [](const QString &) { return true; };

    const auto result = platform::copyFileInto(path(QStringLiteral("src/a.jsp")), path(QStringLiteral("dest")), callbacks);

    QCOMPARE(result.outcome, CopyOutcome::Copied);
    QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/a.jsp"))), QByteArray("new"));
    // The trash was made directly under the new data home, and the file kept its own name because
    // nothing there was taken yet.
    QCOMPARE(result.trashedOld, dataHome + QStringLiteral("/Trash/files/a.jsp"));
    QCOMPARE(testsupport::readFile(result.trashedOld), QByteArray("old"));
    // The cwd folder stays empty, so nothing of the trash step landed there.
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("cwd"))), QStringList());
}

void TestTrash::trashTakesEveryName_data()
{
    // Each row's name has exactly the given byte count: for 250 it is 246 'n' bytes plus ".jsp".
    // The record's name is 10 bytes longer, so a 245-byte name still fits in 255 and the other
    // three do not.
    QTest::addColumn<QByteArray>("name");
    // The record's name is the file's name plus ".trashinfo": from 246 bytes
    // on it no longer fits, which once made the trash step spin for ever.
    for (int length : {245, 246, 250, 255})
        QTest::addRow("%d bytes", length) << QByteArray(length - 4, 'n') + ".jsp";
    // Each 页 takes three bytes in UTF-8, so 83 of them make 249 bytes and "ab.jsp" brings the name
    // to 255.
    QTest::newRow("255 bytes of Chinese and ASCII") << QString(QStringLiteral("页").repeated(83)).toUtf8() + "ab.jsp";
    // A name with characters that the record has to percent-encode, a line break among them.
    QTest::newRow("newline, percent, hash") << QByteArray("line\nbreak 100% #1?.jsp");
    // No extension at all, at the full 255-byte limit.
    QTest::newRow("255 bytes, no extension") << QByteArray(255, 'x');
}

void TestTrash::trashTakesEveryName()
{
    QFETCH(QByteArray, name);
    // The rows hold names as bytes; they become paths through the local file-name encoding.
    const QString fileName = QFile::decodeName(name);
    const QString target = path(QStringLiteral("dest/")) + fileName;
    QVERIFY(testsupport::writeFile(target, "old"));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/")) + fileName, "new"));

    // Twice, so that the second old file meets the first one's name.
    for (const QByteArray &round : {QByteArray("first"), QByteArray("second")}) {
        // Each round rewrites the old file with its own content, so the trashed data shows which
        // round it came from.
        QVERIFY(testsupport::writeFile(target, "old " + round));
        platform::CopyCallbacks callbacks;
        callbacks.confirmReplace = [](const QString &) { return true; };
        const auto result = platform::copyFileInto(path(QStringLiteral("src/")) + fileName,
                                                   path(QStringLiteral("dest")), callbacks);
        QCOMPARE(result.outcome, CopyOutcome::Copied);
        QCOMPARE(testsupport::readFile(target), QByteArray("new"));
        QCOMPARE(testsupport::readFile(result.trashedOld), "old " + round);
        // The record names the whole original path, and fits beside the file.
        QCOMPARE(recordedPath(result.trashedOld), QFile::encodeName(target));
        // The 10 bytes are ".trashinfo": the trashed name plus that suffix must fit the 255-byte
        // name limit, so a 255-byte original ends up under a name of 245 bytes or fewer.
        QVERIFY(QFile::encodeName(QFileInfo(result.trashedOld).fileName()).size() + 10 <= 255);
    }
    // Both old versions stay in the trash under distinct names.
    QCOMPARE(trashed().size(), 2);
    // No partial or temporary files remain beside the target or among the records.
    QCOMPARE(viewtest::leftovers(path(QStringLiteral("dest"))), QStringList());
    QCOMPARE(viewtest::leftovers(m_home->dataHome() + QStringLiteral("/Trash/info")), QStringList());
}

void TestTrash::trashFindsAFreeName_data()
{
    // taken chooses what the trash already holds: every name from x.jsp to x (100).jsp as records,
    // a lone x.jsp file, or a lone x.jsp record. An empty expectedName skips the check of the
    // first name.
    QTest::addColumn<QString>("taken");
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<QString>("expectedName");
    // A learner who re-adds a page all day: every numbered name is taken.
    QTest::newRow("a hundred records, after a swap") << "records" << true << "";
    QTest::newRow("a hundred records, without a swap") << "records" << false << "";
    // A crash left a file without its record; the record then has to move on.
    QTest::newRow("a file without its record") << "file" << true << "x (2).jsp";
    QTest::newRow("a file without its record, without a swap") << "file" << false << "x (2).jsp";
    // Only the record exists, yet the name is still refused, so a name counts as taken whether the
    // file or the record holds it.
    QTest::newRow("a record without its file") << "record" << true << "x (2).jsp";
}

void TestTrash::trashFindsAFreeName()
{
    QFETCH(QString, taken);
    QFETCH(bool, exchange);
    QFETCH(QString, expectedName);
    // Both trash folders are made by hand so that the taken names can be planted before the first
    // copy.
    const QString info = m_home->dataHome() + QStringLiteral("/Trash/info/");
    const QString files = m_home->dataHome() + QStringLiteral("/Trash/files/");
    QVERIFY(QDir().mkpath(info));
    QVERIFY(QDir().mkpath(files));
    if (taken == QLatin1String("records")) {
        QVERIFY(testsupport::writeFile(info + QStringLiteral("x.jsp.trashinfo"), "taken"));
        // The plain x.jsp record plus 99 numbered ones, x (2).jsp to x (100).jsp, give 100 taken
        // names, none of them with a file.
        for (int n = 2; n <= 100; ++n)
            QVERIFY(testsupport::writeFile(info + QStringLiteral("x (%1).jsp.trashinfo").arg(n), "taken"));
    } else if (taken == QLatin1String("file")) {
        QVERIFY(testsupport::writeFile(files + QStringLiteral("x.jsp"), "taken"));
    } else {
        QVERIFY(testsupport::writeFile(info + QStringLiteral("x.jsp.trashinfo"), "taken"));
    }
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/x.jsp")), "new"));
    platform::CopyCallbacks callbacks;
    callbacks.confirmReplace = [](const QString &) { return true; };
    platform::CopyOptions options;
    // exchange is passed on to the copy; the rows expect the same naming either way.
    options.exchange = exchange;

    // Twice, so that the second old version meets what the first one left.
    QStringList trashedNames;
    for (const QByteArray &round : {QByteArray("old 1"), QByteArray("old 2")}) {
        QVERIFY(testsupport::writeFile(path(QStringLiteral("dest/x.jsp")), round));
        const auto result = platform::copyFileInto(path(QStringLiteral("src/x.jsp")), path(QStringLiteral("dest")),
                                                   callbacks, options);
        QVERIFY2(result.outcome == CopyOutcome::Copied, describe(result));
        QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/x.jsp"))), QByteArray("new"));
        QCOMPARE(testsupport::readFile(result.trashedOld), round);
        QCOMPARE(recordedPath(result.trashedOld), QFile::encodeName(path(QStringLiteral("dest/x.jsp"))));
        trashedNames << QFileInfo(result.trashedOld).fileName();
    }
    // Where a row names it, the first old version takes x (2).jsp because x.jsp is taken. With a
    // hundred records the free number lies past 100 and is not fixed here.
    if (!expectedName.isEmpty())
        QCOMPARE(trashedNames.constFirst(), expectedName);
    // Every trashed name has the numbered x (N).jsp form and a record of the same name plus
    // .trashinfo.
    for (const QString &name : std::as_const(trashedNames)) {
        QVERIFY2(name.startsWith(QLatin1String("x (")) && name.endsWith(QLatin1String(").jsp")), qPrintable(name));
        QVERIFY(QFileInfo::exists(info + name + QStringLiteral(".trashinfo")));
    }
    // The second round must not reuse the first round's name.
    QVERIFY(trashedNames.at(0) != trashedNames.at(1));
    // Nothing that was there was overwritten, and nothing of ours was left.
    for (const QString &record : viewtest::folderEntries(info)) {
        // chopped(10) takes ".trashinfo" off a record's name. Records the two rounds did not make
        // must still hold the planted content.
        if (!trashedNames.contains(record.chopped(10)))
            QCOMPARE(testsupport::readFile(info + record), QByteArray("taken"));
    }
    // The file left without a record keeps its content.
    if (taken == QLatin1String("file"))
        QCOMPARE(testsupport::readFile(files + QStringLiteral("x.jsp")), QByteArray("taken"));
    // The destination holds only the new x.jsp, with no temporary files beside it.
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))), QStringList{"x.jsp"});
}

void TestTrash::replaceOnAnotherMount_data()
{
    // layout picks how the destination folder is reached. trashDir is the expected trash, with %1
    // standing for the user id. recorded is the path the mount's record must hold, relative to the
    // mount's top.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("trashDir");
    QTest::addColumn<QString>("recorded");
    // "home": the old version is copied into the home trash and named with
    // its whole path; anything else is the trash folder on the mount.
    QTest::newRow("application folder on a tmpfs") << "tmpfs" << "mnt/.Trash-%1" << "app/a.jsp";
    // The real folder is mnt/app, outside the link and server paths kept out, so the tmpfs's own
    // trash can still be used.
    QTest::newRow("application folder a link to a tmpfs folder") << "link to tmpfs folder" << "mnt/.Trash-%1"
                                                                 << "app/a.jsp";
    // The link leads to the tmpfs's top, so a trash at the mount's top would lie inside the served
    // folder; the home trash is used instead.
    QTest::newRow("application folder a link to a tmpfs's top") << "link to tmpfs top" << "home" << "";
    // The mount's top is the server folder itself, which is kept out, so the home trash is used.
    QTest::newRow("server folder a tmpfs of its own") << "server on tmpfs" << "home" << "";
    // A bind mount gets a trash at the bind point's top, not in the home trash of the file system
    // it shows.
    QTest::newRow("bind mount of the home's file system") << "bind" << "bind/.Trash-%1" << "app/a.jsp";
}

void TestTrash::replaceOnAnotherMount()
{
    QFETCH(QString, layout);
    QFETCH(QString, trashDir);
    QFETCH(QString, recorded);
    // Held by pointer so that the row can be skipped when the mount cannot be made.
    std::unique_ptr<TmpfsMount> tmpfs;
    std::unique_ptr<BindMount> bind;
    if (layout == QLatin1String("bind")) {
        QVERIFY(QDir().mkpath(path(QStringLiteral("bound/app"))));
        bind = std::make_unique<BindMount>(path(QStringLiteral("bound")), path(QStringLiteral("bind")));
        // Making a mount may be refused; the row is then skipped with the reason whyNot gives.
        if (!bind->isValid())
            QSKIP(bind->whyNot().constData());
    } else {
        tmpfs = std::make_unique<TmpfsMount>(path(QStringLiteral("mnt")), "16m");
        if (!tmpfs->isValid())
            QSKIP(tmpfs->whyNot().constData());
    }
    // The folder the copy is asked to write into, and where it really is.
    QString folder = path(QStringLiteral("mnt/app"));
    QString server;
    // mnt/app is reached through server/webapps/app, a symbolic link, and the copy is given the
    // link path.
    if (layout == QLatin1String("link to tmpfs folder")) {
        QVERIFY(QDir().mkpath(path(QStringLiteral("mnt/app"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("server/webapps"))));
        QVERIFY(QFile::link(path(QStringLiteral("mnt/app")), path(QStringLiteral("server/webapps/app"))));
        folder = path(QStringLiteral("server/webapps/app"));
        server = path(QStringLiteral("server"));
    } else if (layout == QLatin1String("link to tmpfs top")) {
        QVERIFY(QDir().mkpath(path(QStringLiteral("server/webapps"))));
        QVERIFY(QFile::link(path(QStringLiteral("mnt")), path(QStringLiteral("server/webapps/app"))));
        folder = path(QStringLiteral("server/webapps/app"));
        server = path(QStringLiteral("server"));
    } else if (layout == QLatin1String("server on tmpfs")) {
        folder = path(QStringLiteral("mnt/webapps/app"));
        server = path(QStringLiteral("mnt"));
    } else if (layout == QLatin1String("bind")) {
        folder = path(QStringLiteral("bind/app"));
    }
    QVERIFY(testsupport::writeFile(folder + QStringLiteral("/a.jsp"), "old"));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/a.jsp")), "new"));

    platform::CopyCallbacks callbacks;
    callbacks.confirmReplace = [](const QString &) { return true; };
    platform::CopyOptions options;
    options.makeFoldersBelow = folder;
    // The served paths, both as given and behind the link, are where no trash may be made.
    if (!server.isEmpty())
        options.keepTrashOutOf = {folder, server};
    const auto result = platform::copyFileInto(path(QStringLiteral("src/a.jsp")), folder, callbacks, options);

    QVERIFY2(result.outcome == CopyOutcome::Copied, describe(result));
    QCOMPARE(testsupport::readFile(folder + QStringLiteral("/a.jsp")), QByteArray("new"));
    QCOMPARE(testsupport::readFile(result.trashedOld), QByteArray("old"));
    if (trashDir == QLatin1String("home")) {
        QCOMPARE(trashed(), QStringList{"a.jsp"});
        QCOMPARE(recordedPath(result.trashedOld), QFile::encodeName(folder + QStringLiteral("/a.jsp")));
    } else {
        // %1 becomes the real user id, the suffix of a per-user trash at a mount's top.
        const QString dir = path(trashDir.arg(::getuid()));
        // The old file kept its name in the mount's own trash.
        QCOMPARE(result.trashedOld, dir + QStringLiteral("/files/a.jsp"));
        QCOMPARE(recordedPath(result.trashedOld), recorded.toUtf8());
        // 0x7077 keeps Qt's owner, group and other permission bits and drops the user bits. This
        // asks that only the owner may read, write or enter the trash folder.
        QCOMPARE(QFileInfo(dir).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The home trash got nothing.
        QCOMPARE(trashed(), QStringList());
    }
    // Nothing of the trash where the server serves files.
    const QStringList served = viewtest::folderEntries(folder);
    QCOMPARE(served, QStringList{"a.jsp"});
    if (!server.isEmpty())
        QCOMPARE(viewtest::folderEntries(server).filter(QStringLiteral(".Trash")), QStringList());
}

void TestTrash::trashRecordRoundTrip_data()
{
    // original is the raw path bytes; pathLine is the exact Path line the record must hold.
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("pathLine");
    QTest::newRow("plain") << QByteArray("/srv/app/index.jsp") << QByteArray("Path=/srv/app/index.jsp");
    QTest::newRow("newline") << QByteArray("/a\nb.jsp") << QByteArray("Path=/a%0Ab.jsp");
    // %, space, # and ? become %25, %20, %23 and %3F, while letters, digits, dots and slashes stay
    // as they are.
    QTest::newRow("percent, hash, question mark, space")
        << QByteArray("/x/100% #?.jsp") << QByteArray("Path=/x/100%25%20%23%3F.jsp");
    // Bytes that are not valid UTF-8 are encoded one by one, in upper-case hex.
    QTest::newRow("not UTF-8") << QByteArray("/x/\xe9\xff.jsp") << QByteArray("Path=/x/%E9%FF.jsp");
    // Each of the three UTF-8 bytes of 页 is percent-encoded.
    QTest::newRow("Chinese") << QString(QStringLiteral("/x/页.jsp")).toUtf8() << QByteArray("Path=/x/%E9%A1%B5.jsp");
    // A relative path, as a mount's own trash records it, is written unchanged.
    QTest::newRow("relative, from a file system's top") << QByteArray("app/a.jsp") << QByteArray("Path=app/a.jsp");
    // Carriage return, line feed and = are all encoded, so a name cannot start a new line or a
    // second Path key in the record.
    QTest::newRow("carriage return and a second key") << QByteArray("/a\r\nPath=/etc/passwd")
                                                       << QByteArray("Path=/a%0D%0APath%3D/etc/passwd");
}

void TestTrash::trashRecordRoundTrip()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, pathLine);
    // A fixed local time makes the whole record text exact.
    const QByteArray record = platform::trashInfoRecord(original, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(record, "[Trash Info]\n" + pathLine + "\nDeletionDate=2026-01-02T03:04:05\n");
    QCOMPARE(platform::trashInfoPath(record).value_or("<none>"), original);
    // Malformed records give nothing rather than a wrong path.
    QVERIFY(!platform::trashInfoPath("[Trash Info]\nPath=/a%2\n"));
    // A Path line outside a [Trash Info] group is not read.
    QVERIFY(!platform::trashInfoPath("[Other]\nPath=/a\n"));
    // CR LF line ends are accepted, and %20 is decoded to a space.
    QCOMPARE(platform::trashInfoPath("[Trash Info]\r\nPath=/a%20b\r\n").value_or("<none>"), QByteArray("/a b"));
}

void TestTrash::putsAFileInTheTrash_data()
{
    QTest::addColumn<platform::TrashMode>("mode");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("trashDir"); // "home", or the trash at the top of the file's own mount
    const auto move = platform::TrashMode::Move;
    const auto keep = platform::TrashMode::KeepCopy;
    QTest::newRow("move, on the home's mount") << move << "home" << "home";
    QTest::newRow("keep a copy, on the home's mount") << keep << "home" << "home";
    QTest::newRow("move on a tmpfs, into its own trash") << move << "tmpfs" << "mnt/.Trash-%1";
    QTest::newRow("keep a copy on a tmpfs, in its own trash") << keep << "tmpfs" << "mnt/.Trash-%1";
    // No trash may be made on the tmpfs: a move there is a copy into the
    // home trash and then the file's removal.
    QTest::newRow("move from a tmpfs into the home trash") << move << "tmpfs kept out" << "home";
    QTest::newRow("keep a copy from a tmpfs in the home trash") << keep << "tmpfs kept out" << "home";
}

// Puts one file in the trash directly, by moving it or by keeping a copy. It checks that the trash
// holds the same data, mode, modification time and identity, along with a record of where the file
// was.
void TestTrash::putsAFileInTheTrash()
{
    QFETCH(platform::TrashMode, mode);
    QFETCH(QString, layout);
    QFETCH(QString, trashDir);
    std::unique_ptr<TmpfsMount> tmpfs;
    QString folder = path(QStringLiteral("dest"));
    platform::TrashOptions options;
    if (layout != QLatin1String("home")) {
        tmpfs = std::make_unique<TmpfsMount>(path(QStringLiteral("mnt")), "16m");
        if (!tmpfs->isValid())
            QSKIP(tmpfs->whyNot().constData());
        folder = path(QStringLiteral("mnt/app"));
        // keepOutOf puts the whole tmpfs off limits for a trash.
        if (layout == QLatin1String("tmpfs kept out"))
            options.keepOutOf = {path(QStringLiteral("mnt"))};
    }
    // A name with non-ASCII text, a quote and $( ) characters, all of which must pass through as
    // plain bytes.
    const QString name = QStringLiteral("页 it's $(x).jsp");
    const QString file = folder + QLatin1Char('/') + name;
    const QByteArray fileBytes = QFile::encodeName(file);
    // 256 KiB of random data, so that a truncated or mixed-up copy shows.
    const QByteArray content = platformtest::randomBytes(256 * 1024);
    QVERIFY(testsupport::writeFile(file, content));
    // Mode 0640 and times an hour back, so that a fresh file with a default mode and the present
    // time would be told apart.
    QCOMPARE(::chmod(fileBytes.constData(), 0640), 0);
    // Sets both access and modification times, in whole seconds.
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, fileBytes.constData(), anHourAgo, 0), 0);
    struct stat before;
    QCOMPARE(::stat(fileBytes.constData(), &before), 0);

    platform::TrashedFile trashedFile;
    QCOMPARE(platform::putInTrash(file, mode, options, &trashedFile), 0);

    const bool home = trashDir == QLatin1String("home");
    const QString dir = home ? m_home->dataHome() + QStringLiteral("/Trash") : path(trashDir.arg(::getuid()));
    QCOMPARE(trashedFile.path, dir + QStringLiteral("/files/") + name);
    // The data of the very file, restored as it was: permissions and time too.
    QCOMPARE(testsupport::readFile(trashedFile.path), content);
    // device and inode are those of the file before it was trashed, in every row, including the
    // rows where the data was copied into the home trash on another file system.
    QCOMPARE(trashedFile.device, quint64(before.st_dev));
    QCOMPARE(trashedFile.inode, quint64(before.st_ino));
    struct stat inTrash;
    QCOMPARE(::stat(QFile::encodeName(trashedFile.path).constData(), &inTrash), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    QCOMPARE(inTrash.st_mode & 07777, mode_t(0640));
    QCOMPARE(inTrash.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // The home trash records the absolute path; a mount's own trash records it relative to the
    // mount's top, as app/<name>.
    QCOMPARE(recordedPath(trashedFile.path), home ? fileBytes : "app/" + name.toUtf8());

    // Move removes the original; KeepCopy leaves it in place with its data.
    if (mode == platform::TrashMode::Move)
        QVERIFY(!QFileInfo::exists(file));
    else
        QCOMPARE(testsupport::readFile(file), content);
    QCOMPARE(viewtest::leftovers(dir + QStringLiteral("/files")), QStringList());
    QCOMPARE(viewtest::leftovers(dir + QStringLiteral("/info")), QStringList());
    // A mount's trash leaves the home trash empty. When the tmpfs is kept out, it holds nothing
    // but app, so no .Trash folder was made on it.
    if (!home)
        QCOMPARE(trashed(), QStringList());
    else if (tmpfs)
        QCOMPARE(viewtest::folderEntries(path(QStringLiteral("mnt"))), QStringList{"app"});
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("cwd"))), QStringList());
}

void TestTrash::failedMoveLeavesNoRecord_data()
{
    // situation selects the case; error is the errno value that putInTrash must return.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("error");
    QTest::newRow("read-only folder, on the home's mount") << "read-only" << EACCES;
    // The copy and its record are in the home trash when the removal fails.
    QTest::newRow("read-only folder on a tmpfs, moved as a copy") << "read-only on tmpfs" << EACCES;
    QTest::newRow("a pipe on a tmpfs, which cannot be copied") << "pipe on tmpfs" << EINVAL;
    // No file is made, and the trash must still stay empty.
    QTest::newRow("no such file") << "missing" << ENOENT;
    // Made first by someone who could write the data folder: never ours to fill.
    QTest::newRow("another user's home trash") << "others' trash" << EPERM;
}

void TestTrash::failedMoveLeavesNoRecord()
{
    QFETCH(QString, situation);
    QFETCH(int, error);
    std::unique_ptr<TmpfsMount> tmpfs;
    QString folder = path(QStringLiteral("dest"));
    platform::TrashOptions options;
    // Both rows ending in "tmpfs" put the folder on a tmpfs kept out of the trash, so the move
    // becomes a copy into the home trash followed by a removal.
    if (situation.endsWith(QLatin1String("tmpfs"))) {
        tmpfs = std::make_unique<TmpfsMount>(path(QStringLiteral("mnt")), "16m");
        if (!tmpfs->isValid())
            QSKIP(tmpfs->whyNot().constData());
        folder = path(QStringLiteral("mnt/app"));
        options.keepOutOf = {path(QStringLiteral("mnt"))};
    }
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/a.jsp");
    // The pipe row gets a pipe of mode 0600; every row but "missing" otherwise gets a regular
    // file.
    if (situation.startsWith(QLatin1String("pipe")))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (situation != QLatin1String("missing"))
        QVERIFY(testsupport::writeFile(file, "keep me"));
    if (situation == QLatin1String("others' trash")) {
        if (::geteuid() != 0)
            QSKIP("only root can make a folder of another user here");
        // Makes the home trash and its files and info folders, owned by another user and group and
        // writable by anyone, before the move.
        for (const char *folder : {"/Trash", "/Trash/files", "/Trash/info"}) {
            const QString trash = m_home->dataHome() + QLatin1String(folder);
            QVERIFY(QDir().mkpath(trash));
            QCOMPARE(::chown(QFile::encodeName(trash).constData(), 65534, 65534), 0);
            QCOMPARE(::chmod(QFile::encodeName(trash).constData(), 0777), 0);
        }
    }

    viewtest::PermissionsEnforced enforced;
    QVERIFY(enforced.isValid());
    // 0555 takes write permission off the folder, so the file cannot be removed from it.
    if (situation.startsWith(QLatin1String("read-only")))
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    platform::TrashedFile trashedFile;
    const int result = platform::putInTrash(file, platform::TrashMode::Move, options, &trashedFile);
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    QCOMPARE(result, error);
    // A pipe is only checked to exist, because opening it to read would block with no writer.
    if (situation.startsWith(QLatin1String("read-only")) || situation == QLatin1String("others' trash"))
        QCOMPARE(testsupport::readFile(file), QByteArray("keep me"));
    else if (situation.startsWith(QLatin1String("pipe")))
        QVERIFY(QFileInfo(file).exists());
    // Neither the file nor a record of it, hidden or not.
    QCOMPARE(viewtest::folderEntries(m_home->dataHome() + QStringLiteral("/Trash/files")), QStringList());
    QCOMPARE(viewtest::folderEntries(m_home->dataHome() + QStringLiteral("/Trash/info")), QStringList());
    // The kept-out tmpfs holds only app: no trash was made on it.
    if (tmpfs)
        QCOMPARE(viewtest::folderEntries(path(QStringLiteral("mnt"))), QStringList{"app"});
}

// Runs the suite without a GUI application; the moc include builds the meta code for the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
