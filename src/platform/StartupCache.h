#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Values worked out at one start and kept for the next ones, in one small
// file in the user's cache folder (QStandardPaths::CacheLocation). Each value
// is stored with the key it was worked out under and given back only for that
// same key, so a change of anything the key covers is seen and the value is
// worked out anew. A file that is not ours, or a line of it that does not
// read, counts as nothing stored; the file is replaced whole, atomically.

// The cache file: "startup-cache" in QStandardPaths::CacheLocation.
QString startupCachePath();

// The value stored under the name, when it was stored with exactly this key.
std::optional<QByteArray> cachedValue(const QByteArray &name, const QByteArray &key);

// Stores the value under the name (letters, digits and "-_.:/" only) with its
// key, replacing what was stored under that name; keeps the most recently
// stored names only. False when the name is not allowed or the file could not
// be written.
bool storeCachedValue(const QByteArray &name, const QByteArray &key, const QByteArray &value);

// A line for a cache key that changes whenever the file or folder at the path
// changes: its modification time to the nanosecond, size, inode and device,
// or "missing" (a file that appears later changes it too).
QByteArray fileStamp(const QByteArray &path);
QByteArray fileStamp(const QString &path);

// The stamps of the paths, one line each, in order.
QByteArray fileStamps(const QStringList &paths);

// The running executable's path and stamp: a rebuilt or moved executable
// gives another key.
QByteArray executableStamp();

} // namespace platform
