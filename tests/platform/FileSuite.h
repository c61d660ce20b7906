#pragma once

#include "CoreSupport.h"
#include "platform/FileCopy.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <sys/resource.h>

namespace platformtest {

// Random bytes, the same on every run.
QByteArray randomBytes(qsizetype size);

// Limits the size of files this process may write, as a full disk would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
};

// Runs `work` in a forked child and hands back what it returned, so that a
// test can drop privileges or be killed without touching this process.
QByteArray inChild(const std::function<QByteArray()> &work);

// Removes a tree by descriptors: QDir cannot reach paths over the system's
// limit, nor name files whose names are not UTF-8.
void removeTree(int parent, const char *name);

// A copy's outcome, step and reason, for a failure message.
QByteArray describe(const platform::CopyResult &result);

// The original path that the trash record of a trashed file names.
QByteArray recordedPath(const QString &pathInTrash);

// Makes a chain of folders whose path is longer than the system allows,
// walking down with relative steps; returns the path.
QByteArray makeDeepFolder(const QByteArray &base, int minimumLength);

// A suite on real files: each test gets a sandboxed home (its trash
// included) and a scratch folder whose "cwd" is the current folder, so that
// anything written where it should not be shows; both go after the test,
// whatever permissions it took away.
class FileSuite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    // What is in the home trash's files folder.
    QStringList trashed() const;

    std::unique_ptr<testsupport::SandboxedHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;

private:
    QString m_savedCurrent;
};

} // namespace platformtest
