/*
 * Tests the steps that atomic writes are built from, inside a scratch "dest" folder: HiddenFile's
 * create, nameHidden, publish, swapWith, replace and discard, then renameNoReplace and copyBytes.
 * Each HiddenFile test opens "dest" through openFolder, whose descriptor m_folder keeps open,
 * makes a temporary there, and checks both the entry at the target name and the folder's
 * leftovers. The data rows choose an unnamed or a hidden-name temporary and what already holds the
 * name. For copyBytes they choose the source kind, size, limit and failure.
 */
#include "CoreSupport.h"
#include "FileHelpers.h"
#include "FileSuite.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::HiddenFile;
using platform::TransferEnd;
using platformtest::randomBytes;

Q_DECLARE_METATYPE(platform::TransferEnd)

namespace {

// Stands for "no limit" in copyBytes when a row gives -1.
constexpr qint64 kToTheEnd = std::numeric_limits<qint64>::max();

// What a folder holds under a name: its content for a file, or what it is.
QByteArray entryAt(const QString &path)
{
    // lstat rather than stat, so a link is reported as a link and never followed to what it names.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "<none>";
    if (S_ISLNK(st.st_mode))
        return "<link>";
    if (S_ISDIR(st.st_mode))
        return "<folder>";
    return testsupport::readFile(path);
}

} // namespace

// The steps every atomic write is made of: a hidden temporary that nobody
// sees and that leaves nothing when it is not published, a name given never
// over another entry, a swap, and the bytes copied whatever the source does.
class TestAtomicFile : public platformtest::FileSuite
{
    Q_OBJECT

private slots:
    void publishesNeverOverAnEntry_data();
    void publishesNeverOverAnEntry();
    void unpublishedLeavesNothing_data();
    void unpublishedLeavesNothing();
    void swapsAndReplaces_data();
    void swapsAndReplaces();
    void renamesNeverOverAnEntry();
    void copiesTheBytes_data();
    void copiesTheBytes();
    void copyStopsAtAFailureOrACancel_data();
    void copyStopsAtAFailureOrACancel();

private:
    // The scratch folder "dest", open.
    int openFolder();
    // Keeps the "dest" descriptor open for the whole test, as the anchor for every call relative
    // to the folder.
    platform::Descriptor m_folder;
};

int TestAtomicFile::openFolder()
{
    QDir().mkpath(path(QStringLiteral("dest")));
    // O_PATH opens the folder only as an anchor for calls made relative to it, not for reading.
    m_folder.adopt(::open(QFile::encodeName(path(QStringLiteral("dest"))).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return m_folder.get();
}

void TestAtomicFile::publishesNeverOverAnEntry_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<QString>("inTheWay"); // what holds the name already
    // Eight rows: each of the two temporary kinds against a free name, a file, a dangling link and
    // a folder.
    for (const bool unnamed : {true, false}) {
        const char *kind = unnamed ? "unnamed" : "hidden name";
        for (const char *entry : {"", "file", "link to nowhere", "folder"})
            QTest::addRow("%s, %s", kind, *entry ? entry : "free name") << unnamed << QString::fromLatin1(entry);
    }
}

void TestAtomicFile::publishesNeverOverAnEntry()
{
    QFETCH(bool, unnamed);
    QFETCH(QString, inTheWay);
    const int folder = openFolder();
    QVERIFY(folder >= 0);
    const QString target = path(QStringLiteral("dest/a.jsp"));
    // The link points at a path that is never created, so a publish that followed links or checked
    // with stat would take the name for free.
    if (inTheWay == QLatin1String("file"))
        QVERIFY(testsupport::writeFile(target, "there first"));
    else if (inTheWay == QLatin1String("link to nowhere"))
        QVERIFY(QFile::link(path(QStringLiteral("nowhere")), target));
    else if (inTheWay == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(target));
    // The entry is recorded before the publish, so a failed publish can be shown to have left it
    // exactly as it was.
    const QByteArray before = entryAt(target);

    HiddenFile file;
    // The last argument chooses a file with no name in the folder, or one under a hidden name that
    // starts with the given prefix.
    QVERIFY(file.create(folder, ".test-", 0644, unnamed));
    // An unnamed temporary reports an empty name; a hidden one reports its name.
    QCOMPARE(file.name().isEmpty(), unnamed);
    QVERIFY(platform::writeAll(file.fd(), "new", 3));
    QVERIFY(file.sync());
    const bool published = file.publish("a.jsp");
    // errno is saved at once, before discard can overwrite it.
    const int error = errno;
    file.discard();

    // The publish succeeds only on a free name. Any existing entry, even a dangling link or a
    // folder, fails it with EEXIST and is left unchanged.
    QCOMPARE(published, inTheWay.isEmpty());
    if (published) {
        QCOMPARE(testsupport::readFile(target), QByteArray("new"));
    } else {
        QCOMPARE(error, EEXIST);
        QCOMPARE(entryAt(target), before);
    }
    // After discard, neither kind of temporary leaves a hidden entry, whether or not it was
    // published.
    QCOMPARE(viewtest::leftovers(path(QStringLiteral("dest"))), QStringList());
}

void TestAtomicFile::unpublishedLeavesNothing_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("namedLater");
    QTest::newRow("unnamed") << true << false;
    QTest::newRow("unnamed, then given a hidden name") << true << true;
    QTest::newRow("hidden name from the start") << false << false;
}

