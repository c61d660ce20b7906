#include "platform/SafePath.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openFolderBelow(int root, const QByteArray &relative)
{
    QList<QByteArray> parts = relative.split('/');
    parts.removeLast();
    int current = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (const QByteArray &part : std::as_const(parts)) {
        if (current < 0)
            return -1;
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

bool identityBelow(int root, const QByteArray &relative, FileIdentity &identity)
{
    const int folder = openFolderBelow(root, relative);
    if (folder < 0)
        return false;
    const QByteArray name = lastPart(relative);
    struct stat st;
    const bool found = !name.isEmpty() && name != "." && name != ".."
        && ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int error = name.isEmpty() || name == "." || name == ".." ? EINVAL : errno;
    ::close(folder);
    if (!found) {
        errno = error;
        return false;
    }
    identity = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

int openOwnLog(const QString &path, bool append, bool *refused)
{
    if (refused)
        *refused = false;
    const int flags = (append ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd < 0) {
        // A link at the name (ELOOP), or a pipe with no reader to append to (ENXIO).
        if (refused && (errno == ELOOP || errno == ENXIO || errno == EISDIR))
            *refused = true;
        return -1;
    }
    struct stat st;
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
