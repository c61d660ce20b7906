/*
 * Tests copyFileInto end to end on real files inside the suite's sandbox. The cases cover copies
 * into existing and newly made folders, progress, the question before a replace and the trashing
 * of the replaced file, cancels, and failures with their step and path. They also cover a source
 * that changes, kills at chosen system calls or half way, the sweep of stale temporaries, awkward
 * names and paths, and a source swapped after it was looked at. Each test builds src and dest,
 * calls copyFileInto with callbacks and options, and checks the result against the folder, its
 * leftovers, the home trash and "cwd".
 */
#include "CoreSupport.h"
#include "FileHelpers.h"
#include "FileSuite.h"
#include "platform/FileCopy.h"
#include "platform/FolderListing.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::CopyOutcome;
using platform::CopyStep;
using platformtest::describe;
using platformtest::FileSizeLimit;
using platformtest::inChild;
using platformtest::makeDeepFolder;
using platformtest::randomBytes;
using platformtest::recordedPath;
using viewtest::TmpfsMount;

// Registered so that QFETCH can carry the step and outcome enums as row data.
Q_DECLARE_METATYPE(platform::CopyStep)
Q_DECLARE_METATYPE(platform::CopyOutcome)

// Copying one file into a folder: in place atomically, with the replaced
// file in the trash, and with nothing left behind by a cancel or a failure.
class TestFileCopy : public platformtest::FileSuite
{
    Q_OBJECT

private slots:
    void copiesIntoFolder_data();
    void copiesIntoFolder();
    void reportsProgressUpToTheTotal();
    void replaceAsksFirst_data();
    void replaceAsksFirst();
    void fileFromTheFolderItselfIsLeftAlone_data();
    void fileFromTheFolderItselfIsLeftAlone();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void replaceNeverLeavesTheNameMissing_data();
    void replaceNeverLeavesTheNameMissing();
    void killedReplaceKeepsTheOldVersion_data();
    void killedReplaceKeepsTheOldVersion();
    void changingSourceIsAFailure_data();
    void changingSourceIsAFailure();
    void killedCopyLeavesNothing_data();
    void killedCopyLeavesNothing();
    void staleTemporariesAreSwept_data();
    void staleTemporariesAreSwept();
    void badInput_data();
    void badInput();
    void sourceMustBeTheFileLookedAt_data();
    void sourceMustBeTheFileLookedAt();
};

void TestFileCopy::copiesIntoFolder_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("content");

    // Five levels of 60 characters each make a long path: "src" plus 5 × 61 is 308 characters, and
    // "dest" plus the same is 309.
    const QString longFolder = QStringLiteral("x").repeated(60);
    QString longSource = QStringLiteral("src");
    QString longDest = QStringLiteral("dest");
    for (int i = 0; i < 5; ++i) {
        longSource += QLatin1Char('/') + longFolder;
        longDest += QLatin1Char('/') + longFolder;
    }

    QTest::newRow("into an existing folder") << "src/a.jsp"
                                             << "dest" << QByteArray("<p>hello</p>\n");
    // Only dest exists beforehand. WEB-INF/classes has to be made, which makeFoldersBelow allows
    // because it names dest.
    QTest::newRow("folder made below an existing one") << "src/Util.class"
                                              << "dest/WEB-INF/classes" << QByteArray("\xca\xfe\xba\xbe", 4);
    QTest::newRow("empty file") << "src/empty.jsp"
                                << "dest" << QByteArray();
    QTest::newRow("shell characters and Chinese in the name")
        << QStringLiteral("src/it's \"q\" $(touch pwned); `id` 页面 a.jsp") << "dest" << QByteArray("ok");
    QTest::newRow("paths over 300 characters") << longSource + QStringLiteral("/deep.jar") << longDest
                                               << randomBytes(64 * 1024);
    QTest::newRow("larger than one chunk") << "src/big.jar"
                                           << "dest" << randomBytes(20 * 1024 * 1024 + 123);
}

void TestFileCopy::copiesIntoFolder()
{
    QFETCH(QString, source);
    QFETCH(QString, folder);
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));
    QVERIFY(testsupport::writeFile(path(source), content));
    // Owner read-write and read-only for group and others, so the test can check that the copy
    // takes the source's permissions.
    QVERIFY(QFile::setPermissions(path(source), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    bool asked = false;
    platform::CopyCallbacks callbacks;
    // Returns true and notes the call; a copy onto a free name must never ask.
    callbacks.confirmReplace = [&asked](const QString &) { return asked = true; };
    platform::CopyOptions options;
    options.makeFoldersBelow = path(QStringLiteral("dest"));
    const platform::CopyResult result = platform::copyFileInto(path(source), path(folder), callbacks, options);

    QCOMPARE(result.outcome, CopyOutcome::Copied);
    const QString target = path(folder) + QLatin1Char('/') + QFileInfo(source).fileName();
    QCOMPARE(result.target, target);
    QCOMPARE(testsupport::readFile(target), content);
    QCOMPARE(testsupport::readFile(path(source)), content);
    // The copy's masked permission flags must equal the source's.
    QCOMPARE(QFileInfo(target).permissions() & 0x0fff, QFileInfo(path(source)).permissions() & 0x0fff);
    QVERIFY(!asked);
    QCOMPARE(viewtest::leftovers(path(folder)), QStringList());
    QCOMPARE(viewtest::folderEntries(path(folder)), QStringList{QFileInfo(source).fileName()});
    // The name went nowhere near a shell.
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("cwd"))), QStringList());
}