void TestAtomicFile::unpublishedLeavesNothing()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, namedLater);
    const int folder = openFolder();
    {
        // The inner scope ends with the HiddenFile destroyed unpublished, which must remove every
        // trace of it.
        HiddenFile file;
        QVERIFY(file.create(folder, ".test-", 0600, unnamed));
        QVERIFY(platform::writeAll(file.fd(), "half", 4));
        if (namedLater)
            QVERIFY(file.nameHidden());
        // A hidden name is ours alone: others see it locked.
        if (!file.name().isEmpty()) {
            QVERIFY(file.name().startsWith(".test-"));
            QCOMPARE(viewtest::leftovers(path(QStringLiteral("dest"))), QStringList{QString::fromLatin1(file.name())});
            // A second descriptor stands in for another process. flock with LOCK_NB fails on it
            // because the temporary already holds the exclusive lock.
            platform::Descriptor other(::openat(folder, file.name().constData(), O_RDONLY | O_CLOEXEC));
            QVERIFY(::flock(other.get(), LOCK_EX | LOCK_NB) != 0);
        }
    }
    // Once the HiddenFile is gone without a publish, the folder is empty for every row, whichever
    // kind of temporary it was.
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))), QStringList());
}

void TestAtomicFile::swapsAndReplaces_data()
{
    QTest::addColumn<bool>("swap");
    QTest::newRow("swap: the old file under the hidden name until discarded") << true;
    QTest::newRow("rename over the old file") << false;
}

void TestAtomicFile::swapsAndReplaces()
{
    QFETCH(bool, swap);
    const int folder = openFolder();
    QVERIFY(testsupport::writeFile(path(QStringLiteral("dest/a.jsp")), "old"));
    HiddenFile file;
    QVERIFY(file.create(folder, ".test-", 0644));
    QVERIFY(platform::writeAll(file.fd(), "new", 3));
    // swapWith and replace act on a name in the folder, so the temporary gets a hidden one first
    // and is closed before the swap.
    QVERIFY(file.nameHidden());
    QVERIFY(file.close());
    const QString hidden = path(QStringLiteral("dest/")) + QString::fromLatin1(file.name());

    if (swap) {
        // A swap refused for a reason that swapUnsupported accepts skips the row. Any other
        // failure goes on to the checks below and fails them.
        if (!file.swapWith("a.jsp") && platform::swapUnsupported(errno))
            QSKIP("this file system cannot swap two names");
        // After a swap, the old content sits under the hidden name until discard removes it.
        QCOMPARE(testsupport::readFile(hidden), QByteArray("old"));
    } else {
        QVERIFY(file.replace("a.jsp"));
        // A rename over the old file uses up the hidden name, so the name reads back empty.
        QVERIFY(file.name().isEmpty());
    }
    QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/a.jsp"))), QByteArray("new"));
    file.discard();
    // Either way, discard leaves a.jsp alone in the folder, holding the new bytes.
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("dest"))), QStringList{"a.jsp"});
    QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/a.jsp"))), QByteArray("new"));
}

