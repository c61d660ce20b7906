#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace platform {

// Follows folders through the kernel's notifications (inotify): one watch a
// folder, which tells of every file in it, and nothing costs anything while
// nothing changes. Tells when a file in a followed folder was written and
// closed, created, moved in or out, or deleted, and when a followed folder
// itself went. Links are never followed into.
class FolderWatch : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatch(QObject *parent = nullptr);
    ~FolderWatch() override;

    // Whether the kernel gave this watch its notifications.
    bool isValid() const { return m_fd >= 0; }

    // Follows FOLDER (not what lies in its subfolders); false with errno set
    // when it cannot (not a folder, a link, no more watches).
    bool add(const QString &folder);
    void remove(const QString &folder);
    void clear();
    bool contains(const QString &folder) const { return m_folderWatch.contains(folder); }
    qsizetype count() const { return m_folderWatch.size(); }

signals:
    // NAME in FOLDER changed: written and closed, made, moved or deleted;
    // ISFOLDER when it is a folder.
    void changed(const QString &folder, const QString &name, bool isFolder);
    // FOLDER itself was deleted or moved away: it is no longer followed.
    void gone(const QString &folder);
    // The kernel dropped notifications: anything may have changed.
    void overflowed();

private:
    void read();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QString> m_watchFolder;
    QHash<QString, int> m_folderWatch;
};

} // namespace platform
