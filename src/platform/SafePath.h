#pragma once

#include <QByteArray>
#include <QString>

// Reaching files below a folder the program trusts without being led
// elsewhere by a link that someone put on the way.
namespace platform {

// Which file a name stood for when it was looked at.
struct NodeIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const NodeIdentity &) const = default;
};

// Opens the folder that holds RELATIVE (parts separated by '/', no "." or
// "..") below the folder open at ROOT, one folder at a time, never following
// a link. The descriptor (the caller closes it), or -1 with errno: ELOOP
// when a link stands on the way, ENOTDIR when something else that is not a
// folder does, EINVAL for a path that leaves ROOT.
int openFolderBelow(int root, const QByteArray &relative);

// The last part of RELATIVE: the name of the file in the folder above.
QByteArray lastPart(const QByteArray &relative);

// The file RELATIVE names below ROOT, itself (a link is not followed), found
// as openFolderBelow finds its folder; false with errno when it cannot be.
bool identityBelow(int root, const QByteArray &relative, NodeIdentity &identity);

// Why a folder of the program's was refused.
enum class FolderRefusal {
    None,        // not refused (a failure, if any, is in errno)
    Link,        // a link stands at its name
    NotAFolder,  // something else that is not a folder does
    OthersFolder // the folder belongs to another user
};

// Opens the private folder RELATIVE (parts separated by '/') below TOP,
// making what is missing. TOP is taken as the user named it, links and all
// (an XDG folder the user chose), and made when missing. Below it each folder
// is made with mode 0700 or entered without following a link, must belong
// to this user, and is given mode 0700: no one else can have put a link in
// it, or can later. The descriptor (the caller closes it), or -1 with errno,
// the path that failed in FAILEDAT and, for a folder that is refused rather
// than failed, why in REFUSAL.
int openPrivateFolder(const QString &top, const QString &relative, QString *failedAt = nullptr,
                      FolderRefusal *refusal = nullptr);

// Opens the log file PATH of this user, to read or to append to (made with
// mode 0600 when missing): never through a link at its last part, never
// waiting (a named pipe there is not opened for good), and only when it is a
// regular file this user owns. The descriptor (the caller closes it), or -1
// with errno; REFUSED, when given, tells whether something other than such
// a file stands there (a pipe, a link, a folder, another user's file).
int openOwnLog(const QString &path, bool append, bool *refused = nullptr);

} // namespace platform
