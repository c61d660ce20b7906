/*
 * Opens folders and files below a starting point one component at a time with openat and
 * O_NOFOLLOW, so no symbolic link along the way is followed and each folder checked is the one
 * kept open. openFolderBelow and identityBelow walk existing folders below a descriptor;
 * openPrivateFolder also creates missing folders and demands each be a real folder of the user's
 * with mode 0700; openOwnLog opens only a regular file of the user's. Failures give -1 or false
 * with errno set.
 */
#include "platform/SafePath.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

int openFolderBelow(int root, const QByteArray &relative)
{
    // The last component is the entry itself, not a folder to enter: "a/b/c" walks a then b, and a
    // name with no slash walks nothing and returns a copy of ROOT.
    QList<QByteArray> parts = relative.split('/');
    parts.removeLast();
    // A duplicate, so each step can close the descriptor it leaves without ever closing ROOT.
    int current = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (const QByteArray &part : std::as_const(parts)) {
        if (current < 0)
            return -1;
        // Empty, "." and ".." components are refused, so neither "a//b" nor "a/../b" is walked.
        if (part.isEmpty() || part == "." || part == "..") {
            ::close(current);
            errno = EINVAL;
            return -1;
        }
        const int next = ::openat(current, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            int error = errno;
            // Said plainly: the kernel may give ENOTDIR for a link here.
            struct stat st;
            if (::fstatat(current, part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                error = ELOOP;
            ::close(current);
            errno = error;
            return -1;
        }
        ::close(current);
        current = next;
    }
    return current;
}

QByteArray lastPart(const QByteArray &relative)
{
    return relative.mid(relative.lastIndexOf('/') + 1);
}

bool identityBelow(int root, const QByteArray &relative, NodeIdentity &identity)
{
    const int folder = openFolderBelow(root, relative);
    if (folder < 0)
        return false;
    const QByteArray name = lastPart(relative);
    struct stat st;
    const bool found = !name.isEmpty() && name != "." && name != ".."
        && ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // errno is taken before close, so the caller sees fstatat's failure, or EINVAL for an empty,
    // "." or ".." last part such as "a/".
    const int error = name.isEmpty() || name == "." || name == ".." ? EINVAL : errno;
    ::close(folder);
    if (!found) {
        errno = error;
        return false;
    }
    // IDENTITY is written only on success.
    identity = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

int openPrivateFolder(const QString &top, const QString &relative, QString *failedAt, FolderRefusal *refusal)
{
    if (refusal)
        *refusal = FolderRefusal::None;
    QString path = top;
    const auto failed = [&](int error, FolderRefusal why) {
        if (failedAt)
            *failedAt = path;
        if (refusal)
            *refusal = why;
        errno = error;
        return -1;
    };
    // Any mkpath failure is reported as EACCES, with failedAt naming TOP.
    if (!QDir().mkpath(top))
        return failed(EACCES, FolderRefusal::None);
    int current = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return failed(errno, FolderRefusal::None);
    // Empty components are skipped, so "a//b/" walks a and then b.
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        if (part == QLatin1String("..") || part == QLatin1String(".")) {
            ::close(current);
            return failed(EINVAL, FolderRefusal::None);
        }
        // EEXIST is accepted because whatever already has the name, folder, link or file, is
        // checked by the open and the checks below.
        if (::mkdirat(current, name.constData(), 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(current);
            return failed(error, FolderRefusal::None);
        }
        const int next = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat st;
            const bool there = ::fstatat(current, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            ::close(current);
            // The refusal says what lies at the name: a link, something that is not a folder, or
            // else the open's own error.
            if (there && S_ISLNK(st.st_mode))
                return failed(ELOOP, FolderRefusal::Link);
            if (there && !S_ISDIR(st.st_mode))
                return failed(ENOTDIR, FolderRefusal::NotAFolder);
            return failed(error, FolderRefusal::None);
        }
        ::close(current);
        current = next;
        struct stat st;
        if (::fstat(current, &st) != 0) {
            const int error = errno;
            ::close(current);
            return failed(error, FolderRefusal::None);
        }
        // A folder owned by another user is refused whatever its mode.
        if (st.st_uid != ::getuid()) {
            ::close(current);
            return failed(EPERM, FolderRefusal::OthersFolder);
        }
        // Any mode but exactly 0700, set-id or sticky bits included, is reset to 0700.
        if ((st.st_mode & 07777) != 0700 && ::fchmod(current, 0700) != 0) {
            const int error = errno;
            ::close(current);
            return failed(error, FolderRefusal::None);
        }
    }
    // The caller owns this descriptor of the deepest folder; an empty RELATIVE returns TOP's own,
    // which is not checked for owner or mode.
    return current;
}

int openOwnLog(const QString &path, bool append, bool *refused)
{
    if (refused)
        *refused = false;
    // Appending creates the file with mode 0600 and opens it for writing; otherwise it is opened
    // for reading only. O_NONBLOCK keeps a pipe or device at the name from holding up the open.
    const int flags = (append ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd < 0) {
        // A link at the name (ELOOP), or a pipe with no reader to append to (ENXIO).
        if (refused && (errno == ELOOP || errno == ENXIO || errno == EISDIR))
            *refused = true;
        return -1;
    }
    struct stat st;
    // Only a regular file owned by the real user id is kept; anything else is closed, marked
    // refused and reported as EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        if (refused)
            *refused = true;
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Further reads and writes may wait as they do for any file.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace platform
