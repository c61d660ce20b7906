#include "platform/AtomicFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Progress is reported, and a cancel noticed, after every chunk.
constexpr size_t kChunk = 8 * 1024 * 1024;
constexpr size_t kBuffer = 1024 * 1024;
// Files from this size on are cloned where the file system can; a small file
// gains nothing by sharing its few blocks.
constexpr qint64 kCloneFrom = 64 * 1024;
// Random hidden names tried before giving up: only a folder that keeps
// refusing for another reason uses them up.
constexpr int kNameTries = 100;

QByteArray randomName(const QByteArray &prefix)
{
    return prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
}

// Gives an unnamed file a name in the folder; never over an existing file.
bool linkUnnamed(int fd, int folderFd, const char *name)
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, proc.constData(), folderFd, name, AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // Without /proc; this form needs a privilege most users lack.
    return ::linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0;
}

} // namespace

bool HiddenFile::create(int folderFd, const QByteArray &prefix, mode_t mode, bool unnamed)
{
    discard();
    m_folder = folderFd;
    m_prefix = prefix;
    int fd = -1;
    if (unnamed) {
        fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        // A file system without unnamed files, or a kernel that does not know
        // the flag (which then sees a folder opened for writing).
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return false;
    }
    for (int attempt = 0; fd < 0 && attempt < kNameTries; ++attempt) {
        m_name = randomName(prefix);
        fd = ::openat(folderFd, m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        m_name.clear();
        return false;
    }
    // A named one is locked at once, for the sweep to leave it alone; an
    // unnamed one when it gets a hidden name.
    if (!m_name.isEmpty())
        ::flock(fd, LOCK_EX | LOCK_NB);
    m_fd.adopt(fd);
    return true;
}

bool HiddenFile::sync()
{
    return ::fsync(m_fd.get()) == 0;
}

bool HiddenFile::close()
{
    return m_fd.reset();
}

bool HiddenFile::nameHidden()
{
    ::flock(m_fd.get(), LOCK_EX | LOCK_NB);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QByteArray name = randomName(m_prefix);
        if (linkUnnamed(m_fd.get(), m_folder, name.constData())) {
            m_name = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool HiddenFile::publish(const QByteArray &finalName)
{
    if (m_name.isEmpty())
        return linkUnnamed(m_fd.get(), m_folder, finalName.constData());
    if (!renameNoReplace(m_folder, m_name.constData(), m_folder, finalName.constData()))
        return false;
    m_name.clear();
    return true;
}

bool HiddenFile::swapWith(const QByteArray &otherName)
{
    return ::renameat2(m_folder, m_name.constData(), m_folder, otherName.constData(), RENAME_EXCHANGE) == 0;
}

bool HiddenFile::replace(const QByteArray &finalName)
{
    if (::renameat(m_folder, m_name.constData(), m_folder, finalName.constData()) != 0)
        return false;
    m_name.clear();
    return true;
}

void HiddenFile::discard()
{
    const int error = errno;
    m_fd.reset();
    if (!m_name.isEmpty())
        ::unlinkat(m_folder, m_name.constData(), 0);
    m_name.clear();
    // The error of the step that failed is what callers report.
    errno = error;
}

bool swapUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromDir, from, toDir, to) == 0;
}

void sweepHiddenFiles(int folderFd, const QByteArray &prefix)
{
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    const time_t aMinuteAgo = ::time(nullptr) - 60;
    while (const dirent *entry = ::readdir(dir)) {
        if (!QByteArray(entry->d_name).startsWith(prefix))
            continue;
        Descriptor file(::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st, now;
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime > aMinuteAgo)
            continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the same file under that name: unlink it while we hold it.
        if (::fstatat(folderFd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino
            && now.st_dev == st.st_dev)
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

TransferEnd copyBytes(int in, int out, qint64 expected, qint64 limit,
                      const std::function<bool(qint64, qint64)> &progress, qint64 &done, int &error)
{
    auto report = [&progress, expected](qint64 sofar) { return !progress || progress(sofar, qMax(sofar, expected)); };
    done = 0;
    if (!report(0))
        return TransferEnd::Cancelled;
    if (struct stat cloned;
        expected >= kCloneFrom && ::ioctl(out, FICLONE, in) == 0 && ::fstat(out, &cloned) == 0) {
        done = cloned.st_size;
        return report(done) ? TransferEnd::Done : TransferEnd::Cancelled;
    }

    bool kernelCopy = true;
    std::vector<char> buffer;
    while (done < limit) {
        const size_t want = size_t(qMin<qint64>(qint64(kChunk), limit - done));
        ssize_t n;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (n < 0 && done == 0
                && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(kBuffer);
            n = 0;
            while (size_t(n) < want) {
                const ssize_t r = ::read(in, buffer.data(), qMin(buffer.size(), want - size_t(n)));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0) {
                    n = -1;
                    break;
                }
                if (r == 0 || !writeAll(out, buffer.data(), size_t(r))) {
                    if (r != 0)
                        n = -1;
                    break;
                }
                n += r;
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return TransferEnd::Error;
        }
        if (n == 0)
            return TransferEnd::Done;
        done += n;
        if (!report(done))
            return TransferEnd::Cancelled;
    }
    return TransferEnd::Done;
}

} // namespace platform
