#pragma once

#include "ProgramFixture.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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

// The hidden temporary files a copy leaves behind in a folder (none, if all went well).
QStringList leftovers(const QString &folder);

// Everything in a folder, hidden files included, sorted.
QStringList folderEntries(const QString &folder);

// Every file (not folder) below a folder, hidden ones included, by its path
// below it, sorted; links are listed, not followed.
QStringList treeFiles(const QString &folder);

// The base of the suites that add files through the form: the program with
// an index.jsp in its application folder, and a folder of material to add.
class AddingFilesTest : public QObject
{
    Q_OBJECT

protected:
    // From init(): a fresh program with its first document.
    void startProgram();
    // From cleanup(): every dialog was expected and answered, unless the
    // test failed already; the folders get their permissions back.
    void endProgram();
    // Writes a file of material; its path, or empty when it cannot.
    QString source(const QString &relative, const QByteArray &content) const;

    std::unique_ptr<testsupport::ProgramFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_sources;
};

// Drops the paths on the form's JSP list, delivered where Qt delivers a drop
// over it, and waits until the program has handled them and its dialogs were
// answered; false when the form did not take the drop.
bool dropOnForm(testsupport::ProgramFixture &fixture, const QStringList &paths);

} // namespace viewtest
