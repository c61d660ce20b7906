#pragma once

#include "model/ServerProcesses.h"
#include "model/StartFailure.h"
#include "platform/ProcessTable.h"

#include <QList>
#include <QString>

// The web service's state machine: one pure function from a state, what was
// asked or seen, and the time to the next state and what to do. It reads no
// clock, file or process and waits on nothing; the WebService object takes
// the snapshots, reads the logs, keeps the one timer and carries out the
// actions.
//
// The rule, over one snapshot of this user's processes per look:
//
// - Ours are this base's servers and the start shells (the start script,
//   and catalina.sh start with the shell it forks for the server) running in
//   a start session: the session of a start script launched since the last
//   stop was seen through. Each process is read once per snapshot, so a shell
//   that becomes the server while the table is read is seen as the one or
//   the other, never as neither.
// - Nothing of ours counts only when two looks in a row show nothing: a shell
//   that forked the server's shell and ended while the table was read leaves
//   that new shell unseen once.
// - A start session is kept while any process of it is in the snapshot taken
//   at the next start; a stop seen through forgets them all.
// - While starting, each look takes the snapshot before the logs are read,
//   so a start found ended has written all it ever will by then. Its failure
//   is the first row of the failure table whose moment has come. It is up
//   once the server said so (the "up" line in its log, or Tomcat's start
//   saying this base's server still runs) and either holds the shutdown port
//   (Tomcat logs its start-up before it opens that port, and stops again
//   when the port is taken) or said so already at the look before with no
//   failure since. Of the logs only the lines that can decide are kept, so
//   a start that prints without end is followed in constant memory.
// - A stop runs the stop script only when the shutdown port is held by a
//   server of this base at the stop's look: the script hands the base's
//   secret to whoever listens there. Otherwise ours get SIGTERM at the next
//   look, and a port held by anything else is told.
// - Then it waits: once nothing of ours is left it is done; while something
//   is, at the grace bound ours get SIGTERM, a bound later SIGKILL, and a
//   bound after that the stop gives up. A start calls a stop off; a stop
//   ends following a start.
namespace webservice {

enum class Phase {
    Idle,        // nothing followed
    Starting,    // a start is followed until the server is up or it failed
    Running,     // the start was followed until the server came up
    Waiting,     // stopping: the stop script ran, the server may end by itself
    Terminating, // stopping: ours were sent SIGTERM
    Killing,     // stopping: ours were sent SIGKILL
};

struct State
{
    Phase phase = Phase::Idle;
    // The sessions of the start scripts launched since the last stop was
    // seen through.
    QList<qint64> startSessions;
    // When the start counts as failed, or when the stop's present phase ends
    // (milliseconds on the caller's clock).
    qint64 deadline = 0;
    // The stop took a signal.
    bool forced = false;
    // The last look showed nothing of ours.
    bool sawNothing = false;
    // The server said it was up at the last look of this start.
    bool saidUp = false;
    // Of what the logs gained since the start, the lines the start is told
    // by (startfailure::keepFirstLines), and the launch log's last line;
    // dropped once the start is decided.
    QString launchText;
    QString serverText;
    QString launchLastLine;

    bool isStopping() const { return phase == Phase::Waiting || phase == Phase::Terminating || phase == Phase::Killing; }
    // A look is due at every tick of the timer.
    bool isFollowing() const { return phase == Phase::Starting || isStopping(); }
};

// What the machine is given besides its state.
struct Rules
{
    serverprocesses::ServerIdentity server;
    // The server's ports, HTTP first, then the shutdown port.
    QList<int> ports;
    // The folder the scripts are run from, named when it cannot be entered.
    QString scriptFolder;
    int startBoundMs = 90000;
    int gracefulMs = 15000;
    int terminateMs = 5000;
};

enum class Event {
    Tick,        // a look: SNAPSHOT, then the logs' NEWTEXT
    Start,       // the user asked to start; SNAPSHOT taken before the launch
    Launched,    // the start script runs as PID; SNAPSHOT taken after the launch
    NotLaunched, // the start script could not be run: its folder cannot be entered; SNAPSHOT taken after
    Refused,     // the start script was not run: the folders' names cannot be handed to it
    Stop,        // the user asked to stop; SNAPSHOT with the ports' listeners
};

struct Input
{
    Event event = Event::Tick;
    platform::ProcessSnapshot snapshot = {};
    QString newLaunchText = {};
    QString newServerText = {};
    qint64 now = 0;
    qint64 pid = 0;
    // Stop: whether the stop script can ask the server to stop. It reads the
    // shutdown port and command from the base, which may have been deleted
    // while the server ran; then the server is sent SIGTERM at the next look
    // instead, which Tomcat takes as a stop as well (its shutdown hook).
    bool stopScriptCanAsk = true;
};

struct Action
{
    enum class Kind {
        LaunchStart,   // run the start script; PIDS: this base's servers (a pid record of another process is stale)
        LaunchStop,    // run the stop script: it sends the secret to the shutdown port
        ReportPortHeld, // the stop sent nothing: PIDS holds the shutdown port's listener (0: not ours to see)
        Signal,        // send SIGNAL to PIDS
        ReportStarted, // the server is up
        ReportFailure, // the start failed: FAILURE
        ReportStopped, // the stop was seen through; FORCED: it took a signal; PIDS: those that outlived SIGKILL
    };
    Kind kind;
    QList<qint64> pids = {};
    int signal = 0;
    startfailure::Failure failure = {};
    bool forced = false;

    bool operator==(const Action &) const = default;
};

struct Transition
{
    State state;
    QList<Action> actions;
};

Transition step(const Rules &rules, State state, const Input &input);

} // namespace webservice
