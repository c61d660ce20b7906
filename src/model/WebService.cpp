#include "model/WebService.h"

#include "framework/StringTable.h"
#include "model/ServerBase.h"
#include "platform/DetachedLaunch.h"
#include "platform/Environment.h"
#include "platform/ProcessTable.h"
#include "platform/SafePath.h"
#include "res/resource.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <unistd.h>

using serverprocesses::kStartScript;
using serverprocesses::kStopScript;

namespace {

// The scripts' own output goes beside the server's logs.
constexpr char kLaunchLogName[] = "brewdeck-launch.log";

// The variables Tomcat's scripts (catalina.sh, setclasspath.sh, the home's
// setenv.sh) and its JVM read besides the three homes. Inherited from whoever
// started this program, they would run the server on another base, write its
// output or pid elsewhere, run another "java" or pass it options of their
// own; Start and Stop give the scripts none of them, and CATALINA_BASE as
// this home.
constexpr const char *kServerVariables[] = {
    "CATALINA_BASE", "CATALINA_OUT", "CATALINA_OUT_CMD", "CATALINA_OPTS", "CATALINA_TMPDIR", "CATALINA_PID",
    "CATALINA_LOGGING_CONFIG", "LOGGING_CONFIG", "LOGGING_MANAGER", "JAVA_OPTS", "JSSE_OPTS", "JPDA_TRANSPORT",
    "JPDA_ADDRESS", "JPDA_SUSPEND", "JPDA_OPTS", "JAVA_ENDORSED_DIRS", "CLASSPATH", "UMASK", "USE_NOHUP",
    "_RUNJAVA", "_RUNJDB", "JDK_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS",
};

} // namespace

WebService::WebService(QObject *parent)
    : QObject(parent)
{
    m_rules.ports = {kHttpPort, kShutdownPort};
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &WebService::tick);
    m_clock.start();
}

WebService::~WebService() = default;

void WebService::setPaths(const ServerPaths &paths)
{
    m_paths = paths;
    emit pathsChanged();
}

void WebService::setStopBounds(int gracefulMs, int terminateMs)
{
    m_rules.gracefulMs = gracefulMs;
    m_rules.terminateMs = terminateMs;
}

QString WebService::pidFile() const
{
    return m_paths.catalinaBase + QLatin1Char('/') + QLatin1String(kPidFileName);
}

QString WebService::serverLog() const
{
    return m_paths.catalinaBase + QStringLiteral("/logs/catalina.out");
}

QString WebService::launchLog() const
{
    return m_paths.catalinaBase + QStringLiteral("/logs/") + QLatin1String(kLaunchLogName);
}

QString WebService::logPath(startfailure::LogFile log) const
{
    return log == startfailure::LogFile::Launch ? launchLog() : serverLog();
}

webservice::Rules WebService::rules() const
{
    webservice::Rules rules = m_rules;
    // Made canonical at each look: the base may come to exist, or be moved.
    rules.server = serverprocesses::ServerIdentity::ofBase(m_paths.catalinaBase, m_paths.javaPrograms());
    rules.scriptFolder = m_paths.tomcatHome + QStringLiteral("/bin");
    return rules;
}

bool WebService::scriptPaths(ServerPaths &out) const
{
    const QString installDir = m_paths.installDirectory();
    const QString prefix = installDir + QLatin1Char('/');
    if (!m_paths.jreHome.startsWith(prefix) || !m_paths.jdkHome.startsWith(prefix))
        return false;
    const std::optional<QString> folder = platform::scriptSafeFolder(installDir);
    if (!folder)
        return false;
    const QString safePrefix = *folder + QLatin1Char('/');
    out = {safePrefix + m_paths.jreHome.mid(prefix.size()), safePrefix + m_paths.jdkHome.mid(prefix.size()),
           safePrefix + m_paths.tomcatHome.mid(prefix.size()), QString()};
    // The base lies in the install folder or in a folder of its own.
    if (m_paths.catalinaBase.startsWith(prefix)) {
        out.catalinaBase = safePrefix + m_paths.catalinaBase.mid(prefix.size());
    } else {
        const std::optional<QString> base = platform::scriptSafeFolder(m_paths.catalinaBase);
        if (!base)
            return false;
        out.catalinaBase = *base;
    }
    return true;
}

