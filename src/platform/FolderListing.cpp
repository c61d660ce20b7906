#include "platform/FolderListing.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace platform {

namespace {

// Whether an entry of the open folder is a regular file, following symbolic
// links. Most file systems tell the type in the entry itself; the others
// need a stat.
bool isRegularFile(int folderFd, const dirent *entry)
{
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    struct stat st;
    return ::fstatat(folderFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// The sort key of a name: its case-folded form, then a zero byte, then the
// name itself. Sorting by it puts "about.jsp" and "Hello.jsp" where a reader
// looks for them, and the exact name breaks ties, so the order never depends
// on the order of the folder's entries. Plain bytes sort fast, and most names
// are ASCII, which folds without a detour through QString.
std::string sortKey(const char *name)
{
    const size_t length = std::strlen(name);
    std::string key;
    key.reserve(2 * length + 1);
    bool ascii = true;
    for (const char *c = name; *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) {
            ascii = false;
            break;
        }
        key.push_back(*c >= 'A' && *c <= 'Z' ? char(*c - 'A' + 'a') : *c);
    }
    if (!ascii)
        key = QFile::decodeName(name).toCaseFolded().toStdString();
    key.push_back('\0');
    key.append(name, length);
    return key;
}

// Deeper than this, a tree is no web application's: a walk stops there.
constexpr int kMaxDepth = 64;

class TreeWalker
{
public:
    TreeWalker(const TreeOptions &options, TreeListing &listing) : m_options(options), m_listing(listing)
    {
        m_wildcard = QFile::encodeName(options.wildcard);
    }

    void walkRoot(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_listing.rootError = errno;
            return;
        }
        if (char *real = ::realpath(path.constData(), nullptr)) {
            m_rootReal = real;
            ::free(real);
        }
        struct stat root;
        if (::fstat(fd, &root) == 0)
            m_entered.insert(key(root));
        walk(fd, QByteArray(), 0);
        // Then the folders that links lead to, each unless it was walked
        // already; links found in them join the queue.
        for (size_t i = 0; i < m_linkedFolders.size() && !stopped(); ++i) {
            const LinkedFolder linked = m_linkedFolders.at(i);
            if (m_entered.contains(linked.key)) {
                add(TreeEntry::Kind::Repeated, linked.path);
                continue;
            }
            // Opened by its real path, and only if it is still the folder
            // the link led to when it was found inside the walked folder.
            const int linkedFd = ::open(linked.real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            if (linkedFd >= 0 && (::fstat(linkedFd, &st) != 0 || key(st) != linked.key)) {
                ::close(linkedFd);
                add(TreeEntry::Kind::LinkOutside, linked.path);
                continue;
            }
            enter(linkedFd, linked.path, linked.depth);
        }
    }

private:
    struct LinkedFolder
    {
        std::string real;
        QByteArray path;
        int depth = 0;
        QByteArray key;
    };

    TreeEntry &add(TreeEntry::Kind kind, const QByteArray &relative, qint64 size = 0, int error = 0)
    {
        TreeEntry entry;
        entry.kind = kind;
        entry.relativePath = kind == TreeEntry::Kind::NotUtf8 ? shownName(relative) : QFile::decodeName(relative);
        entry.size = size;
        entry.error = error;
        m_listing.entries.append(entry);
        tell();
        return m_listing.entries.last();
    }

    void addFile(const QByteArray &relative, const char *name, const struct stat &st, bool viaLink)
    {
        if (!m_wildcard.isEmpty() && ::fnmatch(m_wildcard.constData(), name, 0) != 0)
            return;
        if (m_options.maxFiles > 0 && ++m_files > m_options.maxFiles) {
            m_listing.tooMany = true;
            return;
        }
        TreeEntry &entry = add(TreeEntry::Kind::File, relative, st.st_size);
        entry.device = quint64(st.st_dev);
        entry.inode = quint64(st.st_ino);
        entry.viaLink = viaLink;
    }

    // Tells the progress callback how far the walk is, every so many finds.
    void tell()
    {
        if (!m_options.progress || (++m_found & 0xff) != 0)
            return;
        if (!m_options.progress(m_found))
            m_listing.cancelled = true;
    }

    bool stopped() const { return m_listing.tooMany || m_listing.tooManyFolders || m_listing.cancelled; }

    // Walks the open folder `fd` (closed here), found at `relative`.
    void walk(int fd, const QByteArray &relative, int depth)
    {
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            add(TreeEntry::Kind::Unreadable, relative, 0, error);
            return;
        }
        // The folders on the way down, so that a link back to one is seen.
        struct stat self;
        const QByteArray selfKey = ::fstat(fd, &self) == 0 ? key(self) : QByteArray();
        m_ancestors.insert(selfKey);
        while (const dirent *entry = ::readdir(dir)) {
            if (stopped())
                break;
            // Dot-files are hidden; this also drops "." and "..".
            if (entry->d_name[0] == '.')
                continue;
            const QByteArray name(entry->d_name);
            const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
            struct stat st;
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            if (!isUtf8Name(name)) {
                // Reported, never entered: no text can name it to the server.
                if (m_options.links == TreeOptions::Links::FollowInside
                    || (!S_ISDIR(st.st_mode) && (m_wildcard.isEmpty() || ::fnmatch(m_wildcard.constData(), entry->d_name, 0) == 0)))
                    add(TreeEntry::Kind::NotUtf8, path);
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (depth == 0 && m_options.skipTopFolders.contains(QFile::decodeName(name)))
                    continue;
                enter(::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), path, depth);
            } else if (S_ISREG(st.st_mode)) {
                addFile(path, entry->d_name, st, false);
            } else if (S_ISLNK(st.st_mode)) {
                link(fd, entry->d_name, path, depth);
            } else if (m_options.links == TreeOptions::Links::FollowInside) {
                add(TreeEntry::Kind::Special, path);
            }
        }
        ::closedir(dir);
        m_ancestors.remove(selfKey);
    }

