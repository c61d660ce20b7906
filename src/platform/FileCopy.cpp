#include "platform/FileCopy.h"

#include "platform/AtomicFile.h"
#include "platform/Descriptor.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Makes the missing folders of `folder` below `base`, which must exist; the
// server's own folders are never made.
CopyStep makeFolders(const QString &folder, const QString &base, QString &failedPath, int &error)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st;
    if (::stat(path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return CopyStep::None;
        failedPath = folder;
        error = ENOTDIR;
        return CopyStep::MakeFolder;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
        failedPath = folder;
        error = errno;
        return CopyStep::CreateCopy;
    }
    const QString root = QDir::cleanPath(base);
    const QString cleaned = QDir::cleanPath(folder);
    if (base.isEmpty() || !cleaned.startsWith(root + QLatin1Char('/'))) {
        failedPath = folder;
        error = ENOENT;
        return CopyStep::FolderMissing;
    }
    if (::stat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        failedPath = base;
        error = ENOENT;
        return CopyStep::FolderMissing;
    }
    QString made = root;
    const QStringList levels = cleaned.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &level : levels) {
        made += QLatin1Char('/') + level;
        if (::mkdir(QFile::encodeName(made).constData(), 0777) == 0)
            continue;
        if (errno == EEXIST && ::stat(QFile::encodeName(made).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        error = errno == EEXIST ? ENOTDIR : errno;
        failedPath = folder;
        return CopyStep::MakeFolder;
    }
    return CopyStep::None;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

void sweepCopyTemporaries(const QString &folder)
{
    const Descriptor folderFd(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0)
        sweepHiddenFiles(folderFd.get(), kCopyTemporaryPrefix);
}

CopyResult copyFileInto(const QString &source, const QString &folder, const CopyCallbacks &callbacks,
                        const CopyOptions &options)
{
    CopyResult result;
    const QString name = options.targetName.isEmpty() ? QFileInfo(source).fileName() : options.targetName;
    result.target = folder + QLatin1Char('/') + name;
    auto fail = [&result](CopyStep step, const QString &path, int error) {
        result.outcome = CopyOutcome::Failed;
        result.failedStep = step;
        result.failedPath = path;
        result.error = error;
        result.reason = qt_error_string(error);
        return result;
    };

    // Opened without blocking, so that a pipe cannot hang us before the check.
    const CopyOptions::ExpectedSource &expected = options.expectSource;
    const int noFollow = expected.check && !expected.followLink ? O_NOFOLLOW : 0;
    Descriptor in(
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow));
    if (in.get() < 0) {
        const int openError = errno;
        // A link where a file was.
        if (openError == ELOOP && noFollow)
            return fail(CopyStep::SourceReplaced, source, ELOOP);
        // A name that is not UTF-8 reaches us with replacement characters
        // in it, and no such file exists.
        if (openError == ENOENT && source.contains(QChar::ReplacementCharacter))
            return fail(CopyStep::NameNotUtf8, source, EILSEQ);
        return fail(CopyStep::OpenSource, source, openError);
    }
    struct stat sourceStat;
    if (::fstat(in.get(), &sourceStat) != 0)
        return fail(CopyStep::OpenSource, source, errno);
    // Another file at the path than the one looked at: another user's link
    // to a file only we may read, or any file swapped in meanwhile.
    if (expected.check && (quint64(sourceStat.st_dev) != expected.device || quint64(sourceStat.st_ino) != expected.inode))
        return fail(CopyStep::SourceReplaced, source, 0);
    if (!S_ISREG(sourceStat.st_mode))
        return fail(CopyStep::SourceNotFile, source, S_ISDIR(sourceStat.st_mode) ? EISDIR : EINVAL);
    // O_NONBLOCK stays: reads of a regular file ignore it.

    // The folder as it is; missing folders are made only when it is not
    // there, so a set of many files into one folder looks once per file.
    const QByteArray folderPath = QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder);
    int openedFolder = ::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (openedFolder < 0) {
        QString failedPath;
        int error = 0;
        if (const CopyStep step = makeFolders(folder.isEmpty() ? QStringLiteral("/") : folder,
                                              options.makeFoldersBelow, failedPath, error);
            step != CopyStep::None)
            return fail(step, failedPath, error);
        openedFolder = ::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (openedFolder < 0)
            return fail(CopyStep::CreateCopy, folder, errno);
    }
    Descriptor folderFd(openedFolder);
    const QByteArray targetName = QFile::encodeName(name);

    bool replace = false;
    if (struct stat link; ::fstatat(folderFd.get(), targetName.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
        struct stat existing;
        const bool resolves = ::fstatat(folderFd.get(), targetName.constData(), &existing, 0) == 0;
        if (resolves && existing.st_dev == sourceStat.st_dev && existing.st_ino == sourceStat.st_ino) {
            // Copying a file onto itself would truncate it; it is already
            // where it is meant to be.
            result.outcome = CopyOutcome::AlreadyThere;
            return result;
        }
        if (resolves && S_ISDIR(existing.st_mode))
            return fail(CopyStep::TargetIsFolder, result.target, EISDIR);
        if (!callbacks.confirmReplace || !callbacks.confirmReplace(result.target)) {
            result.outcome = CopyOutcome::Declined;
            return result;
        }
        replace = true;
    }

    if (options.sweep)
        sweepHiddenFiles(folderFd.get(), kCopyTemporaryPrefix);
    HiddenFile out;
    if (!out.create(folderFd.get(), kCopyTemporaryPrefix, sourceStat.st_mode & 0777, options.unnamedFile))
        return fail(CopyStep::CreateCopy, folder, errno);

    int error = 0;
    qint64 done = 0;
    // One byte past the size at most: a source that grows meanwhile shows
    // in the count.
    switch (copyBytes(in.get(), out.fd(), sourceStat.st_size, qint64(sourceStat.st_size) + 1, callbacks.progress, done,
                      error)) {
    case TransferEnd::Done:
        break;
    case TransferEnd::Cancelled:
        out.discard();
        result.outcome = CopyOutcome::Cancelled;
        return result;
    case TransferEnd::Error:
        out.discard();
        return fail(CopyStep::Transfer, result.target, error);
    }
    // A source written to meanwhile gave a mix of old and new data, and one
    // that shrank gave too little: neither may take the file's place.
    struct stat after;
    if (::fstat(in.get(), &after) != 0 || done != sourceStat.st_size || after.st_size != sourceStat.st_size
        || !sameTime(after.st_mtim, sourceStat.st_mtim)) {
        out.discard();
        result.sizeAtStart = qint64(sourceStat.st_size);
        result.bytesRead = done;
        result.sizeAtEnd = qint64(after.st_size);
        fail(CopyStep::SourceChanged, source, 0);
        result.reason = QStringLiteral("%1 bytes at the start, %2 read, %3 now")
                            .arg(result.sizeAtStart)
                            .arg(result.bytesRead)
                            .arg(result.sizeAtEnd);
        return result;
    }

    // A new file, unnamed so far, takes its name in one step that never
    // replaces anything: a file that appeared meanwhile is kept.
    if (out.name().isEmpty() && !replace) {
        if (!out.publish(targetName)) {
            const int placeError = errno;
            out.discard();
            return fail(CopyStep::PutInPlace, result.target, placeError);
        }
        // Some file systems report a failed write only at the close: then
        // the name goes again, if it is still this file's.
        struct stat written;
        const bool known = ::fstat(out.fd(), &written) == 0;
        if (!out.close()) {
            const int closeError = errno;
            struct stat named;
            if (known && ::fstatat(folderFd.get(), targetName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && named.st_dev == written.st_dev && named.st_ino == written.st_ino)
                ::unlinkat(folderFd.get(), targetName.constData(), 0);
            return fail(CopyStep::Transfer, result.target, closeError);
        }
        result.outcome = CopyOutcome::Copied;
        return result;
    }

    // The finished data gets a hidden name for the last step (an unnamed file
    // is locked first: a copy killed just here leaves a file the next sweep
    // removes). Some file systems report a failed write only at the close.
    if (out.name().isEmpty() && !out.nameHidden()) {
        const int linkError = errno;
        out.discard();
        return fail(CopyStep::CreateCopy, folder, linkError);
    }
    if (!out.close()) {
        const int closeError = errno;
        out.discard();
        return fail(CopyStep::Transfer, result.target, closeError);
    }

    if (!replace) {
        // Never over a file that appeared meanwhile.
        if (!out.publish(targetName)) {
            const int placeError = errno;
            out.discard();
            return fail(CopyStep::PutInPlace, result.target, placeError);
        }
        result.outcome = CopyOutcome::Copied;
        return result;
    }

    // The old version goes into the trash before anything takes its name: a
    // second link to its data (a copy where the trash is elsewhere), so the
    // name never goes missing and a copy killed from here on loses nothing.
    TrashOptions trashOptions;
    trashOptions.keepOutOf = options.keepTrashOutOf;
    TrashedFile kept;
    if (const int trashError = putInTrash(result.target, TrashMode::KeepCopy, trashOptions, &kept);
        trashError != 0) {
        out.discard();
        return fail(CopyStep::TrashOld, result.target, trashError);
    }
    result.trashedOld = kept.path;
    auto undo = [&](int error) {
        out.discard();
        dropFromTrash(kept.path);
        result.trashedOld.clear();
        return fail(CopyStep::PutInPlace, result.target, error);
    };

    if (options.exchange && out.swapWith(targetName)) {
        // What the swap took out is the file kept in the trash, unless
        // another program put a file there meanwhile: that one goes too.
        struct stat displaced;
        if (::fstatat(folderFd.get(), out.name().constData(), &displaced, AT_SYMLINK_NOFOLLOW) == 0
            && (quint64(displaced.st_dev) != kept.device || quint64(displaced.st_ino) != kept.inode)) {
            trashOptions.recordAs = result.target;
            TrashedFile other;
            const QString displacedPath = folder + QLatin1Char('/') + QFile::decodeName(out.name());
            if (const int otherError = putInTrash(displacedPath, TrashMode::Move, trashOptions, &other);
                otherError != 0) {
                out.swapWith(targetName);
                return undo(otherError);
            }
            result.trashedOld = other.path;
        }
        out.discard();
        result.outcome = CopyOutcome::Copied;
        return result;
    }
    if (options.exchange && !swapUnsupported(errno))
        return undo(errno);

    // No swap on this file system: the new file takes the name in one rename.
    if (!out.replace(targetName))
        return undo(errno);
    result.outcome = CopyOutcome::Copied;
    return result;
}

} // namespace platform
