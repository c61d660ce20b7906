#pragma once

#include "model/ServerPaths.h"
#include "model/WebServiceStep.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

// The web service: the three server paths, and starting and stopping the
// server with its own scripts, run detached from the server's bin folder
// with JRE_HOME, JAVA_HOME and CATALINA_HOME set in this process's
// environment (in that order; a stop sets CATALINA_HOME again, runs the stop
// script, then removes all three). Nothing here waits on the caller's thread.
//
// What happens after a start or a stop is the state machine of
// model/WebServiceStep.h, which says the rule: this object feeds it the
// commands and, at every tick of one timer while a start or a stop is
// followed, one snapshot of the process table and then what the logs gained;
// and it carries out what the machine answers. A start is followed for a
// bounded time until the server is up, or told as failed (startFailed, whose
// reason comes from the failure table of model/StartFailure.h); a stop is
// seen through, ending this base's server with SIGTERM and later SIGKILL
// when it does not end by itself. Only a process of this user that runs
// Tomcat's start with this base, or a shell of a start since the last stop
// that has yet to become one, is ever signalled. Telling the user is the
// presenter's (app/ServerFailurePresenter.h).
class WebService : public QObject
{
    Q_OBJECT

public:
    // What a start or a stop did.
    enum class Launch {
        Launched,      // the script was started
        NoServerPaths, // no new document named the server yet: nothing ran, the environment is untouched
        UnsafeFolder,  // the scripts would misread the install folder's name and no link could stand in: nothing ran
        NotLaunched,   // the script's folder could not be entered: nothing ran
    };

    explicit WebService(QObject *parent = nullptr);
    ~WebService() override;

    const ServerPaths &paths() const { return m_paths; }
    // Every new document names the server afresh; nothing clears the paths.
    void setPaths(const ServerPaths &paths);

    Launch start();
    Launch stop();

    // How long a stopped server may take to end by itself, and how long
    // SIGTERM may take before SIGKILL.
    void setStopBounds(int gracefulMs, int terminateMs);

    // The server's HTTP and shutdown ports, when not the install's own.
    void setPorts(int http, int shutdown) { m_rules.ports = {http, shutdown}; }

    // How long a start is followed before it counts as failed.
    void setStartBound(int ms) { m_rules.startBoundMs = ms; }
    // A start is still being followed.
    bool isWatchingStart() const { return m_state.phase == webservice::Phase::Starting; }

    // The processes serving this base now, by their command line.
    QList<qint64> serverProcesses() const;

    // A stop is still being seen through.
    bool isStopping() const { return m_state.isStopping(); }

    // The file in which Tomcat's start records the server's process id.
    QString pidFile() const;
    // The log that the scripts' own output is appended to.
    QString launchLog() const;

    // The server's own log of its output.
    QString serverLog() const;

    // How often a start or a stop is looked at: often enough that a stop ends
    // soon after the server does, rarely enough to cost nothing.
    static constexpr int kTickMs = 200;

signals:
    // setPaths named the server (perhaps the same one again).
    void pathsChanged();
    // A start was followed until the server came up.
    void startSucceeded();
    // A start failed: why, in the user's words, and the log that tells more
    // (empty when there is none: the base the log would be in was not made).
    void startFailed(const QString &reason, const QString &logFile);

    // A stop has been seen through: no server of this base runs, and none is
    // being started by this program. FORCED: it took a signal.
    void stopFinished(bool forced);
    // A stop found the shutdown port held by something other than this
    // base's server, so it sent the secret nowhere and ends this base's
    // processes by signal: REASON, in the user's words.
    void stopSentNothing(const QString &reason);
    // A log is neither written nor read: REASON, in the user's words, once
    // per log.
    void logNotUsed(const QString &reason);
    // A stop gave up: PIDS outlived SIGKILL. stopFinished(true) follows.
    void stopGaveUp(const QList<qint64> &pids);

private:
    // The server paths as the scripts get them: the paths themselves, or
    // reached through a link with a plain name; nothing when neither works.
    bool scriptPaths(ServerPaths &out) const;
    // Runs the script with this process's environment, but for the server's
    // variables: those of PATHS, and none of the others Tomcat's scripts read.
    Launch runScript(const char *script, const ServerPaths &paths, qint64 *pid);
    // A record whose process is not one of SERVERS (left by a server killed
    // outright, its id since reused) would make Tomcat refuse to start.
    void removeStalePidFile(const QList<qint64> &servers) const;
    // The start: its environment, the stale record, the launch; fed back.
    Launch launchStart(const QList<qint64> &servers);
    Launch launchStop();
    // Takes away what a start set for the scripts, once a stop needs it no more.
    static void clearScriptEnvironment();
    void tick();
    // Feeds INPUT to the machine and carries out what it answers; the result
    // of a launch among the actions, else Launched.
    Launch feed(webservice::Input input);
    webservice::Rules rules() const;
    // Where a start's log is read up to.
    struct LogCursor
    {
        qint64 offset = 0;
        // The offset is inside a line that is passed over.
        bool midLine = false;
    };
    // The whole lines a log gained since the last look, from the start's
    // offset; read again from its start when it was cut. At most
    // kLookBytes a look: a log that grew more is read at its newest end (a
    // start's words that decide come last), and a line longer than that
    // is passed over.
    QString newLogText(const QString &path, LogCursor &cursor);
    static constexpr qint64 kLookBytes = 1024 * 1024;
    // Says once per log that PATH is not a regular file of this user, so it
    // is neither written nor read.
    void tellLogNotUsed(const QString &path);
    QString logPath(startfailure::LogFile log) const;
    QString portHeldText(const platform::ProcessSnapshot &snapshot, qint64 holder) const;

    ServerPaths m_paths;
    webservice::Rules m_rules;
    webservice::State m_state;
    QTimer m_timer;
    QElapsedTimer m_clock;
    LogCursor m_launchLog;
    LogCursor m_serverLog;
    QSet<QString> m_logsToldNotUsed;
};