WebService::Launch WebService::runScript(const char *script, const ServerPaths &paths, qint64 *pid)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : kServerVariables)
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("JRE_HOME"), paths.jreHome);
    environment.insert(QStringLiteral("JAVA_HOME"), paths.jdkHome);
    environment.insert(QStringLiteral("CATALINA_HOME"), paths.tomcatHome);
    environment.insert(QStringLiteral("CATALINA_BASE"), paths.catalinaBase);
    bool logRefused = false;
    const std::optional<qint64> launched = platform::runScriptDetached(
        m_paths.tomcatHome + QStringLiteral("/bin"), QLatin1String(script), launchLog(), environment, &logRefused);
    if (logRefused)
        tellLogNotUsed(launchLog());
    if (pid)
        *pid = launched.value_or(0);
    return launched ? Launch::Launched : Launch::NotLaunched;
}

WebService::Launch WebService::start()
{
    if (!m_paths.isKnown())
        return Launch::NoServerPaths;
    return feed({webservice::Event::Start, platform::ProcessSnapshot::take()});
}

WebService::Launch WebService::launchStart(const QList<qint64> &servers)
{
    ServerPaths paths;
    const bool safe = scriptPaths(paths);
    if (!safe)
        paths = m_paths;
    platform::setEnvironmentVariable("JRE_HOME", paths.jreHome);
    platform::setEnvironmentVariable("JAVA_HOME", paths.jdkHome);
    platform::setEnvironmentVariable("CATALINA_HOME", paths.tomcatHome);
    if (!safe) {
        feed({webservice::Event::Refused});
        return Launch::UnsafeFolder;
    }
    // A user's own base is made, made again or refreshed before every start;
    // when it cannot be, nothing runs and the user is told why.
    if (const QString why = m_paths.prepareBase(); !why.isEmpty()) {
        feed({webservice::Event::Refused});
        emit startFailed(why, QString());
        return Launch::NotLaunched;
    }
    // A secret the stop script handed out is replaced, but not under a
    // server of this base still running: that one could then not be asked.
    if (servers.isEmpty()) {
        if (const QString why = serverbase::renewSentSecret(m_paths.catalinaBase); !why.isEmpty()) {
            feed({webservice::Event::Refused});
            emit startFailed(why, QString());
            return Launch::NotLaunched;
        }
    }
    removeStalePidFile(servers);
    m_launchLog = {QFileInfo(launchLog()).size(), false};
    m_serverLog = {QFileInfo(serverLog()).size(), false};
    qint64 script = 0;
    const Launch launch = runScript(kStartScript, paths, &script);
    // The script's session, from a look right after the launch.
    webservice::Input launched{launch == Launch::Launched ? webservice::Event::Launched
                                                          : webservice::Event::NotLaunched,
                               platform::ProcessSnapshot::take()};
    launched.pid = script;
    feed(launched);
    return launch;
}

WebService::Launch WebService::stop()
{
    if (!m_paths.isKnown())
        return Launch::NoServerPaths;
    // A base deleted while its server ran holds no port or secret for the
    // stop script to ask the server with.
    // The listeners tell whether the shutdown port is this base's server's.
    webservice::Input input{webservice::Event::Stop, platform::ProcessSnapshot::take(rules().ports)};
    input.stopScriptCanAsk = QFileInfo(m_paths.catalinaBase).isDir();
    const Launch launch = feed(input);
    // Taken away also when no script ran.
    clearScriptEnvironment();
    return launch;
}

WebService::Launch WebService::launchStop()
{
    ServerPaths paths;
    const bool safe = scriptPaths(paths);
    // JRE_HOME and JAVA_HOME are left as start set them here; the script
    // gets this install's in any case.
    platform::setEnvironmentVariable("CATALINA_HOME", safe ? paths.tomcatHome : m_paths.tomcatHome);
    // The script has its own copy of the environment once it runs, so the
    // variables can go right after.
    if (safe)
        serverbase::noteSecretSent(m_paths.catalinaBase);
    const Launch launch = safe ? runScript(kStopScript, paths, nullptr) : Launch::UnsafeFolder;
    clearScriptEnvironment();
    return launch;
}

void WebService::clearScriptEnvironment()
{
    platform::removeEnvironmentVariable("JRE_HOME");
    platform::removeEnvironmentVariable("JAVA_HOME");
    platform::removeEnvironmentVariable("CATALINA_HOME");
}

