/*
 * Provides shared helpers and a per-test fixture for the file tests. The helpers give fixed-seed
 * random content, a scoped limit on file size, work run in a forked child whose returned bytes
 * come back through a pipe, removal of a tree by descriptors, and reading of trash records.
 * FileSuite::init makes a fresh sandboxed home and scratch folder, then moves the current folder
 * into the scratch "cwd". cleanup returns to the folder that initTestCase saved, reopens "dest"
 * and "src", removes the scratch tree by descriptors and drops both objects.
 */
#include "FileSuite.h"

#include "FileHelpers.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platformtest {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failing row can be repeated; fillRange
    // writes size / 4 words, for example 4096 words for 16384 bytes.
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // Only the soft limit changes; the hard limit stays as saved, which lets the destructor put
    // the soft limit back.
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
}

QByteArray inChild(const std::function<QByteArray()> &work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The child runs the work and ends with _exit, so the copied test process never runs its
        // atexit handlers or static destructors a second time.
        const QByteArray answer = work();
        const ssize_t written = ::write(fds[1], answer.constData(), size_t(answer.size()));
        ::_exit(written == answer.size() ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray answer;
    char buffer[4096];
    // Reads until end of file, which comes once the child has closed its write end or exited; the
    // parent's own write end is closed above, or the loop would never end. EINTR restarts the
    // read, and any other error stops it with what was read so far.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        answer.append(buffer, n);
    }
    ::close(fds[0]);
    // The child is reaped so it does not linger; its exit status is not looked at, because the
    // returned bytes are the only answer.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return answer;
}

void removeTree(int parent, const char *name)
{
    // O_NOFOLLOW keeps a link from being followed into another tree; an entry that cannot be
    // opened as a folder is unlinked as a file instead.
    const int dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        ::unlinkat(parent, name, 0);
        return;
    }
    ::fchmod(dir, 0700);
    // fdopendir takes ownership of the descriptor it is given, so it gets a duplicate and dir
    // stays open for the openat and unlinkat calls below.
    if (DIR *listing = ::fdopendir(::dup(dir))) {
        // Names are gathered before any is removed, so the listing is never read while its folder
        // changes.
        std::vector<QByteArray> entries;
        while (const dirent *entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                entries.emplace_back(entry->d_name);
        }
        ::closedir(listing);
        // Each step is relative to dir, so no call gets the whole path and trees deeper than the
        // path limit still go.
        for (const QByteArray &entry : entries)
            removeTree(dir, entry.constData());
    }
    ::close(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

QByteArray describe(const platform::CopyResult &result)
{
    return QByteArray::number(int(result.outcome)) + ' ' + QByteArray::number(int(result.failedStep)) + ' '
        + result.reason.toUtf8();
}

QByteArray recordedPath(const QString &pathInTrash)
{
    const QFileInfo trashed(pathInTrash);
    // The record lives in the info folder beside files and is named after the trashed file plus
    // .trashinfo; the path climbs there from the file's own folder.
    const QByteArray record = testsupport::readFile(trashed.absolutePath() + QStringLiteral("/../info/")
                                                    + trashed.fileName() + QStringLiteral(".trashinfo"));
    // A record that is missing or cannot be parsed yields the marker "<no record>", which the
    // tests compare against.
    return platform::trashInfoPath(record).value_or("<no record>");
}

QByteArray makeDeepFolder(const QByteArray &base, int minimumLength)
{
    QByteArray path = base;
    // Each level is reached by openat from the descriptor of the level above, so no call ever gets
    // the whole path; a failed open ends the loop early and returns the path made so far.
    int dir = ::open(base.constData(), O_PATH | O_DIRECTORY);
    // Each level adds 201 bytes, a slash plus 200. A 40-byte base and minimumLength 4200 therefore
    // take 21 levels: 40 + 21 × 201 = 4261.
    const QByteArray level(200, 'd');
    while (dir >= 0 && path.size() < minimumLength) {
        ::mkdirat(dir, level.constData(), 0755);
        const int next = ::openat(dir, level.constData(), O_PATH | O_DIRECTORY);
        ::close(dir);
        dir = next;
        path += '/' + level;
    }
    if (dir >= 0)
        ::close(dir);
    return path;
}

void FileSuite::initTestCase()
{
    // A write past the file size limit raises SIGXFSZ, which would end the test.
    std::signal(SIGXFSZ, SIG_IGN);
    // Saved once, so cleanup can return to it after each test moved into its own scratch cwd.
    m_savedCurrent = QDir::currentPath();
}

void FileSuite::init()
{
    m_home = std::make_unique<testsupport::SandboxedHome>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(m_dir->isValid());
    // Qt once trashed into the current folder; keep ours where we can see it.
    QVERIFY(QDir().mkpath(path(QStringLiteral("cwd"))));
    QVERIFY(QDir::setCurrent(path(QStringLiteral("cwd"))));
}

void FileSuite::cleanup()
{
    // Leaves the scratch folder first, so the tree about to be removed is not the current folder.
    QDir::setCurrent(m_savedCurrent);
    // Permissions a test took away must not stop the clean-up.
    for (const QString &dir : {path(QStringLiteral("dest")), path(QStringLiteral("src"))})
        ::chmod(QFile::encodeName(dir).constData(), 0755);
    // Removal goes by descriptors because tests leave paths too long, or names not UTF-8, for
    // QDir; the QTemporaryDir then finds nothing left to remove.
    removeTree(AT_FDCWD, QFile::encodeName(m_dir->path()).constData());
    m_dir.reset();
    m_home.reset();
}

QStringList FileSuite::trashed() const
{
    return viewtest::folderEntries(m_home->dataHome() + QStringLiteral("/Trash/files"));
}

} // namespace platformtest
