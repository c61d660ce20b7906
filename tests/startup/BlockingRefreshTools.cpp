/*
 * Puts two executable shell scripts, named after the desktop-database refresh tools, in a
 * temporary folder; each appends its own process id to a "started" file there and then becomes a
 * minute-long sleep. path() puts that folder ahead of the inherited PATH, so a program started
 * with it finds these scripts first. started() reads the recorded ids back, and the static helpers
 * each take a fresh process snapshot to inspect them. The destructor sends SIGTERM to every
 * recorded process that is still sleeping.
 */
#include "BlockingRefreshTools.h"

#include "TestSupport.h"

#include "platform/ProcessTable.h"

#include <QFile>

#include <csignal>

namespace testsupport {

BlockingRefreshTools::BlockingRefreshTools()
{
    if (!m_dir.isValid())
        return;
    // "exec" keeps the recorded process id the one that blocks.
    const QByteArray script = "#!/bin/sh\necho $$ >>\"${0%/*}/started\"\nexec sleep 60\n";
    // Starting true lets the && chain turn false at the first failed write or permission change;
    // the short-circuit then skips writing the remaining tool.
    m_valid = true;
    for (const char *tool : {"update-mime-database", "update-desktop-database"}) {
        const QString file = m_dir.filePath(QLatin1String(tool));
        m_valid = m_valid && writeFile(file, script)
            && QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

BlockingRefreshTools::~BlockingRefreshTools()
{
    // Only processes still running sleep are signalled, so a recorded id that now belongs to
    // something else, or has ended, is left alone.
    for (qint64 pid : started()) {
        if (isBlocking(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
}

QString BlockingRefreshTools::path() const
{
    return m_dir.path() + QLatin1Char(':') + qEnvironmentVariable("PATH");
}

QList<qint64> BlockingRefreshTools::started() const
{
    QList<qint64> pids;
    const QList<QByteArray> lines = readFile(m_dir.filePath(QStringLiteral("started"))).split('\n');
    for (const QByteArray &line : lines) {
        // Blank lines, including the empty piece after the final newline, parse to 0 and are
        // skipped.
        if (line.toLongLong() > 0)
            pids << line.toLongLong();
    }
    return pids;
}

bool BlockingRefreshTools::isBlocking(qint64 pid)
{
    const platform::ProcessSnapshot snapshot = platform::ProcessSnapshot::take();
    const platform::ProcessInfo *process = snapshot.find(pid);
    // A process whose first argument is not "sleep", such as the shell before its exec, counts as
    // not blocking.
    return process && process->isRunning() && process->commandLine.value(0) == QLatin1String("sleep");
}

QList<qint64> BlockingRefreshTools::zombieChildrenOf(qint64 pid)
{
    const platform::ProcessSnapshot snapshot = platform::ProcessSnapshot::take();
    QList<qint64> zombies = snapshot.childrenOf(pid);
    // Keeps only children in state 'Z'.
    zombies.removeIf([&snapshot](qint64 child) { return snapshot.find(child)->state != 'Z'; });
    return zombies;
}

qint64 BlockingRefreshTools::parentOf(qint64 pid)
{
    const platform::ProcessSnapshot snapshot = platform::ProcessSnapshot::take();
    const platform::ProcessInfo *process = snapshot.find(pid);
    // 0 when the process is not in the snapshot.
    return process ? process->parent : 0;
}

} // namespace testsupport