void TestFileCopy::reportsProgressUpToTheTotal()
{
    // Large enough that progress has to be reported at least twice, with a size that is not a
    // round number of chunks.
    const QByteArray content = randomBytes(30 * 1024 * 1024 + 7);
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/big.jar")), content));
    QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));
    QList<qint64> seen;
    qint64 lastTotal = -1;
    platform::CopyCallbacks callbacks;
    callbacks.progress = [&](qint64 done, qint64 total) {
        seen << done;
        lastTotal = total;
        return true;
    };
    const auto result = platform::copyFileInto(path(QStringLiteral("src/big.jar")), path(QStringLiteral("dest")), callbacks);

    QCOMPARE(result.outcome, CopyOutcome::Copied);
    QCOMPARE(lastTotal, qint64(content.size()));
    QVERIFY(seen.size() >= 2);
    QCOMPARE(seen.constFirst(), 0);
    QCOMPARE(seen.constLast(), qint64(content.size()));
    // The reported done values never go down.
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    QCOMPARE(testsupport::readFile(result.target), content);
}

void TestFileCopy::replaceAsksFirst_data()
{
    QTest::addColumn<int>("answer"); // 1 yes, 0 no, -1 nobody to ask
    QTest::newRow("yes") << 1;
    QTest::newRow("no") << 0;
    QTest::newRow("nobody to ask") << -1;
}

void TestFileCopy::replaceAsksFirst()
{
    QFETCH(int, answer);
    // A space and Chinese characters in the name, so they must survive both the copy and the
    // percent-encoding of the trash record.
    const QString target = path(QStringLiteral("dest/hello 你好.jsp"));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/hello 你好.jsp")), "new"));
    QVERIFY(testsupport::writeFile(target, "old"));

    QStringList asked;
    platform::CopyCallbacks callbacks;
    // For -1, confirmReplace stays unset, and the checks below expect a Declined outcome, the same
    // as a "no".
    if (answer >= 0) {
        callbacks.confirmReplace = [&](const QString &existing) {
            asked << existing;
            return answer == 1;
        };
    }
    const auto result = platform::copyFileInto(path(QStringLiteral("src/hello 你好.jsp")), path(QStringLiteral("dest")), callbacks);

    // The question is asked once, with the full path of the existing file.
    QCOMPARE(asked, answer >= 0 ? QStringList{target} : QStringList());
    QCOMPARE(viewtest::leftovers(path(QStringLiteral("dest"))), QStringList());
    if (answer != 1) {
        QCOMPARE(result.outcome, CopyOutcome::Declined);
        QCOMPARE(testsupport::readFile(target), QByteArray("old"));
        // A declined replace leaves the old file and trashes nothing.
        QCOMPARE(trashed(), QStringList());
        return;
    }
    QCOMPARE(result.outcome, CopyOutcome::Copied);
    QCOMPARE(testsupport::readFile(target), QByteArray("new"));
    // The old file is in the desktop trash, with the record a file manager
    // needs to put it back.
    QVERIFY2(result.trashedOld.startsWith(m_home->dataHome() + QStringLiteral("/Trash/files/")), qPrintable(result.trashedOld));
    QCOMPARE(testsupport::readFile(result.trashedOld), QByteArray("old"));
    const QByteArray info = testsupport::readFile(m_home->dataHome() + QStringLiteral("/Trash/info/")
                                                  + QFileInfo(result.trashedOld).fileName() + QStringLiteral(".trashinfo"));
    // The Path line holds the target percent-encoded with its slashes kept, so the space and the
    // Chinese characters appear escaped.
    QVERIFY2(info.contains("Path=" + QUrl::toPercentEncoding(target, "/") + '\n'), info.constData());
}

void TestFileCopy::fileFromTheFolderItselfIsLeftAlone_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("folder");
    QTest::newRow("chosen in the folder") << "dest/a.jsp"
                                          << "dest";
    QTest::newRow("folder reached through a link") << "dest/a.jsp"
                                                   << "link-to-dest";
    // Here dest/a.jsp is a link to a source that lives elsewhere, so the chosen file already
    // stands in the folder.
    QTest::newRow("the folder holds a link to the chosen file") << "elsewhere/a.jsp"
                                                                << "dest";
}

void TestFileCopy::fileFromTheFolderItselfIsLeftAlone()
{
    QFETCH(QString, source);
    QFETCH(QString, folder);
    const QByteArray content = randomBytes(1024 * 1024);
    QVERIFY(testsupport::writeFile(path(source), content));
    QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));
    // link-to-dest is made in every row, though only the second row copies through it.
    QVERIFY(QFile::link(path(QStringLiteral("dest")), path(QStringLiteral("link-to-dest"))));
    if (source.startsWith(QLatin1String("elsewhere")))
        QVERIFY(QFile::link(path(source), path(QStringLiteral("dest/a.jsp"))));

    bool asked = false;
    platform::CopyCallbacks callbacks;
    callbacks.confirmReplace = [&asked](const QString &) { return asked = true; };
    const auto result = platform::copyFileInto(path(source), path(folder), callbacks);

    // AlreadyThere counts as success. It asks nothing, trashes nothing, and the file that is both
    // source and target keeps its bytes.
    QCOMPARE(result.outcome, CopyOutcome::AlreadyThere);
    QVERIFY(result.succeeded());
    QVERIFY(!asked);
    QCOMPARE(testsupport::readFile(path(source)), content);
    QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/a.jsp"))), content);
    QCOMPARE(viewtest::leftovers(path(QStringLiteral("dest"))), QStringList());
    QCOMPARE(trashed(), QStringList());
}

void TestFileCopy::cancelLeavesNothing_data()
{
    QTest::addColumn<int>("cancelAtCall");
    QTest::addColumn<bool>("replacing");
    QTest::newRow("before the first chunk") << 1 << false;
    QTest::newRow("after the first chunk") << 2 << false;
    QTest::newRow("while replacing") << 2 << true;
}

