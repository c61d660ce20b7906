#include "model/ServerBase.h"

#include "framework/StringTable.h"
#include "model/ErrorText.h"
#include "platform/AtomicFile.h"
#include "platform/Descriptor.h"
#include "platform/SafePath.h"
#include "platform/XdgDirs.h"
#include "res/resource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace serverbase {

namespace {

constexpr char kTemplateFolder[] = "base-template";
constexpr char kAppPath[] = "webapps/brewdeck";
constexpr char kServerXml[] = "server.xml";
constexpr char kSecretPlaceholder[] = "@SHUTDOWN_SECRET@";
// Whether conf/server.xml's secret was ever handed to the stop script.
constexpr char kSecretNote[] = "brewdeck-secret.note";
const QByteArray kSecretKept = QByteArrayLiteral("kept\n");
const QByteArray kSecretSent = QByteArrayLiteral("sent\n");
// Far more than any file of conf; a bigger one is not ours to read whole.
constexpr qint64 kMaxConfBytes = 16 * 1024 * 1024;

// A step that failed: the system's error and the path it concerned.
struct Failure
{
    int error = 0;
    QString path;
    // A folder not ours to use, rather than a step that failed.
    platform::FolderRefusal refusal = platform::FolderRefusal::None;
};

using platform::Descriptor;

// The hidden files that configuration is written in before it is renamed
// into place; ones a killed run left are swept at the next refresh.
const QByteArray kHiddenPrefix = QByteArrayLiteral(".brewdeck-base-");

bool fail(Failure &failure, const QString &path, int error,
          platform::FolderRefusal refusal = platform::FolderRefusal::None)
{
    // A link where a folder of ours belongs is refused; "too many levels of
    // links" would not tell the user what is wrong.
    if (error == ELOOP && refusal == platform::FolderRefusal::None)
        refusal = platform::FolderRefusal::Link;
    failure = {error == ELOOP ? ENOTDIR : error, path, refusal};
    return false;
}

// What a home's templates hold: conf's files, and the web application's
// folders (parents first) and files, by their path below it.
struct Templates
{
    QList<std::pair<QByteArray, QByteArray>> conf;
    QList<QByteArray> appFolders;
    QList<std::pair<QByteArray, QByteArray>> appFiles;
};

bool readWhole(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxConfBytes)
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// The templates are the install's, which only its owner writes: read
// through Qt, links and all.
bool readTemplates(const QString &folder, Templates &out)
{
    const QDir conf(folder + QStringLiteral("/conf"));
    const QStringList names = conf.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        QByteArray bytes;
        if (!readWhole(conf.filePath(name), bytes))
            return false;
        out.conf.append({QFile::encodeName(name), bytes});
    }
    const auto serverXml = std::find_if(out.conf.cbegin(), out.conf.cend(),
                                        [](const auto &file) { return file.first == kServerXml; });
    if (serverXml == out.conf.cend() || !serverXml->second.contains(kSecretPlaceholder))
        return false;

    const QString app = folder + QLatin1Char('/') + QLatin1String(kAppPath);
    if (!QFileInfo(app).isDir())
        return false;
    const QDir appDir(app);
    QDirIterator it(app, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        const QByteArray relative = QFile::encodeName(appDir.relativeFilePath(entry.filePath()));
        if (entry.isDir()) {
            out.appFolders << relative;
        } else {
            QByteArray bytes;
            if (!readWhole(entry.filePath(), bytes))
                return false;
            out.appFiles.append({relative, bytes});
        }
    }
    // A folder sorts before everything below it.
    std::sort(out.appFolders.begin(), out.appFolders.end());
    return true;
}

// 256 bits from the kernel's random source, as 64 hexadecimal digits.
std::optional<QByteArray> newSecret()
{
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        got += size_t(n);
    }
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex();
}

// A hidden name for a folder or link made beside NAME before it is renamed
// into place: never one a link could have been planted at beforehand.
std::optional<QByteArray> hiddenName(const QByteArray &name)
{
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return std::nullopt;
    return '.' + name + '.' + QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex();
}

// The bytes of the regular file NAME in DIR, never through a link.
std::optional<QByteArray> readAt(int dir, const char *name)
{
    const Descriptor fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxConfBytes)
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

