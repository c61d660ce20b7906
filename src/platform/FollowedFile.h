#pragma once

#include <QByteArray>
#include <QtGlobal>

// What following a growing file (a server's log) asks of the system: which
// file a name or a descriptor is now, and bytes read at an offset.
namespace platform {

// One look at a file.
struct FileIdentity
{
    bool regular = false; // a regular file was looked at; the rest is zero otherwise
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;

    // The same file, whatever its size.
    bool sameFile(const FileIdentity &other) const { return device == other.device && inode == other.inode; }
};

// The file PATH names now, links followed.
FileIdentity identityOfPath(const QByteArray &path);
// The file open as FD.
FileIdentity identityOf(int fd);
// Up to BYTES of FD read at OFFSET without moving its position: shorter at
// the file's end, empty at its end or on an error.
QByteArray readAt(int fd, qint64 offset, qint64 bytes);

} // namespace platform