void TestFileCopy::cancelLeavesNothing()
{
    QFETCH(int, cancelAtCall);
    QFETCH(bool, replacing);
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/big.jar")), randomBytes(24 * 1024 * 1024)));
    if (replacing)
        QVERIFY(testsupport::writeFile(path(QStringLiteral("dest/big.jar")), "old"));
    else
        QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));

    int calls = 0;
    platform::CopyCallbacks callbacks;
    callbacks.confirmReplace = [](const QString &) { return true; };
    // Progress returns false on call number cancelAtCall: 1 cancels before any byte is copied, 2
    // after the first chunk.
    callbacks.progress = [&](qint64, qint64) { return ++calls < cancelAtCall; };
    const auto result = platform::copyFileInto(path(QStringLiteral("src/big.jar")), path(QStringLiteral("dest")), callbacks);

    QCOMPARE(result.outcome, CopyOutcome::Cancelled);
    QCOMPARE(calls, cancelAtCall);
    // A cancelled new copy leaves dest empty; a cancelled replace leaves only the old file,
    // unchanged and not trashed.
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))),
             replacing ? QStringList{QStringLiteral("big.jar")} : QStringList());
    if (replacing)
        QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/big.jar"))), QByteArray("old"));
    QCOMPARE(trashed(), QStringList());
}

void TestFileCopy::failureLeavesNothing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<CopyStep>("step");
    QTest::addColumn<QString>("failedPath");

    QTest::newRow("read-only folder") << "read-only" << false << CopyStep::CreateCopy << "dest";
    QTest::newRow("unreadable file") << "unreadable" << false << CopyStep::OpenSource << "src/a.jar";
    QTest::newRow("a folder chosen") << "folder" << false << CopyStep::SourceNotFile << "src/a.jar";
    QTest::newRow("folder of that name in the way") << "folder in the way" << false << CopyStep::TargetIsFolder << "dest/a.jar";
    QTest::newRow("folder cannot be made") << "file in the path" << false << CopyStep::MakeFolder << "dest/plain/sub";
    // The same 1 MiB size limit makes a 4 MiB transfer fail, either into a free name or over an
    // old file.
    QTest::newRow("disk full") << "disk full" << false << CopyStep::Transfer << "dest/a.jar";
    QTest::newRow("disk full while replacing") << "disk full" << true << CopyStep::Transfer << "dest/a.jar";
    QTest::newRow("no usable trash") << "no trash" << true << CopyStep::TrashOld << "dest/a.jar";
    QTest::newRow("no usable trash, no swap") << "no trash, no swap" << true << CopyStep::TrashOld << "dest/a.jar";
    // The server's folders are never made: only a kind's folder inside an
    // existing application folder.
    QTest::newRow("application folder missing") << "no app folder" << false << CopyStep::FolderMissing << "dest/app";
    QTest::newRow("destination missing, nothing may be made") << "nothing may be made" << false
                                                              << CopyStep::FolderMissing << "dest/lib";
}

void TestFileCopy::failureLeavesNothing()
{
    QFETCH(QString, situation);
    QFETCH(bool, replacing);
    QFETCH(CopyStep, step);
    QFETCH(QString, failedPath);

    QString source = path(QStringLiteral("src/a.jar"));
    QString folder = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(folder));
    if (situation == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(source));
    else
        QVERIFY(testsupport::writeFile(source, randomBytes(4 * 1024 * 1024)));
    if (replacing)
        QVERIFY(testsupport::writeFile(path(QStringLiteral("dest/a.jar")), "old"));

    viewtest::PermissionsEnforced enforced;
    QVERIFY(enforced.isValid());
    std::unique_ptr<FileSizeLimit> limit;
    // The owner keeps read and search rights but loses write, so the temporary cannot be created
    // in dest.
    if (situation == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    else if (situation == QLatin1String("unreadable"))
        QVERIFY(QFile::setPermissions(source, QFile::WriteOwner));
    else if (situation == QLatin1String("folder in the way"))
        QVERIFY(QDir().mkpath(path(QStringLiteral("dest/a.jar"))));
    else if (situation == QLatin1String("file in the path")) {
        // A plain file named "plain" stands where a folder on the target's path would have to be
        // made.
        QVERIFY(testsupport::writeFile(path(QStringLiteral("dest/plain")), "x"));
        folder = path(QStringLiteral("dest/plain/sub"));
    } else if (situation == QLatin1String("disk full"))
        limit = std::make_unique<FileSizeLimit>(1024 * 1024);
    else if (situation == QLatin1String("no app folder"))
        folder = path(QStringLiteral("dest/app/WEB-INF/lib"));
    else if (situation == QLatin1String("nothing may be made"))
        folder = path(QStringLiteral("dest/lib"));
    else if (situation.startsWith(QLatin1String("no trash"))) {
        // A data folder that is a plain file cannot hold a trash.
        QVERIFY(testsupport::writeFile(path(QStringLiteral("not-a-folder")), "x"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("not-a-folder"))));
    }

    platform::CopyCallbacks callbacks;
    callbacks.confirmReplace = [](const QString &) { return true; };
    platform::CopyOptions options;
    // exchange is off for the "no swap" row, which forces the other replace order; that order too
    // must fail before the old file is touched.
    options.exchange = !situation.endsWith(QLatin1String("no swap"));
    // makeFoldersBelow is dest/app for the missing application folder, unset when nothing may be
    // made, and dest otherwise.
    if (situation == QLatin1String("no app folder"))
        options.makeFoldersBelow = path(QStringLiteral("dest/app"));
    else if (situation != QLatin1String("nothing may be made"))
        options.makeFoldersBelow = path(QStringLiteral("dest"));
    const auto result = platform::copyFileInto(source, folder, callbacks, options);
    limit.reset();
    // Gives dest its owner rights back before the checks, so a folder made read-only can be
    // listed.
    QFile::setPermissions(path(QStringLiteral("dest")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(result.outcome, CopyOutcome::Failed);
    QCOMPARE(result.failedStep, step);
    // failedPath names the object of the failing step, for example dest/plain/sub for MakeFolder.
    QCOMPARE(result.failedPath, path(failedPath));
    QVERIFY(!result.reason.isEmpty());
    if (situation == QLatin1String("read-only"))
        QCOMPARE(result.reason, qt_error_string(EACCES));
    if (situation == QLatin1String("disk full"))
        QCOMPARE(result.reason, qt_error_string(EFBIG));
    QCOMPARE(viewtest::leftovers(path(QStringLiteral("dest"))), QStringList());
    if (replacing)
        QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/a.jar"))), QByteArray("old"));
    else if (situation != QLatin1String("folder in the way") && situation != QLatin1String("file in the path"))
        QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))), QStringList());
    QCOMPARE(trashed(), QStringList());
    // Nothing may be written in the current folder, whatever failed.
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("cwd"))), QStringList());
}

