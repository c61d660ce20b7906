#pragma once

#include "model/ServerPaths.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// The web service: the three server paths, and starting and stopping the
// server with its own scripts, run detached from the server's bin folder
// with JRE_HOME, JAVA_HOME and CATALINA_HOME set in this process's
// environment (in that order; a stop sets CATALINA_HOME again, runs the stop
// script, then removes all three). Nothing here waits on the caller's thread.
//
// A start is followed for a bounded time, from the server's own logs and
// /proc, polled from the event loop: when the server does not come up (a port
// is taken, Java is missing, the configuration is broken, the process ended,
// or it does not answer in time) the user is told once, by a desktop
// notification whose action opens the log that holds the reason, or, with no
// notification service, on standard error and in the launch log.
//
// A stop is seen through: when the server of this home has not ended within
// a bounded time after the stop script ran (it may have run before the
// shutdown port listened), it is sent SIGTERM, and later SIGKILL. Only a
// process of this user that runs Tomcat's start with this home as its base,
// or a shell of a start since the last stop that has yet to become one, is
// ever signalled. A start calls off a stop still being seen through.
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

    // How long a start is followed before it counts as failed.
    void setStartBound(int ms) { m_startBoundMs = ms; }
    // A start is still being followed.
    bool isWatchingStart() const { return m_startTimer.isActive(); }

    // The processes serving this home now, by their command line.
    QList<qint64> serverProcesses() const;

    // A stop is still being seen through.
    bool isStopping() const { return m_stopTimer.isActive(); }

    // The file in which Tomcat's start records the server's process id.
    QString pidFile() const;
    // The log that the scripts' own output is appended to.
    QString launchLog() const;

    // The server's own log of its output.
    QString serverLog() const;

signals:
    // A start was followed until the server came up.
    void startSucceeded();
    // A start failed: why, in the user's words, and the log that tells more.
    void startFailed(const QString &reason, const QString &logFile);

    // A stop has been seen through: no server of this home runs, and none is
    // being started by this program. FORCED: it took a signal.
    void stopFinished(bool forced);

    // The user asked, through the failure's notification, to see the
    // server's output; LOGFILE holds the reason. Without a receiver the
    // notification opens LOGFILE with the desktop's text viewer instead.
    void outputWanted(const QString &logFile);

private:
    enum class StopPhase { Waiting, Terminating, Killing };

    // The server paths as the scripts get them: the paths themselves, or
    // reached through a link with a plain name; nothing when neither works.
    bool scriptPaths(ServerPaths &out) const;
    // Runs the script with this process's environment, but for the server's
    // variables: those of PATHS, and none of the others Tomcat's scripts read.
    Launch runScript(const char *script, const ServerPaths &paths, qint64 *pid);
    // A record whose process is not this home's server (left by a server
    // killed outright, its id since reused) would make Tomcat refuse to start.
    void removeStalePidFile() const;
    // The shells of the starts since the last stop that may still launch a
    // server.
    QList<qint64> startShells() const;
    // This home's servers and the shells that may yet launch one, read so
    // that a shell turning into the server while the process table is read
    // is still seen.
    QList<qint64> startedProcesses() const;
    void checkStop();
    void checkStart();
    // Why the last start failed, or nothing when it cannot yet be told;
    // RUNNING: whether anything of the start ran before the logs were read.
    bool startFailure(bool running, bool deadlinePassed, QString &reason, QString &logFile);
    void reportStartFailure(const QString &reason, const QString &logFile);
    // What a log gained since the start; nothing again when it was cut.
    QString newLogText(const QString &path, qint64 &offset) const;

    ServerPaths m_paths;
    // The sessions of the start scripts run since the last stop was seen
    // through, each while anything runs in it.
    QList<qint64> m_startSessions;
    QTimer m_stopTimer;
    QDeadlineTimer m_stopDeadline;
    StopPhase m_stopPhase = StopPhase::Waiting;
    bool m_stopForced = false;
    QTimer m_startTimer;
    QDeadlineTimer m_startDeadline;
    int m_startBoundMs = 90000;
    qint64 m_launchLogOffset = 0;
    qint64 m_serverLogOffset = 0;
    QString m_launchLogText;
    QString m_serverLogText;
    // The server said it was up at an earlier poll of this start.
    bool m_saidUpBefore = false;
    int m_gracefulMs = 15000;
    int m_terminateMs = 5000;
};
