/*
 * Test helpers that change what the running process may do with files: PermissionsEnforced clears
 * the two permission-override capabilities from the thread's effective set and puts the saved set
 * back in its destructor. Mount and WholeSecondsMount mount a tmpfs, a bind mount or a
 * loop-mounted ext3 image, and detach it when destroyed. Each records whether mounting worked, so
 * that isValid() and whyNot() can explain a skipped test. The three listing functions report what
 * a folder holds.
 */
#include "FileHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <sys/mount.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace viewtest {

namespace {

// Both capabilities are numbered below 32, so they sit in the first of the two data words and a
// mask over data[0] covers them.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Reads (set false) or writes (set true) the calling thread's capability sets through the raw
// system calls; pid 0 in the header means the caller. Version 3 carries 64 capability bits, hence
// the two-entry array.
bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

PermissionsEnforced::PermissionsEnforced()
{
    __user_cap_data_struct data[2] = {};
    // When the sets cannot be read, m_valid stays false and nothing is changed.
    if (!capabilities(data, false))
        return;
    m_savedEffective[0] = data[0].effective;
    m_savedEffective[1] = data[1].effective;
    // A process without either capability, an ordinary user, is valid as it stands; m_dropped
    // stays false, so the destructor restores nothing.
    if ((data[0].effective & kOverrides) == 0) {
        m_valid = true;
        return;
    }
    // Only the effective set is cleared; the permitted set keeps both capabilities, which is what
    // lets the destructor raise them again.
    data[0].effective &= ~kOverrides;
    m_dropped = m_valid = capabilities(data, true);
}

PermissionsEnforced::~PermissionsEnforced()
{
    if (!m_dropped)
        return;
    // The sets are read afresh so that permitted and inheritable are written back as they are now
    // and only the effective words are restored.
    __user_cap_data_struct data[2] = {};
    if (capabilities(data, false)) {
        data[0].effective = m_savedEffective[0];
        data[1].effective = m_savedEffective[1];
        capabilities(data, true);
    }
}

QStringList leftovers(const QString &folder)
{
    QStringList hidden;
    // QDir::Hidden is needed because dot files are left out without it; only top-level names are
    // looked at.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('.')))
            hidden << name;
    }
    return hidden;
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList treeFiles(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    // Walks every subfolder; relativeFilePath turns each hit into a path such as "a/b.txt", and
    // the list is sorted afterwards because the iterator's order is unspecified.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    files.sort();
    return files;
}

Mount::Mount(const QString &where, const QByteArray &tmpfsSize, const QString &bindFrom)
    : m_where(QFile::encodeName(where))
{
    // mount needs an existing target folder.
    QDir().mkpath(where);
    // An empty bindFrom chooses a tmpfs; a size of "1M", for example, gives the options
    // "mode=0755,size=1M".
    m_mounted = bindFrom.isEmpty()
        ? ::mount("tmpfs", m_where.constData(), "tmpfs", 0, ("mode=0755,size=" + tmpfsSize).constData()) == 0
        : ::mount(QFile::encodeName(bindFrom).constData(), m_where.constData(), nullptr, MS_BIND, nullptr) == 0;
    // errno is taken at once, before any other call can overwrite it.
    m_error = m_mounted ? 0 : errno;
}

Mount::~Mount()
{
    // A detached (lazy) unmount also succeeds while a file on the mount is still open.
    if (m_mounted)
        ::umount2(m_where.constData(), MNT_DETACH);
}

bool Mount::makeReadOnly()
{
    if (!m_mounted)
        return false;
    // A remount with MS_BIND changes only this mount's flags, here making it read-only.
    if (::mount(nullptr, m_where.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0)
        return true;
    m_error = errno;
    return false;
}

WholeSecondsMount::WholeSecondsMount(const QString &where)
    : m_where(where), m_image(where + QStringLiteral(".img"))
{
    QDir().mkpath(where);
    const auto run = [this](const QString &program, const QStringList &arguments) {
        QProcess process;
        // Merged channels put the tool's error output into the failure message as well.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            m_whyNot = program.toUtf8() + " failed: " + process.readAll().trimmed() + process.errorString().toUtf8();
            return false;
        }
        return true;
    };
    const QString mkfs = QFile::exists(QStringLiteral("/usr/sbin/mkfs.ext3")) ? QStringLiteral("/usr/sbin/mkfs.ext3")
                                                                            : QStringLiteral("/sbin/mkfs.ext3");
    // -I 128 asks for 128-byte inodes, -F lets mkfs work on a regular file, and 4096 is the block
    // count; the mount runs only when mkfs succeeded, so m_whyNot holds the first failure.
    m_mounted = run(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), QStringLiteral("128"),
                           m_image, QStringLiteral("4096")})
        && run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), m_image, where});
}

WholeSecondsMount::~WholeSecondsMount()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_where).constData(), MNT_DETACH);
    // The image is removed after unmounting, and also when mounting failed.
    QFile::remove(m_image);
}

QByteArray Mount::whyNot() const
{
    return "cannot mount here: " + qt_error_string(m_error).toUtf8();
}

} // namespace viewtest