void TestFileCopy::replaceNeverLeavesTheNameMissing_data()
{
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("swap, unnamed file") << true << true;
    QTest::newRow("swap, hidden temporary file") << true << false;
    // Without a swap the old order is used, with an unnamed temporary.
    QTest::newRow("no swap on this file system: old order") << false << true;
    QTest::newRow("neither swap nor unnamed files") << false << false;
}

void TestFileCopy::replaceNeverLeavesTheNameMissing()
{
    QFETCH(bool, exchange);
    QFETCH(bool, unnamed);
    // The old content is hex text, 2 MiB long, so it cannot be mistaken for the new random bytes.
    const QByteArray oldContent = randomBytes(1024 * 1024).toHex();
    const QByteArray newContent = randomBytes(24 * 1024 * 1024 + 5);
    const QString target = path(QStringLiteral("dest/lib.jar"));
    QVERIFY(testsupport::writeFile(target, oldContent));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/lib.jar")), newContent));

    // A server polling the name while the copy runs.
    std::atomic<bool> stop{false};
    std::atomic<int> missing{0};
    std::atomic<int> looks{0};
    const QByteArray targetBytes = QFile::encodeName(target);
    // Polls the target with stat in a tight loop; each failed stat counts a moment when the name
    // was missing.
    std::thread watcher([&] {
        while (!stop) {
            struct stat st;
            if (::stat(targetBytes.constData(), &st) != 0)
                ++missing;
            ++looks;
        }
    });
    QStringList hiddenWhileCopying;
    platform::CopyCallbacks callbacks;
    callbacks.confirmReplace = [](const QString &) { return true; };
    bool lookedWhileCopying = false;
    callbacks.progress = [&](qint64 done, qint64) {
        // On the first progress past zero, records the hidden entries in dest plus a marker, so
        // this block runs once. One entry means the temporary had no name, and two mean one hidden
        // name.
        if (done > 0 && hiddenWhileCopying.isEmpty()) {
            hiddenWhileCopying = viewtest::leftovers(path(QStringLiteral("dest"))) << QStringLiteral("seen");
            // On a loaded machine the watcher may not run before the copy
            // ends; let it look at least once while the copy is under way.
            const int before = looks;
            // Waits at most ten seconds for the watcher to look once more while the copy is still
            // under way.
            const QDeadlineTimer deadline(10000);
            while (looks == before && !deadline.hasExpired())
                std::this_thread::yield();
            lookedWhileCopying = looks != before;
        }
        return true;
    };
    platform::CopyOptions options;
    options.exchange = exchange;
    options.unnamedFile = unnamed;
    const auto result = platform::copyFileInto(path(QStringLiteral("src/lib.jar")), path(QStringLiteral("dest")),
                                               callbacks, options);
    stop = true;
    watcher.join();

    QCOMPARE(result.outcome, CopyOutcome::Copied);
    QCOMPARE(testsupport::readFile(target), newContent);
    QCOMPARE(testsupport::readFile(result.trashedOld), oldContent);
    // The trash record names the exact target path.
    QCOMPARE(recordedPath(result.trashedOld), targetBytes);
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))), QStringList{"lib.jar"});
    // The data went to a file with no name at all, or to one hidden name.
    QCOMPARE(hiddenWhileCopying.size(), unnamed ? 1 : 2);
    QVERIFY(lookedWhileCopying);
    // Only a replace done by swap must never leave the name missing; without a swap the count is
    // not checked.
    if (exchange)
        QCOMPARE(int(missing), 0);
}

// A replace killed at any step, then another copy into the folder (which
// sweeps what a killed copy left): the old version is still in its place
// or in the trash.
void TestFileCopy::killedReplaceKeepsTheOldVersion_data()
{
    QTest::addColumn<QString>("killAt");
    // Twelve rows: the first, second or third call of each of four system calls kills the helper.
    for (const char *call : {"fsync", "linkat", "renameat2", "unlinkat"}) {
        for (int nth = 1; nth <= 3; ++nth)
            QTest::addRow("at %s number %d", call, nth) << QStringLiteral("%1:%2").arg(QLatin1String(call)).arg(nth);
    }
}

