#include "platform/Trash.h"

#include "platform/Descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Numbered names tried in the trash ("a.jsp", "a (2).jsp", ...) before
// names with the time; and the tries in all, which only a trash that keeps
// refusing for another reason can use up.
constexpr int kNumberedNames = 100;
constexpr int kNameTries = kNumberedNames + 1000;
const QByteArray kInfoSuffix = QByteArrayLiteral(".trashinfo");

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~' || c == '/';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A private folder of ours, made when missing. At a file system's top, which
// is shared ground, a link or someone else's folder is refused; the home
// trash may be a link the user made.
bool ensurePrivateFolder(const QByteArray &path, int &error, bool shared)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat st;
    if ((shared ? ::lstat(path.constData(), &st) : ::stat(path.constData(), &st)) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode) || (shared && st.st_uid != ::getuid())) {
        error = S_ISDIR(st.st_mode) ? EPERM : ENOTDIR;
        return false;
    }
    return true;
}

struct TrashPlace
{
    QByteArray dir;      // holds files/ and info/
    QByteArray recorded; // the path its record names
    bool shared = false; // at the top of a file system, not in the home folder
};

// The mount a path lies on: its id and where it is mounted. Found from the
// mount table, never from the path's text, so a linked folder or a bind
// mount of the same device is told apart.
struct Mount
{
    qint64 id = -1;
    QByteArray point;
};

// A mount point as the mount table writes it, with space, tab, newline and
// backslash escaped as octal.
QByteArray unescapeMountPoint(const QByteArray &field)
{
    QByteArray point;
    point.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                point.append(char(value));
                i += 3;
                continue;
            }
        }
        point.append(field.at(i));
    }
    return point;
}

std::optional<Mount> mountOf(const QByteArray &path)
{
    struct statx sx;
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_MNT_ID | STATX_BASIC_STATS, &sx) != 0)
        return std::nullopt;
    const bool haveId = sx.stx_mask & STATX_MNT_ID;
    char resolved[PATH_MAX];
    const QByteArray real = ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<Mount> found;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        Mount mount{fields.at(0).toLongLong(), unescapeMountPoint(fields.at(4))};
        if (haveId) {
            if (quint64(mount.id) == sx.stx_mnt_id)
                return mount;
            continue;
        }
        // An older kernel without mount ids: the deepest mount of the same
        // device that holds the path.
        const QList<QByteArray> device = fields.at(2).split(':');
        if (device.size() != 2 || device.at(0).toUInt() != sx.stx_dev_major || device.at(1).toUInt() != sx.stx_dev_minor)
            continue;
        const bool holds = mount.point == "/" || real == mount.point || real.startsWith(mount.point + '/');
        if (holds && (!found || mount.point.size() >= found->point.size()))
            found = mount;
    }
    return found;
}

// The real path of a folder; empty when it cannot be resolved.
QByteArray realFolder(const QByteArray &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

bool isAtOrBelow(const QByteArray &path, const QByteArray &folder)
{
    return !folder.isEmpty() && (path == folder || folder == "/" || path.startsWith(folder + '/'));
}

// The home trash, made when missing.
bool homeTrash(const QByteArray &absolute, TrashPlace &place, int &error)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) {
        error = ENOENT;
        return false;
    }
    // A new account has no data folder yet.
    QDir().mkpath(dataHome);
    struct stat st;
    const QByteArray home = QFile::encodeName(dataHome);
    if (::stat(home.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = ::stat(home.constData(), &st) != 0 ? errno : ENOTDIR;
        return false;
    }
    place.dir = home + "/Trash";
    place.recorded = absolute;
    place.shared = false;
    return ensurePrivateFolder(place.dir, error, false);
}

