#include "model/WebServiceStep.h"

#include "res/resource.h"

#include <csignal>

namespace webservice {

namespace {

using serverprocesses::servers;
using serverprocesses::startedProcesses;

// Lines that say the server is up: its own, or Tomcat's start finding this
// base's server running already.
const QString kServerUpLine = QStringLiteral("Server startup in");
const QString kStillRunningLine = QStringLiteral("Tomcat appears to still be running");

// Sessions where nothing runs any more are forgotten; the others may hold an
// earlier start still under way, which a stop sees through as well.
void forgetEndedSessions(State &state, const platform::ProcessSnapshot &snapshot)
{
    state.startSessions.removeIf([&snapshot](qint64 session) { return snapshot.sessionMembers(session).isEmpty(); });
}

// What the look shows of ours: something, nothing (twice in a row), or
// nothing once, which the next look confirms or not.
enum class Seen { Something, NothingOnce, Nothing };

Seen look(State &state, const QList<qint64> &ours)
{
    if (!ours.isEmpty()) {
        state.sawNothing = false;
        return Seen::Something;
    }
    if (state.sawNothing)
        return Seen::Nothing;
    state.sawNothing = true;
    return Seen::NothingOnce;
}

// The words a start is told by: the failure table's, the up lines, and the
// ports a port's line is named by.
QStringList wordsOf(const Rules &rules)
{
    QStringList words = startfailure::wordsOfInterest() << kServerUpLine << kStillRunningLine;
    for (int port : rules.ports)
        words << QString::number(port);
    return words;
}

// The last line of TEXT that is not blank, or LAST when there is none.
QString lastLineOf(QStringView text, const QString &last)
{
    for (qsizetype end = text.size(); end > 0;) {
        const qsizetype start = text.lastIndexOf(QLatin1Char('\n'), end - 1) + 1;
        const QStringView line = text.sliced(start, end - start);
        if (!line.trimmed().isEmpty())
            return line.left(startfailure::kKeptLineChars).toString();
        end = start - 1;
    }
    return last;
}

void decided(State &state)
{
    state.launchText.clear();
    state.serverText.clear();
    state.launchLastLine.clear();
}

void followStart(const Rules &rules, State &state, const Input &input, QList<Action> &actions)
{
    const Seen seen = look(state, startedProcesses(input.snapshot, rules.server, state.startSessions));
    const QStringList words = wordsOf(rules);
    startfailure::keepFirstLines(state.launchText, input.newLaunchText, words);
    startfailure::keepFirstLines(state.serverText, input.newServerText, words);
    state.launchLastLine = lastLineOf(input.newLaunchText, state.launchLastLine);
    const QList<qint64> ourServers = servers(input.snapshot, rules.server);

    startfailure::Evidence evidence;
    // The last line after the kept ones: the one the launch log ends with.
    evidence.launchText = state.launchText + state.launchLastLine;
    evidence.serverText = state.serverText;
    evidence.running = seen != Seen::Nothing;
    // Nothing seen once may be a hand-over between two shells: what only an
    // end or the bound decides waits for the next look.
    evidence.late = seen == Seen::Something && input.now >= state.deadline;
    evidence.boundSeconds = rules.startBoundMs / 1000;
    evidence.ports = rules.ports;
    evidence.snapshot = input.snapshot;
    evidence.servers = ourServers;
    if (const std::optional<startfailure::Failure> failure = startfailure::failureOf(evidence)) {
        state.phase = Phase::Idle;
        decided(state);
        actions << Action{Action::Kind::ReportFailure, {}, 0, *failure};
        return;
    }

    const bool saysUp = !ourServers.isEmpty()
        && (state.serverText.contains(kServerUpLine) || state.launchText.contains(kStillRunningLine));
    if (!saysUp)
        return;
    const bool holdsShutdownPort =
        !rules.ports.isEmpty() && ourServers.contains(input.snapshot.listenerOf(rules.ports.constLast()));
    if (holdsShutdownPort || state.saidUp) {
        state.phase = Phase::Running;
        decided(state);
        actions << Action{Action::Kind::ReportStarted};
        return;
    }
    state.saidUp = true;
}

void seeStopThrough(const Rules &rules, State &state, const Input &input, QList<Action> &actions)
{
    // A start shell that still runs may yet bring a server up, so it is ended
    // with the server.
    const QList<qint64> ours = startedProcesses(input.snapshot, rules.server, state.startSessions);
    switch (look(state, ours)) {
    case Seen::NothingOnce:
        return;
    case Seen::Nothing:
        state.phase = Phase::Idle;
        state.startSessions.clear();
        actions << Action{Action::Kind::ReportStopped, {}, 0, {}, state.forced};
        return;
    case Seen::Something:
        break;
    }
    if (input.now < state.deadline)
        return;
    switch (state.phase) {
    case Phase::Waiting:
        actions << Action{Action::Kind::Signal, ours, SIGTERM};
        state.phase = Phase::Terminating;
        break;
    case Phase::Terminating:
        actions << Action{Action::Kind::Signal, ours, SIGKILL};
        state.phase = Phase::Killing;
        break;
    default:
        // Nothing more can be done; say so rather than watch for ever.
        state.phase = Phase::Idle;
        actions << Action{Action::Kind::ReportStopped, ours, 0, {}, true};
        return;
    }
    state.forced = true;
    state.deadline = input.now + rules.terminateMs;
}

} // namespace

Transition step(const Rules &rules, State state, const Input &input)
{
    QList<Action> actions;
    switch (input.event) {
    case Event::Start:
        // Calls off a stop still being seen through.
        state.phase = Phase::Starting;
        state.deadline = input.now + rules.startBoundMs;
        state.forced = false;
        state.sawNothing = false;
        state.saidUp = false;
        decided(state);
        actions << Action{Action::Kind::LaunchStart, servers(input.snapshot, rules.server)};
        break;
    case Event::Launched:
        forgetEndedSessions(state, input.snapshot);
        // A script gone already has left no session to follow.
        if (const platform::ProcessInfo *script = input.snapshot.find(input.pid);
            script && script->session > 0 && !state.startSessions.contains(script->session))
            state.startSessions << script->session;
        break;
    case Event::NotLaunched:
        forgetEndedSessions(state, input.snapshot);
        state.phase = Phase::Idle;
        // Nothing ran, so no log can tell more than this.
        actions << Action{Action::Kind::ReportFailure, {}, 0,
                          startfailure::Failure{IDS_SERVER_NO_FOLDER, {rules.scriptFolder}, startfailure::LogFile::Launch}};
        break;
    case Event::Refused:
        state.phase = Phase::Idle;
        break;
    case Event::Stop: {
        // Seen through even when the script could not run: a server of this
        // base that this program started is still to be stopped.
        const qint64 holder = rules.ports.isEmpty() ? -1 : input.snapshot.listenerOf(rules.ports.constLast());
        const bool portIsOurs = holder > 0 && servers(input.snapshot, rules.server).contains(holder);
        const bool ask = input.stopScriptCanAsk && portIsOurs;
        state.phase = Phase::Waiting;
        state.deadline = input.now + (ask ? rules.gracefulMs : 0);
        state.forced = false;
        state.sawNothing = false;
        decided(state);
        if (ask)
            actions << Action{Action::Kind::LaunchStop};
        else if (holder >= 0 && !portIsOurs)
            actions << Action{Action::Kind::ReportPortHeld, {holder}};
        break;
    }
    case Event::Tick:
        if (state.phase == Phase::Starting)
            followStart(rules, state, input, actions);
        else if (state.isStopping())
            seeStopThrough(rules, state, input, actions);
        break;
    }
    return {state, actions};
}

} // namespace webservice
