#include "platform/UrlLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

constexpr int kPollMs = 100;

// Waits, from the event loop, for one child to end, and reaps it.
class ChildWatch : public QObject
{
public:
    ChildWatch(pid_t pid, QObject *context, std::function<void(int)> done)
        : QObject(QCoreApplication::instance()), m_pid(pid), m_context(context), m_done(std::move(done))
    {
        // The kernel says when the child ended (pidfd, Linux 5.3); where it
        // cannot, the child is looked at now and then.
        m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (m_pidfd >= 0) {
            auto *notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &ChildWatch::check);
        } else {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, &ChildWatch::check);
            timer->start(kPollMs);
        }
    }
    ~ChildWatch() override
    {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }

    void check()
    {
        if (m_ended)
            return;
        int status = 0;
        const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
        if (ended == 0)
            return;
        // Once: what DONE does (a message box's own event loop) may bring
        // this back before it returns.
        m_ended = true;
        // Reaped elsewhere: how it ended is not known, so nothing is told.
        const int code = ended != m_pid   ? 0
            : WIFEXITED(status)           ? WEXITSTATUS(status)
                                          : 128 + WTERMSIG(status);
        const QPointer<QObject> context = m_context;
        const std::function<void(int)> done = std::move(m_done);
        deleteLater();
        if (context)
            done(code);
    }

private:
    pid_t m_pid;
    int m_pidfd = -1;
    bool m_ended = false;
    QPointer<QObject> m_context;
    std::function<void(int)> m_done;
};

} // namespace

bool openUrl(const QString &address)
{
    // startDetached leaves no child to reap: the handler is a grandchild.
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{address});
}

void openUrlThen(const QString &address, QObject *context, std::function<void(int exitCode)> done)
{
    const QByteArray program = QByteArrayLiteral("xdg-open");
    const QByteArray argument = address.toUtf8();
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(argument.constData()), nullptr};

    // posix_spawn, not fork: safe in a program with threads. The child is
    // ours, to learn its exit code; its own session keeps a terminal's keys
    // from reaching it.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    if (failed != 0) {
        QPointer<QObject> guard(context);
        QTimer::singleShot(0, context, [guard, done] {
            if (guard)
                done(-1);
        });
        return;
    }
    new ChildWatch(pid, context, std::move(done));
}

} // namespace platform