void TestFileCopy::killedReplaceKeepsTheOldVersion()
{
    QFETCH(QString, killAt);
    // The row is skipped where the tracer used for the kill is not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed");
    const QString folder = path(QStringLiteral("dest"));
    QVERIFY(testsupport::writeFile(folder + QStringLiteral("/index.jsp"), "old version"));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/index.jsp")), "new version"));

    const QStringList call = killAt.split(QLatin1Char(':'));
    QProcess replace;
    // The leak checker of a sanitizer build cannot work under ptrace, and says so as an error.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Appends detect_leaks=0 after any options already set, joined by a colon.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    replace.setProcessEnvironment(environment);
    replace.setProgram(QStringLiteral("strace"));
    // -f follows forks, -qq and -o /dev/null silence the trace, and --inject sends SIGKILL on the
    // nth call named; REPLACE_HELPER is the helper program's path.
    replace.setArguments({QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                          QStringLiteral("--inject=%1:signal=SIGKILL:when=%2").arg(call.at(0), call.at(1)),
                          QStringLiteral(REPLACE_HELPER), path(QStringLiteral("src/index.jsp")), folder});
    replace.start();
    // The helper's exit is not checked, since most rows kill it; it only has to stop within a
    // minute.
    QVERIFY(replace.waitForFinished(60000));

    // A minute later another copy comes into the folder.
    for (const QString &left : viewtest::leftovers(folder)) {
        // Each leftover is dated two minutes back, past the age under which the sweep spares a
        // temporary, so the next copy removes it.
        const QByteArray stale = QFile::encodeName(folder + QLatin1Char('/') + left);
        const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, stale.constData(), old, 0), 0);
    }
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/other.jsp")), "other"));
    // A copy of another file with default callbacks; it must succeed and sweep what the killed
    // helper left.
    QCOMPARE(platform::copyFileInto(path(QStringLiteral("src/other.jsp")), folder).outcome, CopyOutcome::Copied);

    QStringList holders;
    if (testsupport::readFile(folder + QStringLiteral("/index.jsp")) == "old version")
        holders << QStringLiteral("its place");
    const QString files = m_home->dataHome() + QStringLiteral("/Trash/files/");
    for (const QString &name : trashed()) {
        // A trashed copy counts only if its trash record can also be read.
        if (testsupport::readFile(files + name) == "old version" && recordedPath(files + name) != "<no record>")
            holders << name;
    }
    QVERIFY2(!holders.isEmpty(), qPrintable(viewtest::folderEntries(folder).join(QLatin1Char(' '))));
    const QByteArray now = testsupport::readFile(folder + QStringLiteral("/index.jsp"));
    // The name holds one of the two versions in full, never a mix.
    QVERIFY2(now == "old version" || now == "new version", now.constData());
}

void TestFileCopy::changingSourceIsAFailure_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("shrinks") << "shrinks" << false << true;
    QTest::newRow("shrinks while replacing") << "shrinks" << true << true;
    QTest::newRow("shrinks, hidden temporary file") << "shrinks" << false << false;
    QTest::newRow("grows") << "grows" << false << true;
    QTest::newRow("rewritten at the same size") << "rewritten" << true << true;
    // The open file still gives all of its data: what was chosen is copied.
    QTest::newRow("removed while copying") << "removed" << false << true;
}

void TestFileCopy::changingSourceIsAFailure()
{
    QFETCH(QString, change);
    QFETCH(bool, replacing);
    QFETCH(bool, unnamed);
    const QString source = path(QStringLiteral("src/big.jar"));
    const QByteArray content = randomBytes(24 * 1024 * 1024);
    QVERIFY(testsupport::writeFile(source, content));
    // An hour old, so that a rewrite shows in the time even on coarse clocks.
    const QByteArray sourceBytes = QFile::encodeName(source);
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, sourceBytes.constData(), anHourAgo, 0), 0);
    QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));
    if (replacing)
        QVERIFY(testsupport::writeFile(path(QStringLiteral("dest/big.jar")), "old"));

    bool changed = false;
    platform::CopyCallbacks callbacks;
    callbacks.confirmReplace = [](const QString &) { return true; };
    // Changes the source once, on the first progress after some bytes were copied.
    callbacks.progress = [&](qint64 done, qint64) {
        if (done == 0 || changed)
            return true;
        changed = true;
        if (change == QLatin1String("shrinks"))
            ::truncate(sourceBytes.constData(), 16 * 1024 * 1024);
        else if (change == QLatin1String("removed"))
            QFile::remove(source);
        // "grows" appends; "rewritten" opens read-write and overwrites the start, so the size
        // stays the same.
        if (change == QLatin1String("grows") || change == QLatin1String("rewritten")) {
            QFile file(source);
            if (file.open(change == QLatin1String("grows") ? QIODevice::Append : QIODevice::ReadWrite))
                file.write("changed");
        }
        return true;
    };
    platform::CopyOptions options;
    options.unnamedFile = unnamed;
    const auto result = platform::copyFileInto(source, path(QStringLiteral("dest")), callbacks, options);

    QVERIFY(changed);
    QCOMPARE(viewtest::leftovers(path(QStringLiteral("dest"))), QStringList());
    // A removed source is still read through the descriptor already open, so the copy completes
    // with all of the content.
    if (change == QLatin1String("removed")) {
        QCOMPARE(result.outcome, CopyOutcome::Copied);
        QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/big.jar"))), content);
        return;
    }
    QCOMPARE(result.outcome, CopyOutcome::Failed);
    // Every other change fails at SourceChanged, with the source as the failed path.
    QCOMPARE(result.failedStep, CopyStep::SourceChanged);
    QCOMPARE(result.failedPath, source);
    QVERIFY(!result.reason.isEmpty());
    // The destination keeps what it had.
    if (replacing)
        QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/big.jar"))), QByteArray("old"));
    else
        QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))), QStringList());
    QCOMPARE(trashed(), QStringList());
}

void TestFileCopy::killedCopyLeavesNothing_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed file") << true;
    QTest::newRow("hidden temporary file, swept by the next copy") << false;
}

