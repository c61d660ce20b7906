#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// How copyFileInto ended.
enum class CopyOutcome {
    Copied,       // the file now lies in the folder
    AlreadyThere, // the chosen file is the very file in the folder: nothing was written
    Declined,     // a file of that name was there and was not to be replaced
    Cancelled,    // stopped through the progress callback
    Failed,       // see CopyResult::failedStep and reason
};

// The step that failed.
enum class CopyStep {
    None,
    OpenSource,     // the chosen file cannot be opened for reading
    NameNotUtf8,    // the chosen file's name on disk is not UTF-8, so it reached us changed
    SourceNotFile,  // the chosen path is not a regular file (a folder, a pipe, a device)
    FolderMissing,  // the folder that must already exist (CopyOptions::makeFoldersBelow) is missing
    MakeFolder,     // the destination folder is missing and cannot be made
    TargetIsFolder, // a folder of the file's name is in the destination folder
    CreateCopy,     // no new file can be made in the destination folder
    Transfer,       // reading or writing the data failed (a full disk, a read error)
    SourceChanged,  // the chosen file changed size or time while it was copied
    TrashOld,       // the file to be replaced cannot be moved to the trash
    PutInPlace,     // the finished copy cannot be given the file's name
    SourceReplaced, // the source is no longer the file CopyOptions::expectSource names (a link put in its place)
};

struct CopyResult
{
    CopyOutcome outcome = CopyOutcome::Failed;
    CopyStep failedStep = CopyStep::None;
    // The file's path in the destination folder.
    QString target;
    // The file or folder that the failed step worked on, and the system's reason.
    QString failedPath;
    QString reason;
    // The system's error number behind reason; 0 where the reason is not one.
    int error = 0;
    // For SourceChanged: the chosen file's size at the start, the bytes read
    // and its size at the end.
    qint64 sizeAtStart = -1;
    qint64 bytesRead = -1;
    qint64 sizeAtEnd = -1;
    // Where a replaced file went in the trash.
    QString trashedOld;

    bool succeeded() const { return outcome == CopyOutcome::Copied || outcome == CopyOutcome::AlreadyThere; }
};

struct CopyCallbacks
{
    // Asked when a file of the same name is already in the folder; true
    // replaces it, and the old file goes to the desktop trash. Unset: no.
    std::function<bool(const QString &existingFile)> confirmReplace;
    // Told the bytes copied so far and the total, first with 0 and last with
    // the total; returning false cancels the copy.
    std::function<bool(qint64 done, qint64 total)> progress;
};

struct CopyOptions
{
    // The file's name in the folder; empty: the source's own name.
    QString targetName;
    // A missing destination folder is made only below this folder, which
    // must exist itself; empty: the destination folder must exist.
    QString makeFoldersBelow;
    // Off only to exercise the fallbacks for file systems without them:
    // writing through an unnamed file (O_TMPFILE), and replacing by swapping
    // the two files in one step (RENAME_EXCHANGE).
    bool unnamedFile = true;
    bool exchange = true;
    // Folders where no trash may be made for a replaced file (the server's
    // own, which it would serve); the destination folder never holds one.
    QStringList keepTrashOutOf;
    // The file the source must be, by device and inode, as it was looked at
    // before (the walk of a dropped folder, the placing of a chosen file).
    // followLink: it was a link then, followed at its last step; otherwise
    // a link at its last step is refused. Anything else at the path is
    // refused (SourceReplaced) and nothing is read from it.
    struct ExpectedSource {
        bool check = false;
        bool followLink = false;
        quint64 device = 0;
        quint64 inode = 0;
    } expectSource;
    // Off: the folder's stale temporaries are not swept by this copy; a set
    // of files sweeps each folder once (sweepCopyTemporaries).
    bool sweep = true;
};

// The prefix of the hidden files a copy may leave for a moment in the folder.
inline constexpr char kCopyTemporaryPrefix[] = ".brewdeck-copy-";

// Removes what killed copies left in the folder: our hidden temporary
// files older than a minute that no copy holds. copyFileInto does it itself
// unless CopyOptions::sweep is off.
void sweepCopyTemporaries(const QString &folder);

// Copies one file into a folder under its own name (or the one the options
// give). The data goes to an
// unnamed file in the folder (a hidden temporary one where the file system
// has no unnamed files) that gets the name only when complete and unchanged
// at the source, so nobody ever sees half a file and a killed copy leaves
// nothing. A file to be replaced is first kept in the trash (a second link
// to its data, or a copy), and only then does the new one take its name, in
// one step, so the old version is never only under a hidden name: a copy
// killed at any point leaves it in its place or in the trash. Whatever ends
// the copy early (cancel, failure, a source that changed) leaves the folder
// as it was. Our own temporary files older than a minute that no copy holds
// are removed first (unless CopyOptions::sweep is off). A file chosen from
// the folder itself is left alone. No limit on path lengths beyond the
// system's own.
CopyResult copyFileInto(const QString &source, const QString &folder, const CopyCallbacks &callbacks = {},
                        const CopyOptions &options = {});

} // namespace platform
