#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace viewtest {

// Takes away root's right to ignore file permissions from this thread for the
// life of the object, so that a read-only folder is read-only for the test
// even when it runs as root. Does nothing for other users.
class PermissionsEnforced
{
public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced &) = delete;
    PermissionsEnforced &operator=(const PermissionsEnforced &) = delete;
    bool isValid() const { return m_valid; }

private:
    bool m_valid = false;
    bool m_dropped = false;
    unsigned m_savedEffective[2] = {};
};

// A small tmpfs of our own, for a full disk and a second file system, or a
// second view of a folder at another place (a bind mount: the same device,
// yet another mount, across which nothing can be renamed). Needs the right to
// mount (root in the test sandbox); isValid() says why not. Unmounted when
// the object goes.
class Mount
{
public:
    Mount(const QString &where, const QByteArray &tmpfsSize, const QString &bindFrom);
    ~Mount();
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;
    bool isValid() const { return m_mounted; }
    QByteArray whyNot() const;
    // Makes this mount read-only, for root too (EROFS); false when it cannot.
    bool makeReadOnly();

private:
    QByteArray m_where;
    bool m_mounted = false;
    int m_error = 0;
};

class TmpfsMount : public Mount
{
public:
    TmpfsMount(const QString &where, const QByteArray &size) : Mount(where, size, QString()) {}
};

class BindMount : public Mount
{
public:
    BindMount(const QString &from, const QString &where) : Mount(where, QByteArray(), from) {}
};

// A small ext3 file system whose 128-byte inodes keep times in whole
// seconds, loop-mounted at WHERE from an image file beside it (the image goes
// with the object). Needs mkfs.ext3 and the right to mount loop devices;
// isValid() and whyNot() as for Mount.
class WholeSecondsMount
{
public:
    explicit WholeSecondsMount(const QString &where);
    ~WholeSecondsMount();
    WholeSecondsMount(const WholeSecondsMount &) = delete;
    WholeSecondsMount &operator=(const WholeSecondsMount &) = delete;
    bool isValid() const { return m_mounted; }
    QByteArray whyNot() const { return m_whyNot; }

private:
    QString m_where;
    QString m_image;
    bool m_mounted = false;
    QByteArray m_whyNot;
};

// The hidden temporary files a copy leaves behind in a folder (none, if all went well).
QStringList leftovers(const QString &folder);

// Everything in a folder, hidden files included, sorted.
QStringList folderEntries(const QString &folder);

// Every file (not folder) below a folder, hidden ones included, by its path
// below it, sorted; links are listed, not followed.
QStringList treeFiles(const QString &folder);

} // namespace viewtest