void TestFileCopy::killedCopyLeavesNothing()
{
    QFETCH(bool, unnamed);
    const QString source = path(QStringLiteral("src/big.jar"));
    QVERIFY(testsupport::writeFile(source, randomBytes(40 * 1024 * 1024)));
    QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));
    platform::CopyOptions options;
    options.unnamedFile = unnamed;

    // The child copies and stops half way until it is killed.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    // The child runs the copy while the parent waits on the pipe for the sign that it is half way.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        platform::CopyCallbacks callbacks;
        // Once bytes are written, the child sends one byte and then pauses until it is killed, so
        // the kill always lands in the middle of the transfer.
        callbacks.progress = [&](qint64 done, qint64) {
            if (done > 0) {
                (void)::write(ready[1], "x", 1);
                for (;;)
                    ::pause();
            }
            return true;
        };
        // _exit(1) is reached only if the copy returns, which the pause above prevents.
        platform::copyFileInto(source, path(QStringLiteral("dest")), callbacks, options);
        ::_exit(1);
    }
    ::close(ready[1]);
    pollfd waiting{ready[0], POLLIN, 0};
    // Waits up to a minute for the child's byte before killing it.
    QCOMPARE(::poll(&waiting, 1, 60000), 1);
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    ::close(ready[0]);
    // SIGKILL gives the child no chance to clean up, so only the way the temporary was made
    // decides what is left.
    QCOMPARE(::kill(child, SIGKILL), 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));

    const QStringList left = viewtest::leftovers(path(QStringLiteral("dest")));
    // An unnamed temporary vanished with the process; a hidden one stays behind as the only
    // leftover.
    if (unnamed) {
        QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))), QStringList());
    } else {
        QCOMPARE(left.size(), 1);
        // The next copy, a minute and more later, removes it.
        const QByteArray stale = QFile::encodeName(path(QStringLiteral("dest/")) + left.constFirst());
        const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, stale.constData(), old, 0), 0);
    }
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/next.jsp")), "next"));
    // Default callbacks with the same options; this copy must sweep the aged leftover, so that
    // only next.jsp remains.
    const auto next = platform::copyFileInto(path(QStringLiteral("src/next.jsp")), path(QStringLiteral("dest")), {}, options);
    QCOMPARE(next.outcome, CopyOutcome::Copied);
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))), QStringList{"next.jsp"});
}

void TestFileCopy::staleTemporariesAreSwept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("sweep"); // "copy": each copy sweeps; "set": once for a set, then copies that do not
    QTest::newRow("ours, old, nobody holds it") << ".brewdeck-copy-00000000deadbeef" << 120 << false << true << "copy";
    // Twenty seconds old is under the minute, so the sweep spares it.
    QTest::newRow("ours, under a minute old") << ".brewdeck-copy-00000000deadbeef" << 20 << false << false << "copy";
    QTest::newRow("ours, old, a copy still writes it") << ".brewdeck-copy-00000000deadbeef" << 120 << true << false
                                                       << "copy";
    // A hidden file without the prefix of the copy's own temporaries is never swept, whatever its
    // age.
    QTest::newRow("someone else's hidden file") << ".partial-download.jar" << 3600 << false << false << "copy";
    QTest::newRow("ours, old, swept once for the set") << ".brewdeck-copy-00000000deadbeef" << 120 << false << true
                                                       << "set";
    QTest::newRow("ours, old, held, swept once for the set") << ".brewdeck-copy-00000000deadbeef" << 120 << true
                                                             << false << "set";
    QTest::newRow("ours, old, copies that do not sweep") << ".brewdeck-copy-00000000deadbeef" << 120 << false
                                                         << false << "none";
}

void TestFileCopy::staleTemporariesAreSwept()
{
    QFETCH(QString, name);
    QFETCH(int, ageSeconds);
    QFETCH(bool, held);
    QFETCH(bool, removed);
    QFETCH(QString, sweep);
    const QString stale = path(QStringLiteral("dest/")) + name;
    QVERIFY(testsupport::writeFile(stale, "half a copy"));
    const QByteArray staleBytes = QFile::encodeName(stale);
    // Both the access time and the change time are set back by the row's age.
    const timespec when[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, staleBytes.constData(), when, 0), 0);
    // The file is kept open in every row, so only the lock, and not the open itself, tells held
    // rows from the others.
    const int holder = ::open(staleBytes.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    if (held)
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/a.jsp")), "a"));

    // In "set" rows the sweep runs once before the copies, which then run with sweeping off.
    if (sweep == QLatin1String("set"))
        platform::sweepCopyTemporaries(path(QStringLiteral("dest")));
    // Two copies, unnamed and then hidden; each result is removed, so the next copy again finds a
    // free name. options.sweep is on only in "copy" rows.
    for (bool unnamed : {true, false}) {
        platform::CopyOptions options;
        options.unnamedFile = unnamed;
        options.sweep = sweep == QLatin1String("copy");
        QVERIFY(platform::copyFileInto(path(QStringLiteral("src/a.jsp")), path(QStringLiteral("dest")), {}, options)
                    .succeeded());
        QFile::remove(path(QStringLiteral("dest/a.jsp")));
    }
    ::close(holder);

    QCOMPARE(QFileInfo::exists(stale), !removed);
}