// Where a file goes: the home trash when it lies on the same mount, else the
// trash at the top of the file's own mount ($top/.Trash/$uid when the
// administrator made a sticky .Trash there, else $top/.Trash-$uid), whose
// records name paths from the top. A top that lies in the file's own folder or
// in one of keepOutOf is no place for a trash: a server would serve it. Where
// the file's mount has no trash that may be used, the home trash with
// homeFallback set: the file can reach it only as a copy.
bool findTrash(const QByteArray &absolute, const QStringList &keepOutOf, TrashPlace &place, int &error,
               bool &homeFallback)
{
    homeFallback = false;
    const QByteArray folder = absolute.left(qMax<qsizetype>(absolute.lastIndexOf('/'), 1));
    const std::optional<Mount> fileMount = mountOf(folder);
    TrashPlace home;
    int homeError = 0;
    const bool haveHome = homeTrash(absolute, home, homeError);
    // A file on the home's own mount goes to the home trash or nowhere.
    // (A data folder that cannot be made is on the mount of its nearest
    // folder that exists.)
    QByteArray homePath = haveHome ? home.dir
                                   : QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    std::optional<Mount> homeMount = mountOf(homePath);
    while (!homeMount && homePath.lastIndexOf('/') > 0) {
        homePath.truncate(homePath.lastIndexOf('/'));
        homeMount = mountOf(homePath);
    }
    if (fileMount && homeMount && homeMount->id == fileMount->id && homeMount->point == fileMount->point) {
        if (!haveHome) {
            error = homeError;
            return false;
        }
        place = home;
        return true;
    }

    const QByteArray realDir = realFolder(folder);
    bool usable = fileMount && !realDir.isEmpty() && isAtOrBelow(realDir, fileMount->point)
        && !isAtOrBelow(fileMount->point, realDir);
    for (const QString &outside : keepOutOf) {
        if (usable && isAtOrBelow(fileMount->point, realFolder(QFile::encodeName(outside))))
            usable = false;
    }
    if (usable) {
        const QByteArray top = fileMount->point;
        const QByteArray topSlash = top.endsWith('/') ? top : top + '/';
        const QByteArray real = realDir + absolute.mid(absolute.lastIndexOf('/'));
        place.recorded = real.mid(topSlash.size());
        place.shared = true;
        const QByteArray uid = QByteArray::number(::getuid());
        struct stat st;
        const QByteArray administered = topSlash + ".Trash";
        if (::lstat(administered.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
            place.dir = administered + '/' + uid;
            if (ensurePrivateFolder(place.dir, error, true))
                return true;
        }
        place.dir = topSlash + ".Trash-" + uid;
        if (ensurePrivateFolder(place.dir, error, true))
            return true;
    }
    // No trash of its own may be used: a copy into the home trash, if any.
    if (!haveHome) {
        error = homeError;
        return false;
    }
    place = home;
    homeFallback = true;
    return true;
}

// Cuts a name to at most `limit` bytes without splitting a UTF-8 sequence.
QByteArray cutName(const QByteArray &name, qsizetype limit)
{
    if (name.size() <= limit)
        return name;
    const qsizetype cut = qMax<qsizetype>(limit, 0);
    qsizetype end = cut;
    // A sequence is at most four bytes long: a longer run of continuation
    // bytes is not UTF-8 anyway and is cut where it stands.
    while (end > 0 && cut - end < 3 && (static_cast<unsigned char>(name.at(end)) & 0xC0) == 0x80)
        --end;
    return name.left((static_cast<unsigned char>(name.at(end)) & 0xC0) == 0x80 ? cut : end);
}

// A new, complete file in `dir` under a name nobody else can see yet: an
// unnamed file where the file system allows, else a hidden one. `fill`
// writes its content.
int prepareHidden(int dir, mode_t mode, const std::function<bool(int)> &fill, QByteArray &temporaryName)
{
    temporaryName.clear();
    int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        for (int attempt = 0; attempt < kNumberedNames && fd < 0; ++attempt) {
            temporaryName = ".brewdeck-record-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt);
            fd = ::openat(dir, temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            return -1;
    }
    if (!fill(fd) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        if (!temporaryName.isEmpty())
            ::unlinkat(dir, temporaryName.constData(), 0);
        errno = error;
        return -1;
    }
    return fd;
}

// The data of `in` into `out`, with its permissions and time, so that the
// copy in the trash is restored as it was.
bool copyData(int in, int out)
{
    struct stat st;
    if (::fstat(in, &st) != 0)
        return false;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!writeAll(out, buffer.constData(), size_t(n)))
            return false;
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::fchmod(out, st.st_mode & 07777);
    ::futimens(out, times);
    return true;
}

// Gives a prepared file its final name, never over an existing one: the
// record's name is the claim on the trash name.
bool publishRecord(int dir, int fd, const QByteArray &temporaryName, const QByteArray &finalName)
{
    if (temporaryName.isEmpty()) {
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, proc.constData(), dir, finalName.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == EEXIST || errno == ENAMETOOLONG)
            return false;
        return ::linkat(fd, "", dir, finalName.constData(), AT_EMPTY_PATH) == 0;
    }
    return ::linkat(dir, temporaryName.constData(), dir, finalName.constData(), 0) == 0;
}

// rename without replacing; the plain rename after a check where the file
// system cannot refuse to replace by itself.
int renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
}

