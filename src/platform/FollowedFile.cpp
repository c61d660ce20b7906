/*
 * Answers which regular file a path or descriptor now names, with its device, inode and size, and
 * reads bytes at an offset through pread without moving the descriptor's position.
 */
#include "platform/FollowedFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileIdentity identity(const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size)};
}

} // namespace

FileIdentity identityOfPath(const QByteArray &path)
{
    struct stat st{};
    return ::stat(path.constData(), &st) == 0 ? identity(st) : FileIdentity{};
}

FileIdentity identityOf(int fd)
{
    struct stat st{};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? identity(st) : FileIdentity{};
}

QByteArray readAt(int fd, qint64 offset, qint64 bytes)
{
    if (fd < 0 || offset < 0 || bytes <= 0)
        return {};
    QByteArray buffer(bytes, Qt::Uninitialized);
    ssize_t got;
    do
        got = ::pread(fd, buffer.data(), size_t(buffer.size()), off_t(offset));
    while (got < 0 && errno == EINTR);
    // An error (-1) and the end of the file (0) both give an empty array; a short read keeps just
    // the bytes that came.
    buffer.resize(got > 0 ? got : 0);
    return buffer;
}

} // namespace platform