void TestFileCopy::badInput_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<CopyStep>("step"); // None: copied, and replaced again
    QTest::addColumn<int>("reasonErrno");

    const auto ok = [](const char *row, const QByteArray &name) {
        QTest::newRow(row) << name << QString() << CopyStep::None << 0;
    };
    ok("spaces", "my page.jsp");
    ok("quotes", "it's \"quoted\".jsp");
    ok("command substitution", "$(touch pwned).jsp");
    ok("semicolon", "a;touch pwned.jsp");
    ok("backquotes", "`touch pwned`.jsp");
    ok("newline", "line\nbreak.jsp");
    ok("leading dash", "-rf.jsp");
    ok("percent", "100%.jsp");
    ok("hash and question mark", "a#b?c.jsp");
    // 251 n's plus ".jsp" make 255 bytes.
    ok("255 bytes", QByteArray(251, 'n') + ".jsp");
    // 83 Chinese characters of three bytes each make 249 bytes; with "ab.jsp" the name is 255
    // bytes.
    ok("255 bytes of Chinese", QString(QStringLiteral("页").repeated(83)).toUtf8() + "ab.jsp");

    // Bytes that are not valid UTF-8 fail at NameNotUtf8 with EILSEQ.
    QTest::newRow("not UTF-8") << QByteArray("bad\xe9\xff.jsp") << QString() << CopyStep::NameNotUtf8 << EILSEQ;
    QTest::newRow("source path over 4096 bytes") << QByteArray("deep.jsp") << "deep source" << CopyStep::OpenSource
                                                 << ENAMETOOLONG;
    QTest::newRow("destination path over 4096 bytes") << QByteArray("a.jsp") << "deep destination"
                                                      << CopyStep::CreateCopy << ENAMETOOLONG;
    QTest::newRow("read-only destination, ordinary user") << QByteArray("a.jsp") << "unprivileged"
                                                          << CopyStep::CreateCopy << EACCES;
    // The file system is too small for the content, so the transfer fails with ENOSPC.
    QTest::newRow("full file system") << QByteArray("big.jar") << "full" << CopyStep::Transfer << ENOSPC;
    // The file is never created, so opening it fails with ENOENT.
    QTest::newRow("source vanished before the copy") << QByteArray("gone.jsp") << "vanished" << CopyStep::OpenSource
                                                     << ENOENT;
    QTest::newRow("a named pipe") << QByteArray("pipe.jsp") << "fifo" << CopyStep::SourceNotFile << EINVAL;
}

void TestFileCopy::badInput()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, situation);
    QFETCH(CopyStep, step);
    QFETCH(int, reasonErrno);

    QVERIFY(QDir().mkpath(path(QStringLiteral("src"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));
    QByteArray sourceBytes = QFile::encodeName(path(QStringLiteral("src/"))) + name;
    QByteArray folderBytes = QFile::encodeName(path(QStringLiteral("dest")));
    QByteArray content = "content of " + name;
    std::unique_ptr<TmpfsMount> mount;
    // The folder chain is over 4200 bytes long and the source file in it is never made, so the
    // open fails with ENAMETOOLONG before any missing-file error.
    if (situation == QLatin1String("deep source")) {
        sourceBytes = makeDeepFolder(QFile::encodeName(path(QStringLiteral("src"))), 4200) + '/' + name;
        QVERIFY(sourceBytes.size() > 4096);
    } else if (situation == QLatin1String("deep destination")) {
        folderBytes = makeDeepFolder(folderBytes, 4200);
    } else if (situation == QLatin1String("full")) {
        // A 1m tmpfs cannot hold 4 MiB of content; where the mount cannot be made, the row is
        // skipped with the reason.
        mount = std::make_unique<TmpfsMount>(path(QStringLiteral("small")), "1m");
        if (!mount->isValid())
            QSKIP(mount->whyNot().constData());
        folderBytes = QFile::encodeName(path(QStringLiteral("small")));
        content = randomBytes(4 * 1024 * 1024);
    }
    if (situation == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(sourceBytes.constData(), 0644), 0);
    } else if (situation != QLatin1String("vanished") && situation != QLatin1String("deep source")) {
        // Written with open and write on the raw bytes, because a name that is not UTF-8 cannot
        // pass through a QString.
        const int fd = ::open(sourceBytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
    }
    // The source as the program gets it, from a dialog: text.
    const QString source = QFile::decodeName(sourceBytes);
    const QString folder = QFile::decodeName(folderBytes);

    platform::CopyResult result;
    if (situation == QLatin1String("unprivileged")) {
        // An ordinary user in a child: the folders it must reach are open to
        // all, the destination writable only by root.
        // Run by an ordinary user already, the folder is simply read-only.
        const bool root = ::geteuid() == 0;
        // The scratch, src and dest folders become fully open to the owner and readable and
        // searchable by others.
        for (const QString &dir : {m_dir->path(), path(QStringLiteral("src")), path(QStringLiteral("dest"))})
            QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                   | QFile::ExeOther));
        if (!root)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Privileges are dropped only in the forked child, so the test process keeps them; the
        // answer is the describe text or a short error phrase.
        const QByteArray answer = inChild([&]() -> QByteArray {
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                return "cannot drop privileges";
            if (::geteuid() == 0)
                return "still root";
            return describe(platform::copyFileInto(source, folder));
        });
        // Compared as text: outcome number, step number and reason.
        QCOMPARE(answer, QByteArray::number(int(CopyOutcome::Failed)) + ' ' + QByteArray::number(int(step)) + ' '
                              + qt_error_string(reasonErrno).toUtf8());
        QCOMPARE(viewtest::folderEntries(folder), QStringList());
        return;
    }
    result = platform::copyFileInto(source, folder);

    // Nothing ever ran a name as a command.
    for (const QString &dir : {path(QStringLiteral("cwd")), path(QStringLiteral("src")), folder})
        QVERIFY(!viewtest::folderEntries(dir).contains(QStringLiteral("pwned")));
    // No row, failed or copied, leaves a hidden temporary in the destination.
    QCOMPARE(viewtest::leftovers(folder), QStringList());
    if (step != CopyStep::None) {
        QCOMPARE(result.outcome, CopyOutcome::Failed);
        QCOMPARE(result.failedStep, step);
        QCOMPARE(result.reason, qt_error_string(reasonErrno));
        QCOMPARE(viewtest::folderEntries(folder), QStringList());
        return;
    }

    QCOMPARE(result.outcome, CopyOutcome::Copied);
    const QByteArray target = folderBytes + '/' + name;
    QCOMPARE(QFile::encodeName(result.target), target);
    QCOMPARE(testsupport::readFile(result.target), content);
    // A pattern listing finds the file under its exact bytes, even with a newline or other odd
    // characters in the name.
    QCOMPARE(platform::listMatchingFiles(folder + QStringLiteral("/*.jsp")), QStringList{QFile::decodeName(name)});

    // Replacing it keeps the name, and the trash record gives it back exactly.
    QVERIFY(testsupport::writeFile(source, "newer"));
    platform::CopyCallbacks callbacks;
    callbacks.confirmReplace = [](const QString &) { return true; };
    // The second copy replaces the first, with the question always answered yes.
    const auto again = platform::copyFileInto(source, folder, callbacks);
    QCOMPARE(again.outcome, CopyOutcome::Copied);
    QCOMPARE(testsupport::readFile(result.target), QByteArray("newer"));
    QCOMPARE(testsupport::readFile(again.trashedOld), content);
    // The record gives back the target's exact bytes, so the old file can be returned to its name.
    QCOMPARE(recordedPath(again.trashedOld), target);
}

