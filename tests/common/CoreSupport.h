#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME
// and XDG_RUNTIME_DIR at fresh folders for the life of the object, so a test never touches the real home.
class SandboxedHome
{
public:
    SandboxedHome();
    ~SandboxedHome();
    SandboxedHome(const SandboxedHome &) = delete;
    SandboxedHome &operator=(const SandboxedHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString cacheHome() const { return m_dir.path() + QStringLiteral("/cache"); }
    QString stateHome() const { return m_dir.path() + QStringLiteral("/state"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[6];
    bool m_had[6] = {};
};

// Unsets every variable through which the server's scripts or Java would
// take a setting from the test's own environment, so that only what the
// program sets reaches them.
void clearServerEnvironment();

// Writes a file, creating its folder; returns false when it cannot.
bool writeFile(const QString &path, const QByteArray &content);

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// A small, well-formed Java class file that declares this name (internal
// form, "shop/Cart$Line"), written as it stands in UTF-8; a Long constant
// before the name checks that its two pool slots are counted.
QByteArray classFileBytes(const QByteArray &internalName);

// Every file below the folder, by relative path, with its content.
QMap<QString, QByteArray> snapshotFiles(const QString &folder);

// Modification times (nanoseconds) and inode numbers of every file below the
// folder, by relative path: a rewrite through a replacing file changes one of
// them even within the file system's time granularity.
QMap<QString, QString> fileStamps(const QString &folder);

// Sets every file's modification time below the folder a day back, so that
// any later write shows.
void ageFiles(const QString &folder);

} // namespace testsupport
