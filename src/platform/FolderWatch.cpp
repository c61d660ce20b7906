/*
 * Watches folders through one inotify descriptor and turns its events into Qt signals. add and
 * remove keep two maps in step, folder to watch and watch to folder, and read updates them too
 * when a folder goes away. Two names of one folder get the same watch from the kernel, so only the
 * later name is kept. read runs when the notifier sees data. It empties the descriptor and emits
 * changed for a named entry, gone for a folder that vanished, and overflowed when events were
 * lost. Without a descriptor, add fails with ENOSYS and no signal is ever emitted.
 */
#include "platform/FolderWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// A write is told once, when its writer closes the file: a file saved in
// several writes is never taken half-written.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                             | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

} // namespace

FolderWatch::FolderWatch(QObject *parent) : QObject(parent)
{
    // Nonblocking, so read's loop ends once the queue is empty instead of stalling the event loop.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::read);
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderWatch::add(const QString &folder)
{
    if (m_fd < 0) {
        // ENOSYS lets the caller check errno just as it would after a failed inotify_add_watch.
        errno = ENOSYS;
        return false;
    }
    // Adding a folder that is already watched succeeds without asking the kernel again.
    if (m_folderWatch.contains(folder))
        return true;
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kEvents);
    if (wd < 0)
        return false;
    // Two names of one folder share the kernel's watch: the later name wins.
    if (const QString earlier = m_watchFolder.value(wd); !earlier.isEmpty())
        m_folderWatch.remove(earlier);
    m_watchFolder.insert(wd, folder);
    m_folderWatch.insert(folder, wd);
    return true;
}

void FolderWatch::remove(const QString &folder)
{
    const auto found = m_folderWatch.constFind(folder);
    if (found == m_folderWatch.cend())
        return;
    ::inotify_rm_watch(m_fd, *found);
    m_watchFolder.remove(*found);
    m_folderWatch.erase(found);
}

void FolderWatch::clear()
{
    const QStringList folders = m_folderWatch.keys();
    for (const QString &folder : folders)
        remove(folder);
}

void FolderWatch::read()
{
    // Room for at least 64 events with the longest possible name; the alignment lets the bytes be
    // read as inotify_event.
    alignas(struct inotify_event) char buffer[64 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            // The offset moves on before any continue: each record is the header plus len bytes of
            // padded name.
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                emit overflowed();
                continue;
            }
            const QString folder = m_watchFolder.value(event->wd);
            // Events of a watch no longer in the map, as after remove, are skipped.
            if (folder.isEmpty())
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // The kernel drops the watch itself once the folder is gone.
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF))
                    ::inotify_rm_watch(m_fd, event->wd);
                m_watchFolder.remove(event->wd);
                m_folderWatch.remove(folder);
                emit gone(folder);
                continue;
            }
            // Events without a name concern the watched folder itself, such as IN_ATTRIB on it,
            // and are not reported.
            if (event->len == 0)
                continue;
            emit changed(folder, QFile::decodeName(event->name), (event->mask & IN_ISDIR) != 0);
        }
    }
}

} // namespace platform