void TestAtomicFile::renamesNeverOverAnEntry()
{
    QVERIFY(testsupport::writeFile(path(QStringLiteral("one/a.jsp")), "one"));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("two/a.jsp")), "two"));
    QVERIFY(testsupport::writeFile(path(QStringLiteral("one/b.jsp")), "b"));
    const platform::Descriptor one(::open(QFile::encodeName(path(QStringLiteral("one"))).constData(), O_PATH | O_DIRECTORY));
    const platform::Descriptor two(::open(QFile::encodeName(path(QStringLiteral("two"))).constData(), O_PATH | O_DIRECTORY));

    // A move onto a name that exists in another folder fails with EEXIST, and both files keep
    // their content.
    QVERIFY(!platform::renameNoReplace(one.get(), "a.jsp", two.get(), "a.jsp"));
    QCOMPARE(errno, EEXIST);
    QCOMPARE(testsupport::readFile(path(QStringLiteral("one/a.jsp"))), QByteArray("one"));
    QCOMPARE(testsupport::readFile(path(QStringLiteral("two/a.jsp"))), QByteArray("two"));

    // A move onto a free name succeeds, so b.jsp leaves "one" and turns up in "two".
    QVERIFY(platform::renameNoReplace(one.get(), "b.jsp", two.get(), "b.jsp"));
    QCOMPARE(viewtest::folderEntries(path(QStringLiteral("one"))), QStringList{"a.jsp"});
    QCOMPARE(testsupport::readFile(path(QStringLiteral("two/b.jsp"))), QByteArray("b"));
}

void TestAtomicFile::copiesTheBytes_data()
{
    QTest::addColumn<QString>("source"); // "file", or "pipe": read and written, not copied by the kernel
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit"); // -1: to the end
    QTest::addColumn<qint64>("expectedDone");

    for (const char *source : {"file", "pipe"}) {
        // Sizes run from empty, through one byte below and exactly at 64 KiB, to several
        // mebibytes; each is copied to the end, so done equals size.
        for (const qint64 size : {qint64(0), qint64(1), qint64(64 * 1024 - 1), qint64(64 * 1024),
                                  qint64(1024 * 1024 + 3), qint64(9 * 1024 * 1024 + 5)})
            QTest::addRow("%s of %lld bytes", source, size) << source << size << qint64(-1) << size;
    }
    // A source that grows while it is copied is not followed for ever: one
    // byte past the size it had shows it.
    QTest::newRow("file, one byte past its size") << "file" << qint64(9 * 1024 * 1024 + 5) << qint64(4 * 1024 * 1024 + 1)
                                                  << qint64(4 * 1024 * 1024 + 1);
    // In both limit rows the copy stops at the limit and still ends Done, with done equal to the
    // limit, for example 1048577 of a 3145728-byte pipe.
    QTest::newRow("pipe, one byte past its size") << "pipe" << qint64(3 * 1024 * 1024) << qint64(1024 * 1024 + 1)
                                                  << qint64(1024 * 1024 + 1);
}

