/*
 * Test helpers that work on the real file system and process environment. SandboxedHome points
 * HOME and the XDG base folders at fresh folders while it lives and puts back the old values when
 * destroyed. The free functions write and read files, build a minimal class file for a given
 * internal name, and take snapshots of the content or the timestamps of every file under a folder.
 * ageFiles sets each file's times a day back, so a file rewritten afterwards shows a new
 * modification time in fileStamps.
 */
#include "CoreSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/time.h>

namespace testsupport {

namespace {

// Order pairs each name with the folder at the same index in the constructor; the last, the
// runtime folder, is set to mode 0700 as the XDG base directory rules require.
const char *const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};
constexpr int kVariableCount = int(std::size(kVariables));

} // namespace

SandboxedHome::SandboxedHome()
{
    const QString folders[kVariableCount] = {home(),      configHome(), dataHome(), cacheHome(),
                                             stateHome(), m_dir.path() + QStringLiteral("/runtime")};
    for (int i = 0; i < kVariableCount; ++i) {
        QDir().mkpath(folders[i]);
        // Records whether the variable was set at all, so the destructor can tell an unset
        // variable from an empty one.
        if (const char *old = std::getenv(kVariables[i])) {
            m_had[i] = true;
            m_saved[i] = old;
        }
        ::setenv(kVariables[i], QFile::encodeName(folders[i]).constData(), 1);
    }
    ::chmod(QFile::encodeName(folders[kVariableCount - 1]).constData(), 0700);
}

// Puts back each saved value, and unsets any variable that was unset before.
SandboxedHome::~SandboxedHome()
{
    for (int i = 0; i < kVariableCount; ++i) {
        if (m_had[i])
            ::setenv(kVariables[i], m_saved[i].constData(), 1);
        else
            ::unsetenv(kVariables[i]);
    }
}

// Removes these Java and server variables from the process environment, so a process started
// afterwards inherits none of them.
void clearServerEnvironment()
{
    for (const char *name : {"JRE_HOME", "JAVA_HOME", "CATALINA_HOME", "CATALINA_BASE", "CATALINA_OPTS",
                             "CATALINA_OUT", "CATALINA_PID", "CATALINA_TMPDIR", "JAVA_OPTS", "JDK_JAVA_OPTIONS"})
        ::unsetenv(name);
}

// Creates the parent folders first; returns true only when the file opened and every byte was
// written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

// Returns an empty array when the file cannot be opened, the same result as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray classFileBytes(const QByteArray &internalName)
{
    QByteArray data;
    auto u1 = [&data](int v) { data.append(char(v & 0xFF)); };
    // Big-endian two bytes, as the class file format stores every u2.
    auto u2 = [&u1](int v) {
        u1(v >> 8);
        u1(v);
    };
    // Constant-pool entry tagged 1: a two-byte byte count, then the bytes as given, with no
    // conversion.
    auto utf8 = [&](const QByteArray &text) {
        u1(1);
        u2(int(text.size()));
        data.append(text);
    };
    // Class-file magic, then minor version 0.
    data.append("\xCA\xFE\xBA\xBE", 4);
    u2(0);
    u2(52); // Java 8
    // #1-2 a Long, #3 the name, #4 its class, #5 Object's name, #6 its class.
    u2(7);
    // Tag 5 is a Long with eight zero bytes; a Long takes two pool slots, so the count of 7 covers
    // indices 1 to 6.
    u1(5);
    data.append(QByteArray(8, '\0'));
    utf8(internalName);
    // Tag 7 is a class entry pointing at the name in slot 3.
    u1(7);
    u2(3);
    utf8("java/lang/Object");
    u1(7);
    u2(5);
    u2(0x21); // public super
    u2(4);    // this class
    u2(6);    // super class
    u2(0);    // interfaces
    u2(0);    // fields
    u2(0);    // methods
    u2(0);    // attributes
    return data;
}

namespace {

// Calls the function with every file below the folder, hidden ones too: its
// path relative to the folder, then its whole path.
void forEveryFile(const QString &folder, const std::function<void(const QString &, const QString &)> &call)
{
    const QDir root(folder);
    // Lists files only, hidden ones included, in all subfolders; folders themselves are never
    // passed on.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        call(root.relativeFilePath(path), path);
    }
}

} // namespace

// Maps each relative path to its content, with an unreadable file mapped to an empty array; the
// map is sorted by key, so two snapshots compare equal whatever order the iterator used.
QMap<QString, QByteArray> snapshotFiles(const QString &folder)
{
    QMap<QString, QByteArray> files;
    forEveryFile(folder, [&](const QString &relative, const QString &path) {
        QFile file(path);
        files.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    });
    return files;
}

// Each value joins mtime seconds, nanoseconds and inode, e.g. "12.5 inode 7", so a rewrite or a
// replacement file shows up as a change; files stat cannot read are left out.
QMap<QString, QString> fileStamps(const QString &folder)
{
    QMap<QString, QString> stamps;
    forEveryFile(folder, [&](const QString &relative, const QString &path) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
            stamps.insert(relative, QStringLiteral("%1.%2 inode %3")
                                        .arg(info.st_mtim.tv_sec)
                                        .arg(info.st_mtim.tv_nsec)
                                        .arg(info.st_ino));
        }
    });
    return stamps;
}

void ageFiles(const QString &folder)
{
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    // Access and modification time both set to 86400 seconds, one day, before now, with zero
    // microseconds; folder times are not touched.
    const struct timeval dayBack[2] = {{now.tv_sec - 86400, 0}, {now.tv_sec - 86400, 0}};
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        ::utimes(QFile::encodeName(it.next()).constData(), dayBack);
}

} // namespace testsupport
