#pragma once

#include "platform/SafePath.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The desktop trash (the freedesktop.org trash, where file managers can
// restore from): the home trash when the file lies on the same mount, else
// the trash at the top of the file's own mount (found from the mount table),
// else a copy of the data in the home trash. The record is written
// completely before the file goes in; a name too long to keep a record beside
// it is shortened in the trash (the record keeps the whole original path); a
// taken name, with or without its record, makes way for the next one, and
// after the numbered names come names with the time, so there is always one.

// How a file goes into the trash.
enum class TrashMode {
    Move,     // the file leaves its place
    KeepCopy, // the trash gets the same data (a second link, or a copy) and the file stays
};

struct TrashOptions
{
    // The path the record names as the original place (for a file parked
    // under another name); empty: the file's own path.
    QString recordAs;
    // Folders no trash is made in (a server's folders, which it would serve);
    // the file's own folder never holds one either.
    QStringList keepOutOf;
};

// What went into the trash: where, and which data (device and inode of the
// file it came from).
struct TrashedFile
{
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
};

// Puts a file in the trash; 0, or the system's error number with the file
// and the trash as they were.
int putInTrash(const QString &path, TrashMode mode, const TrashOptions &options, TrashedFile *trashed);

// What moveToTrashAt gives when the name stands for another file than the
// one expected (a negative number: no system error is one).
inline constexpr int kNotTheSameFile = -1;

// Moves NAME of the open FOLDER to the trash, as putInTrash does, when it is
// still the file EXPECTED; its record names ORIGINALPATH. Nothing is looked
// up by path but the trash: a folder on ORIGINALPATH that became a link
// since leads nowhere. 0, kNotTheSameFile, or the system's error.
int moveToTrashAt(int folder, const QByteArray &name, const QString &originalPath, const NodeIdentity &expected,
                  const TrashOptions &options, TrashedFile *trashed);

// Takes a file that putInTrash put there out of the trash again, with its
// record: for undoing a step that must not half happen.
void dropFromTrash(const QString &pathInTrash);

// The attempt'th name for a file called `name` in a trash whose file system
// allows names of nameMax bytes: "a.jsp", "a (2).jsp" ... "a (100).jsp",
// then names with the time to the nanosecond, so that a name trashed all
// day long still finds a free one; always short enough that the record's
// name (NAME.trashinfo) fits too, and never a cut UTF-8 sequence.
QByteArray trashName(const QByteArray &name, int attempt, long nameMax);

// The trash record of a file that was at originalPath (raw bytes; absolute,
// or relative to the top of its file system) and was trashed at deletedAt.
// The path is percent-encoded, so any byte, a newline included, survives.
QByteArray trashInfoRecord(const QByteArray &originalPath, const QDateTime &deletedAt);

// The original path that a trash record names, decoded to its raw bytes;
// nothing when the record has no well-formed Path= in its [Trash Info] group.
std::optional<QByteArray> trashInfoPath(const QByteArray &record);

} // namespace platform
