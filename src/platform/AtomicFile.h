#pragma once

#include "platform/Descriptor.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <sys/types.h>

namespace platform {

// Writing a file that nobody ever sees half made, in steps that work on a
// folder's descriptor, never again on its path (a folder renamed or swapped
// for a link meanwhile is not followed): a hidden temporary in the folder the
// file is meant for, its bytes, a sync where it must outlive a crash, and its
// name given in one step that never replaces anything, or swapped with the
// file it replaces. The copy into the web application and the trash both
// write this way.

// A hidden temporary file in a folder: unnamed (O_TMPFILE) where the file
// system has such files, so that a killed program leaves nothing, else under
// a hidden name (the prefix and 16 random hex digits), locked (flock) for as
// long as it is ours so that sweepHiddenFiles leaves it alone. What is not
// published when it goes is closed and its hidden name removed.
class HiddenFile
{
public:
    HiddenFile() = default;
    ~HiddenFile() { discard(); }
    HiddenFile(const HiddenFile &) = delete;
    HiddenFile &operator=(const HiddenFile &) = delete;

    // Makes the file in folderFd (which must outlive it), open for writing;
    // unnamed false asks for a named one from the start. False with errno set.
    bool create(int folderFd, const QByteArray &prefix, mode_t mode, bool unnamed = true);

    int fd() const { return m_fd.get(); }
    // The hidden name; empty while the file has none.
    const QByteArray &name() const { return m_name; }

    // Sends the data to the disk, for a file that must outlive a crash.
    bool sync();
    // Closes the file and tells whether the close went well: some file
    // systems report a failed write only at the close.
    bool close();

    // Gives an unnamed file a hidden name, locked first: for the steps that
    // need the data under a name (a swap, a rename over a file).
    bool nameHidden();

    // Gives the file its final name in the folder, never over an existing
    // file (EEXIST then): a link of the unnamed file, whose descriptor must
    // still be open, or a rename of the hidden name, which is gone after.
    bool publish(const QByteArray &finalName);
    // Swaps the hidden name with another in one step (RENAME_EXCHANGE): the
    // hidden name then holds what was there, and goes with discard().
    // Where the file system cannot swap, swapUnsupported(errno) says so.
    bool swapWith(const QByteArray &otherName);
    // Renames the hidden file over another, replacing it.
    bool replace(const QByteArray &finalName);

    // Closes the file and removes its hidden name, if it has one.
    void discard();

private:
    int m_folder = -1;
    Descriptor m_fd;
    QByteArray m_prefix;
    QByteArray m_name;
};

// The error of a swap on a file system that has none.
bool swapUnsupported(int error);

// rename that never replaces (RENAME_NOREPLACE); where the file system
// cannot refuse by itself, the plain rename after a look at the new name.
// False with errno set (EEXIST for a name that is taken).
bool renameNoReplace(int fromDir, const char *from, int toDir, const char *to);

// Removes the hidden files of `prefix` that killed programs left in the
// folder: older than a minute, not locked by anyone, and still the file
// that was looked at when its name goes.
void sweepHiddenFiles(int folderFd, const QByteArray &prefix);

enum class TransferEnd { Done, Cancelled, Error };

// Copies `in` into `out` from where they stand until the end of `in`, or
// until `limit` bytes: a source that keeps growing is not followed for ever,
// and the caller sees it by `done`. `expected` is the size the source had;
// progress, when set, is told the bytes so far and the total, first 0 and
// after every chunk, and returning false cancels. The kernel copies (a
// shared-extent clone of a file from 64 KiB where the file system can,
// copy_file_range otherwise) unless it cannot between these two files; then
// read and write, resuming after interrupts and short writes.
TransferEnd copyBytes(int in, int out, qint64 expected, qint64 limit,
                      const std::function<bool(qint64 done, qint64 total)> &progress, qint64 &done, int &error);

} // namespace platform