    void enter(int fd, const QByteArray &path, int depth)
    {
        if (fd < 0) {
            add(TreeEntry::Kind::Unreadable, path, 0, errno);
            return;
        }
        if (depth + 1 >= kMaxDepth) {
            ::close(fd);
            add(TreeEntry::Kind::TooDeep, path);
            return;
        }
        // Never twice into one folder, however it is reached (a bind mount
        // shows one folder at two places).
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            add(TreeEntry::Kind::Unreadable, path, 0, error);
            return;
        }
        if (m_entered.contains(key(st))) {
            ::close(fd);
            add(TreeEntry::Kind::Repeated, path);
            return;
        }
        if (m_options.maxFolders > 0 && ++m_folders > m_options.maxFolders) {
            ::close(fd);
            m_listing.tooManyFolders = true;
            return;
        }
        m_entered.insert(key(st));
        tell();
        walk(fd, path, depth + 1);
    }

    void link(int folderFd, const char *name, const QByteArray &path, int depth)
    {
        struct stat target;
        const bool resolves = ::fstatat(folderFd, name, &target, 0) == 0;
        if (m_options.links == TreeOptions::Links::AsFiles) {
            if (resolves && S_ISREG(target.st_mode))
                addFile(path, name, target, true);
            return;
        }
        // Where the link really leads, all links on the way resolved.
        const QByteArray through = "/proc/self/fd/" + QByteArray::number(folderFd) + '/' + name;
        char *real = resolves ? ::realpath(through.constData(), nullptr) : nullptr;
        const std::string leadsTo = real ? real : "";
        ::free(real);
        if (!real || m_rootReal.empty() || leadsTo.compare(0, m_rootReal.size() + 1, m_rootReal + '/') != 0) {
            add(leadsTo == m_rootReal && !leadsTo.empty() ? TreeEntry::Kind::LinkLoop : TreeEntry::Kind::LinkOutside,
                path);
            return;
        }
        if (S_ISREG(target.st_mode)) {
            addFile(path, name, target, true);
        } else if (S_ISDIR(target.st_mode)) {
            if (m_ancestors.contains(key(target)))
                add(TreeEntry::Kind::LinkLoop, path);
            else
                m_linkedFolders.push_back({leadsTo, path, depth, key(target)});
        } else {
            add(TreeEntry::Kind::Special, path);
        }
    }

    static QByteArray key(const struct stat &st)
    {
        return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
    }

    const TreeOptions &m_options;
    TreeListing &m_listing;
    QByteArray m_wildcard;
    std::string m_rootReal;
    QSet<QByteArray> m_ancestors;
    // Every folder entered so far, the walked one too.
    QSet<QByteArray> m_entered;
    // Links to folders inside the walked one, followed once the walk of the
    // folders themselves is done.
    std::vector<LinkedFolder> m_linkedFolders;
    qsizetype m_files = 0;
    qsizetype m_folders = 0;
    qsizetype m_found = 0;
};

} // namespace

QString shownName(const QByteArray &name)
{
    QString shown;
    qsizetype i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name.at(i));
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        const QByteArray piece = length > 0 ? name.mid(i, length) : QByteArray();
        if (length > 0 && piece.size() == length && isUtf8Name(piece)) {
            shown += QString::fromUtf8(piece);
            i += length;
        } else {
            shown += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return shown;
}

TreeListing walkTree(const QString &folder, const TreeOptions &options)
{
    TreeListing listing;
    TreeWalker(options, listing).walkRoot(folder);
    // Sorted by the same key as the flat lists, over the whole path.
    std::vector<std::pair<std::string, qsizetype>> order;
    order.reserve(size_t(listing.entries.size()));
    for (qsizetype i = 0; i < listing.entries.size(); ++i)
        order.emplace_back(sortKey(QFile::encodeName(listing.entries.at(i).relativePath).constData()), i);
    std::sort(order.begin(), order.end());
    QList<TreeEntry> sorted;
    sorted.reserve(listing.entries.size());
    for (const auto &item : order)
        sorted.append(listing.entries.at(item.second));
    listing.entries = sorted;
    return listing;
}

bool isUtf8Name(const QByteArray &name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return QFile::encodeName(QFile::decodeName(name)) == name;
    }
    return true;
}

QStringList listMatchingFiles(const QString &pattern, QList<QByteArray> *notUtf8)
{
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : pattern.left(slash);
    const QByteArray wildcard = QFile::encodeName(pattern.mid(slash + 1));

    std::vector<std::string> keys;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return {};
    const int folderFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        // Dot-files are hidden; this also drops "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        if (::fnmatch(wildcard.constData(), entry->d_name, 0) != 0)
            continue;
        if (!isRegularFile(folderFd, entry))
            continue;
        if (!isUtf8Name(QByteArray::fromRawData(entry->d_name, qsizetype(std::strlen(entry->d_name))))) {
            if (notUtf8)
                notUtf8->append(QByteArray(entry->d_name));
            continue;
        }
        keys.push_back(sortKey(entry->d_name));
    }
    ::closedir(dir);

    std::sort(keys.begin(), keys.end());
    if (notUtf8)
        std::sort(notUtf8->begin(), notUtf8->end());
    QStringList names;
    names.reserve(qsizetype(keys.size()));
    for (const std::string &key : keys)
        names.append(QFile::decodeName(key.c_str() + key.find('\0') + 1));
    return names;
}

} // namespace platform