// The folder NAME in DIR into OUT, made with MODE when missing (MADE says
// so), opened without following a link; given MODE when FORCEMODE.
bool folderAt(int dir, const QByteArray &name, mode_t mode, bool forceMode, const QString &path, Failure &failure,
              Descriptor &out, bool *made = nullptr)
{
    const bool created = ::mkdirat(dir, name.constData(), mode) == 0;
    if (!created && errno != EEXIST)
        return fail(failure, path, errno);
    if (made)
        *made = created;
    out.adopt(::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (out.get() < 0)
        return fail(failure, path, errno);
    struct stat st;
    // Another user's folder in the base is not ours to write in.
    if (::fstat(out.get(), &st) != 0 || st.st_uid != ::getuid())
        return fail(failure, path, EPERM, platform::FolderRefusal::OthersFolder);
    if ((created || forceMode) && ::fstat(out.get(), &st) == 0 && (st.st_mode & 07777) != mode
        && ::fchmod(out.get(), mode) != 0)
        return fail(failure, path, errno);
    return true;
}

// NAME in DIR holds BYTES with MODE: written in a hidden file and renamed
// over it, so that the server reads the old file or the new one, whole.
// Left alone when it holds them already.
bool putFileAt(int dir, const QByteArray &name, const QByteArray &bytes, mode_t mode, const QString &path,
               Failure &failure)
{
    if (const std::optional<QByteArray> current = readAt(dir, name.constData()); current && *current == bytes) {
        const Descriptor fd(::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0
            && ((st.st_mode & 07777) == mode || ::fchmod(fd.get(), mode) == 0))
            return true;
    }
    platform::HiddenFile file;
    // The umask may have taken bits the file is meant to have.
    if (!file.create(dir, kHiddenPrefix, mode, false) || ::fchmod(file.fd(), mode) != 0
        || !platform::writeAll(file.fd(), bytes.constData(), size_t(bytes.size()))
        // A full disk can show only at the sync or the close.
        || !file.sync() || !file.close() || !file.replace(name)) {
        const int error = errno;
        file.discard();
        return fail(failure, path, error);
    }
    return true;
}

// Everything in the folder NAME of DIR, and the folder, never following a link.
void removeTree(int dir, const QByteArray &name)
{
    if (::unlinkat(dir, name.constData(), 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    {
        const int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        DIR *entries = ::fdopendir(fd);
        if (!entries) {
            ::close(fd);
            return;
        }
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(entries)) {
            const QByteArray child(entry->d_name);
            if (child != "." && child != "..")
                names << child;
        }
        for (const QByteArray &child : names)
            removeTree(::dirfd(entries), child);
        ::closedir(entries);
    }
    ::unlinkat(dir, name.constData(), AT_REMOVEDIR);
}

// The private folder RELATIVE below the XDG folder TOP, as
// platform::openPrivateFolder makes it.
bool privateFolder(const QString &top, const QString &relative, Failure &failure, Descriptor &out)
{
    QString failedAt;
    platform::FolderRefusal refusal = platform::FolderRefusal::None;
    out.adopt(platform::openPrivateFolder(top, relative, &failedAt, &refusal));
    return out.get() >= 0 || fail(failure, failedAt, errno, refusal);
}

// The base's logs: a link to the user's state folder, where logs belong.
// A real folder there (a base whose logs were made by hand) is kept.
bool putLogsLink(int base, const QString &basePath, Failure &failure)
{
    const QString logs = userLogs();
    // Never a folder someone else made there, or a link: the server's log
    // would be written wherever it led.
    Descriptor logsFolder;
    if (!privateFolder(platform::xdgStateHome(), QStringLiteral("brewdeck/logs"), failure, logsFolder))
        return false;
    const QByteArray target = QFile::encodeName(logs);
    char current[PATH_MAX];
    const ssize_t n = ::readlinkat(base, "logs", current, sizeof current);
    if (n >= 0 && QByteArray(current, n) == target)
        return true;
    if (n < 0 && errno == EINVAL)
        return true;
    const QString path = basePath + QStringLiteral("/logs");
    if (n < 0 && errno != ENOENT)
        return fail(failure, path, errno);
    const std::optional<QByteArray> hidden = hiddenName("logs");
    if (!hidden)
        return fail(failure, path, errno);
    if (::symlinkat(target.constData(), base, hidden->constData()) != 0)
        return fail(failure, path, errno);
    if (::renameat(base, hidden->constData(), base, "logs") != 0) {
        const int error = errno;
        ::unlinkat(base, hidden->constData(), 0);
        return fail(failure, path, error);
    }
    return true;
}

// Lays out or refreshes the base open at BASE from the templates.
bool populate(int base, const QString &basePath, const Templates &templates, Failure &failure)
{
    // conf holds the shutdown secret: the owner's alone.
    const QString confPath = basePath + QStringLiteral("/conf");
    Descriptor conf;
    if (!folderAt(base, "conf", 0700, true, confPath, failure, conf))
        return false;
    platform::sweepHiddenFiles(conf.get(), kHiddenPrefix);
    // A base keeps its secret, so a server it runs can still be stopped.
    QByteArray secret;
    if (const std::optional<QByteArray> current = readAt(conf.get(), kServerXml)) {
        static const QRegularExpression pattern(QStringLiteral("<Server [^>]*shutdown=\"([0-9a-f]{64})\""));
        secret = pattern.match(QString::fromLatin1(*current)).captured(1).toLatin1();
    }
    const bool madeSecret = secret.isEmpty();
    if (madeSecret) {
        const std::optional<QByteArray> made = newSecret();
        if (!made)
            return fail(failure, confPath + QLatin1Char('/') + QLatin1String(kServerXml), errno);
        secret = *made;
    }
    // A new secret has gone nowhere yet.
    if (madeSecret
        && !putFileAt(conf.get(), kSecretNote, kSecretKept, 0600,
                      confPath + QLatin1Char('/') + QLatin1String(kSecretNote), failure))
        return false;
    for (const auto &[name, bytes] : templates.conf) {
        const bool isServerXml = name == kServerXml;
        QByteArray content = bytes;
        if (isServerXml)
            content.replace(kSecretPlaceholder, secret);
        if (!putFileAt(conf.get(), name, content, isServerXml ? 0600 : 0644,
                       confPath + QLatin1Char('/') + QFile::decodeName(name), failure))
            return false;
    }

    // The web application is the user's: folders made when missing, and the
    // template's files only into an application folder made just now.
    Descriptor webapps;
    if (!folderAt(base, "webapps", 0755, false, basePath + QStringLiteral("/webapps"), failure, webapps))
        return false;
    const QString appPath = basePath + QLatin1Char('/') + QLatin1String(kAppPath);
    bool appMade = false;
    Descriptor app;
    if (!folderAt(webapps.get(), "brewdeck", 0755, false, appPath, failure, app, &appMade))
        return false;
    for (const QByteArray &folder : templates.appFolders) {
        if (::mkdirat(app.get(), folder.constData(), 0755) != 0 && errno != EEXIST)
            return fail(failure, appPath + QLatin1Char('/') + QFile::decodeName(folder), errno);
    }
    if (appMade) {
        for (const auto &[relative, bytes] : templates.appFiles) {
            const qsizetype slash = relative.lastIndexOf('/');
            const QString path = appPath + QLatin1Char('/') + QFile::decodeName(relative);
            const Descriptor parent(slash < 0 ? ::dup(app.get())
                                              : ::openat(app.get(), relative.left(slash).constData(),
                                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (parent.get() < 0)
                return fail(failure, path, errno);
            if (!putFileAt(parent.get(), relative.mid(slash + 1), bytes, 0644, path, failure))
                return false;
        }
    }

    for (const char *name : {"work", "temp"}) {
        Descriptor folder;
        if (!folderAt(base, name, 0700, false, basePath + QLatin1Char('/') + QLatin1String(name), failure, folder))
            return false;
    }
    if (!putLogsLink(base, basePath, failure))
        return false;
    // catalina.sh would take a setenv.sh of the base over the install's.
    const Descriptor bin(::openat(base, "bin", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (bin.get() >= 0 && ::unlinkat(bin.get(), "setenv.sh", 0) != 0 && errno != ENOENT)
        return fail(failure, basePath + QStringLiteral("/bin/setenv.sh"), errno);
    return true;
}

bool prepareBase(const QString &base, const Templates &templates, Failure &failure)
{
    const QFileInfo info(base);
    const QString parentPath = info.path();
    const QString topPath = QFileInfo(parentPath).path();
    const QByteArray parentName = QFile::encodeName(QFileInfo(parentPath).fileName());
    const QByteArray name = QFile::encodeName(info.fileName());

    // The data folder may be a link of the user's choosing; below it,
    // nothing is followed, so no link planted there leads the base elsewhere,
    // and every folder is the user's own.
    Descriptor parent;
    if (!privateFolder(topPath, QFile::decodeName(parentName), failure, parent))
        return false;

    struct stat st;
    if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return fail(failure, base, errno);
        // Made whole in a hidden folder and renamed into place: no one ever
        // sees half a base.
        const std::optional<QByteArray> hidden = hiddenName(name);
        if (!hidden)
            return fail(failure, base, errno);
        {
            Descriptor made;
            if (!folderAt(parent.get(), *hidden, 0700, true, base, failure, made))
                return false;
            if (!populate(made.get(), base, templates, failure)) {
                removeTree(parent.get(), *hidden);
                return false;
            }
        }
        if (platform::renameNoReplace(parent.get(), hidden->constData(), parent.get(), name.constData()))
            return true;
        const int error = errno;
        removeTree(parent.get(), *hidden);
        // Another Brewdeck of this user made it meanwhile: refreshed below.
        if (error != EEXIST)
            return fail(failure, base, error);
    }
    Descriptor existing;
    if (!folderAt(parent.get(), name, 0700, true, base, failure, existing))
        return false;
    return populate(existing.get(), base, templates, failure);
}

} // namespace

QString baseFor(const QString &tomcatHome)
{
    struct stat st;
    const QByteArray home = QFile::encodeName(tomcatHome);
    if (tomcatHome.isEmpty() || ::stat(home.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return tomcatHome;
    // The effective rights: what the server, run as this user, could write.
    if (::faccessat(AT_FDCWD, home.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return tomcatHome;
    return userBase();
}

QString userBase()
{
    return platform::xdgDataHome() + QStringLiteral("/brewdeck/server");
}

QString userLogs()
{
    return platform::xdgStateHome() + QStringLiteral("/brewdeck/logs");
}

namespace {

// BASE's conf folder, never through a link below the base.
bool openConf(const QString &base, Descriptor &conf, Failure &failure)
{
    const Descriptor top(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.get() < 0)
        return fail(failure, base, errno);
    conf.adopt(::openat(top.get(), "conf", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return conf.get() >= 0 || fail(failure, base + QStringLiteral("/conf"), errno);
}

} // namespace

void noteSecretSent(const QString &base)
{
    Descriptor conf;
    Failure failure;
    if (openConf(base, conf, failure))
        putFileAt(conf.get(), kSecretNote, kSecretSent, 0600, QString(), failure);
}

QString renewSentSecret(const QString &base)
{
    Descriptor conf;
    Failure failure;
    // Without a configuration there is no secret to replace; the start tells
    // what is missing.
    if (!openConf(base, conf, failure) || readAt(conf.get(), kSecretNote) == kSecretKept)
        return QString();
    const QString confPath = base + QStringLiteral("/conf");
    const QString serverXml = confPath + QLatin1Char('/') + QLatin1String(kServerXml);
    static const QRegularExpression pattern(QStringLiteral("(<Server [^>]*shutdown=\")[0-9a-f]{64}\""));
    const std::optional<QByteArray> current = readAt(conf.get(), kServerXml);
    QString text = current ? QString::fromUtf8(*current) : QString();
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return QString();
    const std::optional<QByteArray> secret = newSecret();
    if (!secret) {
        fail(failure, serverXml, errno);
    } else {
        text.replace(match.capturedStart(), match.capturedLength(),
                     match.captured(1) + QString::fromLatin1(*secret) + QLatin1Char('"'));
        if (putFileAt(conf.get(), kServerXml, text.toUtf8(), 0600, serverXml, failure)
            && putFileAt(conf.get(), kSecretNote, kSecretKept, 0600,
                         confPath + QLatin1Char('/') + QLatin1String(kSecretNote), failure))
            return QString();
    }
    return fw::StringTable::load(IDS_SERVER_BASE_FAILED).arg(base, failure.path, systemErrorText(failure.error));
}

QString templatesOf(const QString &tomcatHome)
{
    return tomcatHome + QLatin1Char('/') + QLatin1String(kTemplateFolder);
}

QString prepare(const QString &tomcatHome, const QString &base)
{
    if (base == tomcatHome)
        return QString();
    Templates templates;
    if (!readTemplates(templatesOf(tomcatHome), templates))
        return fw::StringTable::load(IDS_SERVER_BASE_NO_TEMPLATE).arg(templatesOf(tomcatHome));
    Failure failure;
    if (prepareBase(base, templates, failure))
        return QString();
    if (failure.refusal != platform::FolderRefusal::None)
        return folderRefusalText(failure.path, failure.refusal);
    return fw::StringTable::load(IDS_SERVER_BASE_FAILED).arg(base, failure.path, systemErrorText(failure.error));
}

} // namespace serverbase
