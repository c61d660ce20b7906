#include "platform/StartupCache.h"

#include "platform/Descriptor.h"
#include "platform/ExecutablePath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The first line of the file: a file without it is not ours, or of another
// layout, and is ignored whole.
constexpr char kHeader[] = "brewdeck startup cache 1";

// Enough for the font family, the forms' dialog units and the registration
// record; test programs and fonts of other sizes come and go.
constexpr qsizetype kMaxEntries = 16;

struct Entry
{
    QByteArray name;
    QByteArray keyHash;
    QByteArray value;
};

QByteArray keyHash(const QByteArray &key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
}

bool isAllowedName(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '.' || c == ':' || c == '/';
        if (!allowed)
            return false;
    }
    return true;
}

// Ours stays far below this; a larger file is no cache of ours.
constexpr qsizetype kMaxFileSize = 256 * 1024;

// The file's content, when it is a regular file of this user. The name is
// opened without blocking and without following a link, and the open file is
// what is examined: a named pipe there would otherwise hold the start before
// the window shows, and a link or another user's file could feed it anything.
QByteArray readOwnFile()
{
    const QByteArray name = QFile::encodeName(startupCachePath());
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const Descriptor file(fd);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    QByteArray content(qMin<qint64>(info.st_size, kMaxFileSize), '\0');
    qsizetype filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(fd, content.data() + filled, size_t(content.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    return content;
}

// The entries of the file, each line "NAME KEYHASH BASE64VALUE"; lines that
// do not read are left out.
QList<Entry> readEntries()
{
    const QByteArray content = readOwnFile();
    const QList<QByteArray> lines = content.split('\n');
    if (lines.isEmpty() || lines.first() != kHeader)
        return {};
    QList<Entry> entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(' ');
        if (fields.size() != 3 || !isAllowedName(fields.at(0)) || fields.at(1).size() != 40)
            continue;
        const auto decoded =
            QByteArray::fromBase64Encoding(fields.at(2), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            continue;
        entries.append({fields.at(0), fields.at(1), decoded.decoded});
    }
    return entries;
}

} // namespace

QString startupCachePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/startup-cache");
}

std::optional<QByteArray> cachedValue(const QByteArray &name, const QByteArray &key)
{
    const QByteArray hash = keyHash(key);
    for (const Entry &entry : readEntries()) {
        if (entry.name == name)
            return entry.keyHash == hash ? std::optional<QByteArray>(entry.value) : std::nullopt;
    }
    return std::nullopt;
}

bool storeCachedValue(const QByteArray &name, const QByteArray &key, const QByteArray &value)
{
    if (!isAllowedName(name))
        return false;
    QList<Entry> entries = readEntries();
    entries.removeIf([&](const Entry &entry) { return entry.name == name; });
    entries.append({name, keyHash(key), value});
    if (entries.size() > kMaxEntries)
        entries.remove(0, entries.size() - kMaxEntries);

    QByteArray content = QByteArray(kHeader) + '\n';
    for (const Entry &entry : entries)
        content += entry.name + ' ' + entry.keyHash + ' ' + entry.value.toBase64() + '\n';
    const QString path = startupCachePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to where a link points; the cache is replaced by a
    // file of its own instead.
    const QByteArray fileName = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(fileName.constData(), &info) == 0 && S_ISLNK(info.st_mode) && ::unlink(fileName.constData()) != 0)
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

QByteArray fileStamp(const QByteArray &path)
{
    // The fields as they are in memory: the key is only ever compared on
    // this machine, and a stamp is made for dozens of files at every start.
    struct
    {
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        qint64 size = 0;
        quint64 inode = 0;
        quint64 device = 0;
    } fields;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return path + '\0' + "missing\n";
    fields.seconds = info.st_mtim.tv_sec;
    fields.nanoseconds = info.st_mtim.tv_nsec;
    fields.size = info.st_size;
    fields.inode = info.st_ino;
    fields.device = info.st_dev;
    return path + '\0' + QByteArray(reinterpret_cast<const char *>(&fields), sizeof fields) + '\n';
}

QByteArray fileStamp(const QString &path)
{
    return fileStamp(QFile::encodeName(path));
}

QByteArray fileStamps(const QStringList &paths)
{
    QByteArray stamps;
    for (const QString &path : paths)
        stamps += fileStamp(path);
    return stamps;
}

QByteArray executableStamp()
{
    const std::optional<QString> path = executablePath();
    return path ? fileStamp(*path) : QByteArray("no executable\n");
}

} // namespace platform