void TestAtomicFile::copiesTheBytes()
{
    QFETCH(QString, source);
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(qint64, expectedDone);
    // The fixed-seed content lets the copy be compared byte for byte with a prefix of it.
    const QByteArray content = randomBytes(size);
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/a.jar")), content));
    QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));

    platform::Descriptor in;
    std::thread feeder;
    if (source == QLatin1String("pipe")) {
        // The feeder meets a closed pipe when the copy stops short.
        std::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        in.adopt(fds[0]);
        // Written by another thread in pieces, as a slow producer would.
        feeder = std::thread([fds, &content] {
            // The feeder writes 100000-byte pieces with the last one shorter: 3145728 bytes make
            // 31 full pieces and one of 45728.
            for (qsizetype at = 0; at < content.size(); at += 100000)
                platform::writeAll(fds[1], content.constData() + at, size_t(qMin<qsizetype>(100000, content.size() - at)));
            ::close(fds[1]);
        });
    } else {
        in.adopt(::open(QFile::encodeName(path(QStringLiteral("src/a.jar"))).constData(), O_RDONLY | O_CLOEXEC));
    }
    // O_EXCL makes sure the destination is a new, empty file.
    platform::Descriptor out(::open(QFile::encodeName(path(QStringLiteral("dest/a.jar"))).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    QVERIFY(in.get() >= 0 && out.get() >= 0);

    QList<qint64> seen;
    qint64 done = -1;
    int error = 0;
    // size is the expected total, and a limit of -1 becomes kToTheEnd. The progress callback
    // records each sofar value and always lets the copy go on.
    const TransferEnd end = platform::copyBytes(in.get(), out.get(), size, limit < 0 ? kToTheEnd : limit,
                                                [&seen](qint64 sofar, qint64) {
                                                    seen << sofar;
                                                    return true;
                                                },
                                                done, error);
    // The rest of the pipe goes unread.
    in.reset();
    // The join waits until the read end is closed: a feeder blocked on a full pipe then gets
    // EPIPE, since SIGPIPE is ignored, and finishes.
    if (feeder.joinable())
        feeder.join();

    QCOMPARE(end, TransferEnd::Done);
    QCOMPARE(error, 0);
    QCOMPARE(done, expectedDone);
    QCOMPARE(testsupport::readFile(path(QStringLiteral("dest/a.jar"))), content.left(expectedDone));
    // Progress is first reported at 0 and last at exactly the bytes done.
    QCOMPARE(seen.constFirst(), 0);
    QCOMPARE(seen.constLast(), expectedDone);
}

void TestAtomicFile::copyStopsAtAFailureOrACancel_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<TransferEnd>("end");
    QTest::addColumn<int>("error");
    QTest::newRow("cancelled before the first byte") << "cancel at 0" << TransferEnd::Cancelled << 0;
    QTest::newRow("cancelled after the first chunk") << "cancel later" << TransferEnd::Cancelled << 0;
    // Under a 1 MiB limit the first write past it fails with EFBIG; the suite ignores SIGXFSZ, so
    // the process is not killed.
    QTest::newRow("a write past the file size limit") << "size limit" << TransferEnd::Error << EFBIG;
    // The source is opened write-only, so every read from it fails with EBADF.
    QTest::newRow("a source that cannot be read") << "write-only source" << TransferEnd::Error << EBADF;
}

void TestAtomicFile::copyStopsAtAFailureOrACancel()
{
    QFETCH(QString, situation);
    QFETCH(TransferEnd, end);
    QFETCH(int, error);
    // 20 MiB of content, well past the 1 MiB size limit and the first chunk.
    const QByteArray content = randomBytes(20 * 1024 * 1024);
    QVERIFY(testsupport::writeFile(path(QStringLiteral("src/a.jar")), content));
    QVERIFY(QDir().mkpath(path(QStringLiteral("dest"))));
    const platform::Descriptor in(::open(QFile::encodeName(path(QStringLiteral("src/a.jar"))).constData(),
                                         (situation == QLatin1String("write-only source") ? O_WRONLY : O_RDONLY) | O_CLOEXEC));
    const platform::Descriptor out(::open(QFile::encodeName(path(QStringLiteral("dest/a.jar"))).constData(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    QVERIFY(in.get() >= 0 && out.get() >= 0);

    int calls = 0;
    // Returning false cancels. "cancel at 0" cancels on the first call, and "cancel later" on the
    // second.
    const auto progress = [&](qint64, qint64) {
        ++calls;
        return !(situation == QLatin1String("cancel at 0") || (situation == QLatin1String("cancel later") && calls > 1));
    };
    // The limit lasts only around the copy and is reset right after, so the checks that follow
    // write and read freely.
    std::unique_ptr<platformtest::FileSizeLimit> limit;
    if (situation == QLatin1String("size limit"))
        limit = std::make_unique<platformtest::FileSizeLimit>(1024 * 1024);
    qint64 done = -1;
    int failure = 0;
    // The limit is one byte more than the content, so it never stops the copy; only the failure or
    // the cancel can.
    const TransferEnd ended = platform::copyBytes(in.get(), out.get(), content.size(), content.size() + 1, progress,
                                                  done, failure);
    limit.reset();

    QCOMPARE(ended, end);
    QCOMPARE(failure, error);
    if (situation == QLatin1String("cancel at 0")) {
        QCOMPARE(done, 0);
        // A cancel at 0 means progress was asked exactly once and no byte was written.
        QCOMPARE(calls, 1);
    } else if (situation == QLatin1String("cancel later")) {
        QCOMPARE(calls, 2);
        QVERIFY(done > 0 && done < content.size());
    }
    // In every row the destination ends shorter than the source, so no failure or cancel let the
    // whole copy through.
    QVERIFY(QFileInfo(path(QStringLiteral("dest/a.jar"))).size() < content.size());
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
