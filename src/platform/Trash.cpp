#include "platform/Trash.h"

#include "platform/AtomicFile.h"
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
#include <limits>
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
// is shared ground, a link is refused; the home trash may be a link the user
// made. Someone else's folder is never ours to write in.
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
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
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
bool findTrash(const QByteArray &absolute, const QByteArray &folder, const QStringList &keepOutOf, TrashPlace &place,
               int &error, bool &homeFallback)
{
    homeFallback = false;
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
    Copy, // its data copied; the file stays (or is removed after, for a move)
};

// Errors of a rename or a second name in the trash that a copy of the data
// gets round.
bool linkRefused(int error)
{
    return error == EXDEV || error == EPERM || error == EMLINK || error == EOPNOTSUPP || error == ENOSYS;
}

// A trash's two folders, open, and the longest name they take.
struct OpenTrash
{
    TrashPlace place;
    Descriptor files;
    Descriptor info;
    long nameMax = NAME_MAX;
};

bool openTrash(OpenTrash &trash, int &error)
{
    const TrashPlace &place = trash.place;
    if (!ensurePrivateFolder(place.dir + "/files", error, place.shared)
        || !ensurePrivateFolder(place.dir + "/info", error, place.shared))
        return false;
    trash.files.adopt(::open((place.dir + "/files").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    trash.info.adopt(::open((place.dir + "/info").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (trash.files.get() < 0 || trash.info.get() < 0) {
        error = errno;
        return false;
    }
    trash.nameMax = ::fpathconf(trash.info.get(), _PC_NAME_MAX);
    if (trash.nameMax <= 0)
        trash.nameMax = NAME_MAX;
    return true;
}

// The first step: the record, written whole and synced under no name before
// it claims a trash name by taking NAME.trashinfo, never over another
// record; moving on to the next name, it renames itself. Unless kept, it
// goes again when this object does: the undo of a move that failed.
class TrashRecord
{
public:
    ~TrashRecord()
    {
        if (!m_kept && !m_claimed.isEmpty())
            ::unlinkat(m_infoDir, m_claimed.constData(), 0);
    }

    bool write(int infoDir, const QByteArray &recorded)
    {
        m_infoDir = infoDir;
        const QByteArray record = trashInfoRecord(recorded, QDateTime::currentDateTime());
        return m_file.create(infoDir, kHiddenPrefix, 0600) && writeAll(m_file.fd(), record.constData(), size_t(record.size()))
            && m_file.sync();
    }

    // False with EEXIST where another record has the name.
    bool claim(const QByteArray &name)
    {
        const QByteArray infoName = name + kInfoSuffix;
        const bool claimed = m_claimed.isEmpty()
            ? m_file.publish(infoName)
            : renameNoReplace(m_infoDir, m_claimed.constData(), m_infoDir, infoName.constData());
        if (claimed)
            m_claimed = infoName;
        return claimed;
    }

    void keep() { m_kept = true; }

private:
    static constexpr char kHiddenPrefix[] = ".brewdeck-record-";
    int m_infoDir = -1;
    HiddenFile m_file;
    QByteArray m_claimed;
    bool m_kept = false;
};

// A file by its name in an open folder.
struct FileAt
{
    int dir = AT_FDCWD;
    QByteArray name;
};

// The data of a regular file, the very one that was looked at, as a
// complete hidden file in the trash with the file's permissions and times,
// so that it is restored as it was. `kept` is the file it came from.
bool prepareCopy(const FileAt &file, const struct stat &looked, int filesDir, HiddenFile &copy, struct stat &kept)
{
    if (!S_ISREG(looked.st_mode)) {
        errno = EINVAL;
        return false;
    }
    Descriptor in(::openat(file.dir, file.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0 || ::fstat(in.get(), &kept) != 0 || !copy.create(filesDir, ".brewdeck-trash-", 0600))
        return false;
    qint64 done = 0;
    int error = 0;
    if (copyBytes(in.get(), copy.fd(), kept.st_size, std::numeric_limits<qint64>::max(), {}, done, error)
        != TransferEnd::Done) {
        copy.discard();
        errno = error;
        return false;
    }
    const timespec times[2] = {kept.st_atim, kept.st_mtim};
    ::fchmod(copy.fd(), kept.st_mode & 07777);
    ::futimens(copy.fd(), times);
    if (!copy.sync()) {
        copy.discard();
        return false;
    }
    return true;
}

// The second step: the file into the trash under the name its record
// claimed, never over another file; 0 or the system's error.
int moveIn(const FileAt &file, Placing placing, int filesDir, const QByteArray &name, HiddenFile &copy)
{
    bool placed = false;
    switch (placing) {
    case Placing::Move:
        placed = renameNoReplace(file.dir, file.name.constData(), filesDir, name.constData());
        break;
    case Placing::Link:
        placed = ::linkat(file.dir, file.name.constData(), filesDir, name.constData(), 0) == 0;
        break;
    case Placing::Copy:
        placed = copy.publish(name);
        break;
    }
    return placed ? 0 : errno;
}

// The one way into the trash: the record, then the file; 0, or the system's
// error with everything as it was before. FOLDER names FILE's folder for
// finding its mount; EXPECTED, when given, is the file it must still be.
int trashFile(const FileAt &file, const QByteArray &folder, const QByteArray &original, Placing placing,
              const QStringList &keepOutOf, const NodeIdentity *expected, TrashedFile *trashed)
{
    struct stat looked;
    if (::fstatat(file.dir, file.name.constData(), &looked, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (expected && *expected != NodeIdentity{quint64(looked.st_dev), quint64(looked.st_ino)})
        return kNotTheSameFile;
    OpenTrash trash;
    int error = 0;
    bool homeFallback = false;
    if (!findTrash(original, folder, keepOutOf, trash.place, error, homeFallback) || !openTrash(trash, error))
        return error;

    // Into the home trash from another file system only as a copy, the data
    // first, for the record never to wait on it.
    bool removeAfterCopy = false;
    HiddenFile copy;
    struct stat kept = looked;
    auto copyInstead = [&] {
        removeAfterCopy = placing == Placing::Move;
        placing = Placing::Copy;
        return prepareCopy(file, looked, trash.files.get(), copy, kept);
    };
    if (homeFallback && !copyInstead())
        return errno;

    TrashRecord record;
    if (!record.write(trash.info.get(), trash.place.recorded))
        return errno;

    const QByteArray name = original.mid(original.lastIndexOf('/') + 1);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QByteArray candidate = trashName(name, attempt, trash.nameMax);
        // A file without a record (left by a crash) holds this name: next.
        if (struct stat taken; ::fstatat(trash.files.get(), candidate.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (!record.claim(candidate)) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        int placed = moveIn(file, placing, trash.files.get(), candidate, copy);
        // Not on one mount after all, or no second name allowed here.
        if (placed != 0 && placing != Placing::Copy && linkRefused(placed))
            placed = copyInstead() ? moveIn(file, placing, trash.files.get(), candidate, copy) : errno;
        if (placed == EEXIST)
            continue;
        if (placed != 0)
            return placed;
        // A file moved as a copy leaves its place last.
        if (removeAfterCopy && ::unlinkat(file.dir, file.name.constData(), 0) != 0) {
            error = errno;
            ::unlinkat(trash.files.get(), candidate.constData(), 0);
            return error;
        }
        record.keep();
        if (trashed) {
            trashed->path = QFile::decodeName(trash.place.dir + "/files/" + candidate);
            if (placing == Placing::Link)
                ::fstatat(trash.files.get(), candidate.constData(), &kept, AT_SYMLINK_NOFOLLOW);
            trashed->device = quint64(kept.st_dev);
            trashed->inode = quint64(kept.st_ino);
        }
        return 0;
    }
    return EEXIST;
}

} // namespace

QByteArray trashInfoRecord(const QByteArray &originalPath, const QDateTime &deletedAt)
{
    // The path's own bytes, whatever their encoding; '/' stays as it is.
    QByteArray record = "[Trash Info]\nPath=" + originalPath.toPercentEncoding("/");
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
    const QByteArray absolute = QFile::encodeName(QFileInfo(original).absoluteFilePath());
    return trashFile({AT_FDCWD, QFile::encodeName(QFileInfo(path).absoluteFilePath())},
                     absolute.left(qMax<qsizetype>(absolute.lastIndexOf('/'), 1)), absolute,
                     mode == TrashMode::Move ? Placing::Move : Placing::Link, options.keepOutOf, nullptr, trashed);
}

int moveToTrashAt(int folder, const QByteArray &name, const QString &originalPath, const NodeIdentity &expected,
                  const TrashOptions &options, TrashedFile *trashed)
{
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return EINVAL;
    // The folder's mount and real path through its descriptor, never through
    // the path, whose folders may have changed since.
    const QByteArray folderPath = "/proc/self/fd/" + QByteArray::number(folder);
    return trashFile({folder, name}, folderPath, QFile::encodeName(QFileInfo(originalPath).absoluteFilePath()),
                     Placing::Move, options.keepOutOf, &expected, trashed);
}

void dropFromTrash(const QString &pathInTrash)
{
    QFile::remove(infoFileFor(pathInTrash));
    ::unlink(QFile::encodeName(pathInTrash).constData());
}

} // namespace platform