QList<qint64> WebService::serverProcesses() const
{
    if (!m_paths.isKnown())
        return {};
    return serverprocesses::servers(platform::ProcessSnapshot::take(), rules().server);
}

void WebService::removeStalePidFile(const QList<qint64> &servers) const
{
    QFile file(pidFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const qint64 recorded = file.read(32).trimmed().toLongLong(&ok);
    file.close();
    if (!ok || !servers.contains(recorded))
        QFile::remove(pidFile());
}

void WebService::tellLogNotUsed(const QString &path)
{
    if (m_logsToldNotUsed.contains(path))
        return;
    m_logsToldNotUsed.insert(path);
    emit logNotUsed(fw::StringTable::load(IDS_LOG_NOT_A_FILE).arg(path));
}

QString WebService::newLogText(const QString &path, LogCursor &cursor)
{
    // Never a pipe (which would never end) or a link in the log's place.
    bool refused = false;
    const int fd = platform::openOwnLog(path, false, &refused);
    if (refused)
        tellLogNotUsed(path);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return QString();
    }
    const qint64 size = file.size();
    if (size < cursor.offset)
        cursor = {};
    if (size - cursor.offset > kLookBytes)
        cursor = {size - kLookBytes, true};
    if (!file.seek(cursor.offset))
        return QString();
    const QByteArray bytes = file.read(kLookBytes);
    qsizetype begin = 0;
    if (cursor.midLine) {
        const qsizetype newline = bytes.indexOf('\n');
        if (newline < 0) {
            cursor.offset += bytes.size();
            return QString();
        }
        begin = newline + 1;
        cursor.midLine = false;
    }
    // Only whole lines: the rest is read again once it is complete, unless
    // it fills a whole look.
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    if (end <= begin) {
        if (begin == 0 && bytes.size() >= kLookBytes)
            cursor = {cursor.offset + bytes.size(), true};
        else
            cursor.offset += begin;
        return QString();
    }
    cursor.offset += end;
    return QString::fromUtf8(bytes.sliced(begin, end - begin));
}

QString WebService::portHeldText(const platform::ProcessSnapshot &snapshot, qint64 holder) const
{
    const QString port = QString::number(m_rules.ports.value(1));
    if (const platform::ProcessInfo *process = snapshot.find(holder))
        return fw::StringTable::load(IDS_SERVER_STOP_PORT_HELD_BY)
            .arg(port, process->programName, QString::number(holder));
    return fw::StringTable::load(IDS_SERVER_STOP_PORT_HELD).arg(port);
}

void WebService::tick()
{
    webservice::Input input;
    // The snapshot before the logs: a start found ended has written all it
    // ever will by the time the logs are read.
    input.snapshot = platform::ProcessSnapshot::take(isWatchingStart() ? rules().ports : QList<int>());
    if (isWatchingStart()) {
        input.newLaunchText = newLogText(launchLog(), m_launchLog);
        input.newServerText = newLogText(serverLog(), m_serverLog);
    }
    feed(std::move(input));
}

WebService::Launch WebService::feed(webservice::Input input)
{
    using Kind = webservice::Action::Kind;
    input.now = m_clock.elapsed();
    const webservice::Transition next = webservice::step(rules(), m_state, input);
    // Stored first: a launch feeds its outcome back, and a receiver of a
    // signal below may start or stop again.
    m_state = next.state;
    Launch launch = Launch::Launched;
    for (const webservice::Action &action : next.actions) {
        switch (action.kind) {
        case Kind::LaunchStart:
            launch = launchStart(action.pids);
            break;
        case Kind::LaunchStop:
            launch = launchStop();
            break;
        case Kind::Signal:
            for (qint64 pid : action.pids)
                platform::signalProcess(pid, action.signal);
            break;
        case Kind::ReportPortHeld:
            emit stopSentNothing(portHeldText(input.snapshot, action.pids.value(0)));
            break;
        case Kind::ReportStarted:
            emit startSucceeded();
            break;
        case Kind::ReportFailure:
            emit startFailed(startfailure::reasonText(action.failure), logPath(action.failure.log));
            break;
        case Kind::ReportStopped:
            if (!action.pids.isEmpty())
                emit stopGaveUp(action.pids);
            emit stopFinished(action.forced);
            break;
        }
    }
    if (m_state.isFollowing() && !m_timer.isActive())
        m_timer.start();
    else if (!m_state.isFollowing())
        m_timer.stop();
    return launch;
}