// TRASH/files/NAME goes with TRASH/info/NAME.trashinfo.
QString infoFileFor(const QString &pathInTrash)
{
    const QFileInfo trashed(pathInTrash);
    return trashed.dir().absoluteFilePath(QStringLiteral("../info/") + trashed.fileName()
                                          + QStringLiteral(".trashinfo"));
}

// How the file reaches the trash.
enum class Placing {
    Move, // renamed into it
    Link, // a second name for the same data; the file stays
    Copy, // its data copied; the file stays
};

// Errors of a second name in the trash that a copy of the data gets round.
bool linkRefused(int error)
{
    return error == EXDEV || error == EPERM || error == EMLINK || error == EOPNOTSUPP || error == ENOSYS;
}

// The one way into the trash; 0, or the system's error with everything as it
// was before.
int trashFile(const QByteArray &file, const QByteArray &original, Placing placing, const QStringList &keepOutOf,
              TrashedFile *trashed)
{
    struct stat st;
    if (::lstat(file.constData(), &st) != 0)
        return errno;
    TrashPlace place;
    int error = 0;
    bool homeFallback = false;
    if (!findTrash(original, keepOutOf, place, error, homeFallback))
        return error;
    // Into the home trash from another file system only as a copy.
    const bool removeAfterCopy = homeFallback && placing == Placing::Move;
    if (homeFallback)
        placing = Placing::Copy;
    if (!ensurePrivateFolder(place.dir + "/files", error, place.shared)
        || !ensurePrivateFolder(place.dir + "/info", error, place.shared))
        return error;
    Descriptor filesDir(::open((place.dir + "/files").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    Descriptor infoDir(::open((place.dir + "/info").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (filesDir.get() < 0 || infoDir.get() < 0)
        return errno;
    long nameMax = ::fpathconf(infoDir.get(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;

    // The data first, for a copy, from the very file that was looked at.
    QByteArray copyName;
    struct stat kept = st;
    auto prepareCopy = [&]() -> int {
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        Descriptor in(::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (in.get() < 0 || ::fstat(in.get(), &kept) != 0)
            return -1;
        return prepareHidden(filesDir.get(), 0600, [&in](int out) { return copyData(in.get(), out); }, copyName);
    };
    Descriptor copy(placing == Placing::Copy ? prepareCopy() : -1);
    if (placing == Placing::Copy && copy.get() < 0)
        return errno;
    auto dropCopy = [&] {
        if (!copyName.isEmpty())
            ::unlinkat(filesDir.get(), copyName.constData(), 0);
    };

    const QByteArray record = trashInfoRecord(place.recorded, QDateTime::currentDateTime());
    QByteArray recordTemporary;
    Descriptor recordFd(prepareHidden(infoDir.get(), 0600, [&record](int fd) { return writeAll(fd, record.constData(), size_t(record.size())); },
                              recordTemporary));
    if (recordFd.get() < 0) {
        error = errno;
        dropCopy();
        return error;
    }
    QByteArray recordName; // the record's name once it has one
    auto dropRecord = [&] {
        if (!recordName.isEmpty())
            ::unlinkat(infoDir.get(), recordName.constData(), 0);
        if (!recordTemporary.isEmpty())
            ::unlinkat(infoDir.get(), recordTemporary.constData(), 0);
    };

    const QByteArray name = original.mid(original.lastIndexOf('/') + 1);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QByteArray candidate = trashName(name, attempt, nameMax);
        const QByteArray infoName = candidate + kInfoSuffix;
        // A file without a record (left by a crash) holds this name: next.
        if (struct stat taken; ::fstatat(filesDir.get(), candidate.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        // The record moves on from a name it took before: an unnamed file can
        // be given a name only once.
        const bool named = recordName.isEmpty()
            ? publishRecord(infoDir.get(), recordFd.get(), recordTemporary, infoName)
            : renameNoReplace(infoDir.get(), recordName.constData(), infoDir.get(), infoName.constData()) == 0;
        if (!named) {
            if (errno == EEXIST)
                continue;
            error = errno;
            dropRecord();
            dropCopy();
            return error;
        }
        recordName = infoName;
        int placed = 0;
        if (placing == Placing::Move)
            placed = renameNoReplace(AT_FDCWD, file.constData(), filesDir.get(), candidate.constData());
        else if (placing == Placing::Link)
            placed = ::linkat(AT_FDCWD, file.constData(), filesDir.get(), candidate.constData(), 0);
        else
            placed = publishRecord(filesDir.get(), copy.get(), copyName, candidate) ? 0 : -1;
        if (placed != 0) {
            error = errno;
            if (error == EEXIST)
                continue;
            dropRecord();
            dropCopy();
            // Not on one mount after all, or no second name allowed here.
            if (placing != Placing::Copy && linkRefused(error) && !homeFallback) {
                const int again = trashFile(file, original, Placing::Copy, keepOutOf, trashed);
                if (again == 0 && placing == Placing::Move && ::unlink(file.constData()) != 0) {
                    error = errno;
                    if (trashed)
                        dropFromTrash(trashed->path);
                    return error;
                }
                return again;
            }
            return error;
        }
        if (!recordTemporary.isEmpty())
            ::unlinkat(infoDir.get(), recordTemporary.constData(), 0);
        dropCopy();
        if (removeAfterCopy && ::unlink(file.constData()) != 0) {
            error = errno;
            ::unlinkat(filesDir.get(), candidate.constData(), 0);
            ::unlinkat(infoDir.get(), recordName.constData(), 0);
            return error;
        }
        if (trashed) {
            trashed->path = QFile::decodeName(place.dir + "/files/" + candidate);
            if (placing == Placing::Link)
                ::fstatat(filesDir.get(), candidate.constData(), &kept, AT_SYMLINK_NOFOLLOW);
            trashed->device = quint64(kept.st_dev);
            trashed->inode = quint64(kept.st_ino);
        }
        return 0;
    }
    dropRecord();
    dropCopy();
    return EEXIST;
}

} // namespace

QByteArray trashInfoRecord(const QByteArray &originalPath, const QDateTime &deletedAt)
{
    QByteArray record = "[Trash Info]\nPath=";
    record.reserve(record.size() + 3 * originalPath.size() + 40);
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : originalPath) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            record.append(c);
        } else {
            record.append('%');
            record.append(hex[byte >> 4]);
            record.append(hex[byte & 0xF]);
        }
    }
    record += "\nDeletionDate=" + deletedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
    return record;
}

std::optional<QByteArray> trashInfoPath(const QByteArray &record)
{
    bool inGroup = false;
    for (const QByteArray &rawLine : record.split('\n')) {
        const QByteArray line = rawLine.endsWith('\r') ? rawLine.chopped(1) : rawLine;
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup || !line.startsWith("Path="))
            continue;
        QByteArray path;
        path.reserve(line.size());
        for (qsizetype i = 5; i < line.size(); ++i) {
            if (line.at(i) != '%') {
                path.append(line.at(i));
                continue;
            }
            const int high = i + 2 < line.size() ? hexValue(line.at(i + 1)) : -1;
            const int low = high >= 0 ? hexValue(line.at(i + 2)) : -1;
            if (low < 0)
                return std::nullopt;
            path.append(char(high * 16 + low));
            i += 2;
        }
        return path;
    }
    return std::nullopt;
}

QByteArray trashName(const QByteArray &name, int attempt, long nameMax)
{
    const qsizetype dot = name.lastIndexOf('.');
    const bool keepExtension = dot > 0 && name.size() - dot <= 16;
    const QByteArray extension = keepExtension ? name.mid(dot) : QByteArray();
    const QByteArray stem = keepExtension ? name.left(dot) : name;
    QByteArray suffix;
    if (attempt > 0 && attempt < kNumberedNames) {
        suffix = " (" + QByteArray::number(attempt + 1) + ')';
    } else if (attempt > 0) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(now.tv_sec);
        suffix = " (" + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toLatin1() + '.'
            + QByteArray::number(qint64(now.tv_nsec)).rightJustified(9, '0') + ')';
    }
    const qsizetype room = nameMax - kInfoSuffix.size() - suffix.size() - extension.size();
    if (room < 1)
        return cutName(name, nameMax - kInfoSuffix.size() - suffix.size()) + suffix;
    return cutName(stem, room) + suffix + extension;
}

// Not QFile::moveToTrash: Qt 6.4's retries for ever once NAME.trashinfo would pass the name limit.
int putInTrash(const QString &path, TrashMode mode, const TrashOptions &options, TrashedFile *trashed)
{
    const QString original = options.recordAs.isEmpty() ? path : options.recordAs;
    return trashFile(QFile::encodeName(QFileInfo(path).absoluteFilePath()),
                     QFile::encodeName(QFileInfo(original).absoluteFilePath()),
                     mode == TrashMode::Move ? Placing::Move : Placing::Link, options.keepOutOf, trashed);
}

void dropFromTrash(const QString &pathInTrash)
{
    QFile::remove(infoFileFor(pathInTrash));
    ::unlink(QFile::encodeName(pathInTrash).constData());
}

} // namespace platform