void TestFileCopy::sourceMustBeTheFileLookedAt_data()
{
    // How the source was when it was looked at, what is at its path when
    // the copy opens it, and whether the copy goes ahead.
    QTest::addColumn<QString>("lookedAt"); // "file" or "link" (to a file beside it)
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("copied");

    QTest::newRow("the same file") << "file" << "same" << true;
    QTest::newRow("the same link to the same file") << "link" << "same" << true;
    QTest::newRow("a file swapped for a link to ours") << "file" << "link to ours" << false;
    QTest::newRow("a file swapped for a link to itself") << "file" << "link to the file" << false;
    QTest::newRow("a file swapped for another file") << "file" << "another file" << false;
    QTest::newRow("a link turned to ours") << "link" << "link to ours" << false;
    QTest::newRow("a file swapped for a named pipe") << "file" << "pipe" << false;
    QTest::newRow("a link turned to a named pipe") << "link" << "link to a pipe" << false;
    // A folder on the path is renamed away and a link to ours put in its place, while the last
    // component keeps its name.
    QTest::newRow("a folder on the way swapped for a link") << "file" << "folder link" << false;
}

// The copy takes the file that was looked at (by device and inode) or none:
// another user's link, put where a file of the dropped folder was, never
// makes the copy read a file of ours. Nothing is read, nothing is written,
// and a pipe never holds it up.
void TestFileCopy::sourceMustBeTheFileLookedAt()
{
    QFETCH(QString, lookedAt);
    QFETCH(QString, now);
    QFETCH(bool, copied);

    const QByteArray secret = "password=hunter2";
    QVERIFY(testsupport::writeFile(path(QStringLiteral("ours/secret.txt")), secret));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("ours/notes.txt")), secret));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("shared/in/notes.txt")), "course notes"));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("shared/in/real.txt")), "course notes"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));
    // Link rows look at alias.txt, a relative link to real.txt beside it; the other rows look at
    // notes.txt directly.
    const QString source = path(QStringLiteral("shared/in/") + (lookedAt == QLatin1String("link") ? "alias.txt" : "notes.txt"));
    if (lookedAt == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("real.txt"), source));
    struct stat st;
    // stat follows links, so for link rows the recorded device and inode are those of real.txt.
    QCOMPARE(::stat(QFile::encodeName(source).constData(), &st), 0);
    platform::CopyOptions options;
    // The second field is true only for link rows; the device and inode are what the copy must
    // find when it opens the source.
    options.expectSource = {true, lookedAt == QLatin1String("link"), quint64(st.st_dev), quint64(st.st_ino)};

    const QByteArray sourceBytes = QFile::encodeName(source);
    // A hard link keeps the same inode alive after the source name is unlinked below.
    if (now == QLatin1String("link to the file"))
        QCOMPARE(::link(sourceBytes.constData(), (sourceBytes + ".keep").constData()), 0);
    if (now == QLatin1String("another file") || now == QLatin1String("pipe")) {
        // Made before the old one goes, so that it cannot reuse its inode.
        if (now == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("shared/in/other.tmp"))).constData(), 0600), 0);
        else
            QVERIFY(testsupport::writeFile(path(QStringLiteral("shared/in/other.tmp")), "course notez"));
        // The rename puts the new entry over the source name in one step.
        QCOMPARE(::rename(QFile::encodeName(path(QStringLiteral("shared/in/other.tmp"))).constData(),
                          sourceBytes.constData()),
                 0);
    } else if (now != QLatin1String("same") && now != QLatin1String("folder link")) {
        // The remaining rows, except "same" and "folder link", remove the source name before
        // putting something new there.
        QCOMPARE(::unlink(sourceBytes.constData()), 0);
    }
    if (now == QLatin1String("link to ours")) {
        QVERIFY(QFile::link(path(QStringLiteral("ours/secret.txt")), source));
    } else if (now == QLatin1String("link to the file")) {
        // The very file, but now through a link at the last step that was
        // not there when it was looked at.
        QVERIFY(QFile::link(QStringLiteral("notes.txt.keep"), source));
    } else if (now == QLatin1String("link to a pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("ours/pipe"))).constData(), 0600), 0);
        QVERIFY(QFile::link(path(QStringLiteral("ours/pipe")), source));
    } else if (now == QLatin1String("folder link")) {
        QVERIFY(QDir().rename(path(QStringLiteral("shared/in")), path(QStringLiteral("shared/was-in"))));
        QVERIFY(QFile::link(path(QStringLiteral("ours")), path(QStringLiteral("shared/in"))));
    }

    // No confirmReplace is given, since dest is empty.
    const platform::CopyResult result = platform::copyFileInto(source, path(QStringLiteral("dest")), {}, options);

    const QString target = path(QStringLiteral("dest/")) + QFileInfo(source).fileName();
    if (copied) {
        QCOMPARE(result.outcome, CopyOutcome::Copied);
        QCOMPARE(testsupport::readFile(target), QByteArray("course notes"));
        return;
    }
    QCOMPARE(result.outcome, CopyOutcome::Failed);
    QCOMPARE(result.failedStep, CopyStep::SourceReplaced);
    QCOMPARE(result.failedPath, source);
    // A refused source leaves the destination empty.
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))), QStringList());
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
