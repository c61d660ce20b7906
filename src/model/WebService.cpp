#include "model/WebService.h"

#include "framework/StringTable.h"
#include "platform/DesktopNotification.h"
#include "platform/DetachedLaunch.h"
#include "platform/Environment.h"
#include "platform/ProcessTable.h"
#include "platform/UrlLauncher.h"
#include "res/resource.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace {

// The scripts' own output goes beside the server's logs.
constexpr char kLaunchLogName[] = "brewdeck-launch.log";
// Often enough that a stop ends soon after the server does, rarely enough to
// cost nothing: one look through /proc.
constexpr int kStopPollMs = 200;
constexpr int kStartPollMs = 250;
// The ports of the home's server.xml.
constexpr int kServerPorts[] = {kHttpPort, kShutdownPort};

// A log line is quoted up to this many characters: a server's line can be a
// whole stack trace or a page of binary.
constexpr qsizetype kQuotedLineMax = 300;

// LINE as it is quoted in a message: trimmed, and cut (with "…") when long.
QString quoted(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.size() <= kQuotedLineMax)
        return trimmed;
    qsizetype cut = kQuotedLineMax;
    // Never half a character outside the Basic Multilingual Plane.
    if (trimmed.at(cut - 1).isHighSurrogate())
        --cut;
    return trimmed.left(cut) + QChar(0x2026);
}

// The first line of TEXT that holds any of NEEDLES.
QString lineWith(const QString &text, std::initializer_list<const char *> needles)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        for (const char *needle : needles) {
            if (line.contains(QLatin1String(needle)))
                return quoted(line);
        }
    }
    return QString();
}

QString lastLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty())
            return quoted(*it);
    }
    return QString();
}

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

const QString kBootstrapClass = QStringLiteral("org.apache.catalina.startup.Bootstrap");
const QString kBaseOption = QStringLiteral("-Dcatalina.base=");

} // namespace

WebService::WebService(QObject *parent)
    : QObject(parent)
{
    m_stopTimer.setInterval(kStopPollMs);
    connect(&m_stopTimer, &QTimer::timeout, this, &WebService::checkStop);
    m_startTimer.setInterval(kStartPollMs);
    connect(&m_startTimer, &QTimer::timeout, this, &WebService::checkStart);
}

WebService::~WebService() = default;

void WebService::setPaths(const ServerPaths &paths)
{
    m_paths = paths;
}

void WebService::setStopBounds(int gracefulMs, int terminateMs)
{
    m_gracefulMs = gracefulMs;
    m_terminateMs = terminateMs;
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
    const std::optional<qint64> launched = platform::runScriptDetached(
        m_paths.tomcatHome + QStringLiteral("/bin"), QLatin1String(script), launchLog(), environment);
    if (pid)
        *pid = launched.value_or(0);
    return launched ? Launch::Launched : Launch::NotLaunched;
}

WebService::Launch WebService::start()
{
    if (!m_paths.isKnown())
        return Launch::NoServerPaths;
    m_stopTimer.stop();
    ServerPaths paths;
    const bool safe = scriptPaths(paths);
    if (!safe)
        paths = m_paths;
    platform::setEnvironmentVariable("JRE_HOME", paths.jreHome);
    platform::setEnvironmentVariable("JAVA_HOME", paths.jdkHome);
    platform::setEnvironmentVariable("CATALINA_HOME", paths.tomcatHome);
    if (!safe)
        return Launch::UnsafeFolder;
    // A user's own base is made, made again or refreshed before every start.
    if (const QString why = m_paths.prepareBase(); !why.isEmpty()) {
        reportStartFailure(why, launchLog());
        return Launch::NotLaunched;
    }
    removeStalePidFile();
    m_launchLogOffset = QFileInfo(launchLog()).size();
    m_serverLogOffset = QFileInfo(serverLog()).size();
    m_launchLogText.clear();
    m_serverLogText.clear();
    m_saidUpBefore = false;
    qint64 script = 0;
    const Launch launch = runScript("startup.sh", paths, &script);
    // Sessions where nothing runs any more are forgotten; the others may hold
    // an earlier start still under way, which a stop sees through as well. A
    // script gone already has nothing more to start.
    m_startSessions.removeIf([](qint64 session) { return platform::processesOfSession(session).isEmpty(); });
    if (const qint64 session = platform::sessionOf(script); session > 0 && !m_startSessions.contains(session))
        m_startSessions << session;
    if (launch != Launch::Launched) {
        // Nothing ran, so no log can tell more than this.
        reportStartFailure(fw::StringTable::load(IDS_SERVER_NO_FOLDER).arg(m_paths.tomcatHome + QStringLiteral("/bin")),
                           launchLog());
        return launch;
    }
    m_startDeadline.setRemainingTime(m_startBoundMs);
    m_startTimer.start();
    return launch;
}

WebService::Launch WebService::stop()
{
    if (!m_paths.isKnown())
        return Launch::NoServerPaths;
    m_startTimer.stop();
    ServerPaths paths;
    const bool safe = scriptPaths(paths);
    // JRE_HOME and JAVA_HOME are left as start set them here; the script
    // gets this install's in any case.
    platform::setEnvironmentVariable("CATALINA_HOME", safe ? paths.tomcatHome : m_paths.tomcatHome);
    // The script has its own copy of the environment once it runs, so the
    // variables can go right after.
    const Launch launch = safe ? runScript("shutdown.sh", paths, nullptr) : Launch::UnsafeFolder;
    platform::removeEnvironmentVariable("JRE_HOME");
    platform::removeEnvironmentVariable("JAVA_HOME");
    platform::removeEnvironmentVariable("CATALINA_HOME");

    // Seen through even when the script could not run: a server of this home
    // that this program started is still to be stopped.
    m_stopPhase = StopPhase::Waiting;
    m_stopForced = false;
    m_stopDeadline.setRemainingTime(m_gracefulMs);
    m_stopTimer.start();
    return launch;
}

QList<qint64> WebService::serverProcesses() const
{
    QList<qint64> servers;
    const QString home = QFileInfo(m_paths.catalinaBase).canonicalFilePath();
    if (!m_paths.isKnown() || home.isEmpty())
        return servers;
    for (qint64 pid : platform::ownProcesses()) {
        const QStringList args = platform::commandLineOf(pid);
        // Tomcat's stop runs the same class with the same base; only its
        // start serves.
        if (args.size() < 3 || args.constLast() != QLatin1String("start")
            || args.at(args.size() - 2) != kBootstrapClass)
            continue;
        for (const QString &arg : args) {
            if (arg.startsWith(kBaseOption) && QFileInfo(arg.mid(kBaseOption.size())).canonicalFilePath() == home) {
                servers << pid;
                break;
            }
        }
    }
    return servers;
}

void WebService::removeStalePidFile() const
{
    QFile file(pidFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const qint64 recorded = file.read(32).trimmed().toLongLong(&ok);
    file.close();
    if (!ok || !serverProcesses().contains(recorded))
        QFile::remove(pidFile());
}

QList<qint64> WebService::startShells() const
{
    QList<qint64> shells;
    // startup.sh becomes catalina.sh, which prepares the server's options
    // (bin/setenv.sh), forks a shell that becomes the server, and ends: for a
    // moment that shell, not the script that was run, is all there is. The
    // session that the script was given holds both.
    static const QStringList kStartup{QStringLiteral("/bin/sh"), QStringLiteral("./startup.sh")};
    static const QStringList kCatalina{QStringLiteral("/bin/sh"), QStringLiteral("./catalina.sh"),
                                       QStringLiteral("start")};
    for (qint64 pid : platform::ownProcesses()) {
        if (!m_startSessions.contains(platform::sessionOf(pid)))
            continue;
        const QStringList args = platform::commandLineOf(pid);
        if (args == kStartup || args == kCatalina)
            shells << pid;
    }
    return shells;
}

QList<qint64> WebService::startedProcesses() const
{
    const auto look = [this] {
        // Shells first: one that becomes the server after it was read is the
        // server by the time the servers are read.
        QList<qint64> found = startShells();
        found += serverProcesses();
        return found;
    };
    QList<qint64> found = look();
    // A shell that forked the server's shell and ended while the table was
    // read leaves that new shell unseen; it is there at a second look.
    if (found.isEmpty())
        found = look();
    return found;
}

void WebService::checkStop()
{
    // A start script that still runs may yet bring a server up, so it is
    // ended with the server.
    const QList<qint64> ours = startedProcesses();
    if (ours.isEmpty()) {
        m_stopTimer.stop();
        m_startSessions.clear();
        emit stopFinished(m_stopForced);
        return;
    }
    if (!m_stopDeadline.hasExpired())
        return;
    switch (m_stopPhase) {
    case StopPhase::Waiting:
        for (qint64 pid : ours)
            platform::signalProcess(pid, SIGTERM);
        m_stopPhase = StopPhase::Terminating;
        break;
    case StopPhase::Terminating:
        for (qint64 pid : ours)
            platform::signalProcess(pid, SIGKILL);
        m_stopPhase = StopPhase::Killing;
        break;
    case StopPhase::Killing:
        // Nothing more can be done; say so rather than watch for ever.
        std::fprintf(stderr, "brewdeck: the server of %s did not end even on SIGKILL\n",
                     qPrintable(m_paths.tomcatHome));
        m_stopTimer.stop();
        emit stopFinished(true);
        return;
    }
    m_stopForced = true;
    m_stopDeadline.setRemainingTime(m_terminateMs);
}

QString WebService::newLogText(const QString &path, qint64 &offset) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    if (file.size() < offset)
        offset = 0;
    if (!file.seek(offset))
        return QString();
    const QByteArray bytes = file.readAll();
    // Only whole lines: the rest is read again once it is complete.
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    offset += end;
    return QString::fromUtf8(bytes.left(end));
}

void WebService::checkStart()
{
    // The processes before the logs: a start found ended has written all it
    // ever will by the time the logs are read.
    const bool running = !startedProcesses().isEmpty();
    m_launchLogText += newLogText(launchLog(), m_launchLogOffset);
    m_serverLogText += newLogText(serverLog(), m_serverLogOffset);
    QString reason;
    QString logFile;
    if (startFailure(running, m_startDeadline.hasExpired(), reason, logFile)) {
        m_startTimer.stop();
        reportStartFailure(reason, logFile);
        return;
    }
    const QList<qint64> servers = serverProcesses();
    // Up: the server said so, or the start found this home's server running.
    const bool saidUp = !servers.isEmpty()
        && (m_serverLogText.contains(QLatin1String("Server startup in"))
            || m_launchLogText.contains(QLatin1String("Tomcat appears to still be running")));
    if (!saidUp)
        return;
    // Tomcat opens its shutdown port only after it has logged its start-up,
    // and stops again when that port is taken: up once the server holds the
    // port, or when a whole poll later no failure followed.
    if (servers.contains(platform::listenerOfPort(kServerPorts[1])) || m_saidUpBefore) {
        m_startTimer.stop();
        emit startSucceeded();
        return;
    }
    m_saidUpBefore = true;
}

bool WebService::startFailure(bool running, bool deadlinePassed, QString &reason, QString &logFile)
{
    logFile = serverLog();
    if (m_serverLogText.contains(QLatin1String("java.net.BindException"))
        || m_serverLogText.contains(QLatin1String("Address already in use"))) {
        // The port whose listener is a program other than this home's
        // server, as /proc names it. A listener without a known owner may be
        // our own server on its way out, so the server's own words decide.
        const QList<qint64> servers = serverProcesses();
        for (int port : kServerPorts) {
            const qint64 listener = platform::listenerOfPort(port);
            if (listener <= 0 || servers.contains(listener))
                continue;
            reason = fw::StringTable::load(IDS_SERVER_PORT_TAKEN_BY)
                         .arg(port)
                         .arg(platform::programNameOf(listener))
                         .arg(listener);
            return true;
        }
        // Gone meanwhile: the server's own words name the port.
        const QString line = lineWith(m_serverLogText, {"BindException", "Address already in use", "8080", "8005"});
        static const QRegularExpression portPattern(QStringLiteral("[-:](\\d{2,5})\\]"));
        const QRegularExpressionMatch match = portPattern.match(lineWith(m_serverLogText, {"8080]", "8005]"}));
        reason = fw::StringTable::load(IDS_SERVER_PORT_TAKEN).arg(match.hasMatch() ? match.captured(1) : line);
        return true;
    }
    const auto noJavaLine = [](const QString &text) {
        return lineWith(text, {"environment variable is not defined correctly",
                               "Neither the JAVA_HOME nor the JRE_HOME", "failed to run command"});
    };
    const QString noJava = noJavaLine(m_launchLogText + m_serverLogText);
    if (!noJava.isEmpty()) {
        // The line as quoted may be cut short, so the log is the one that
        // holds such a line at all, the launch log first.
        logFile = !noJavaLine(m_launchLogText).isEmpty() ? launchLog() : serverLog();
        reason = fw::StringTable::load(IDS_SERVER_NO_JAVA).arg(noJava);
        return true;
    }
    if (running && !deadlinePassed)
        return false;
    const QString severe = lineWith(m_serverLogText, {"SEVERE", "Exception", "Error"});
    const QString config = lineWith(m_serverLogText, {"server configuration", "Server instance is not configured",
                                                      "SAXParseException", "parse"});
    if (!running && !config.isEmpty()) {
        reason = fw::StringTable::load(IDS_SERVER_BAD_CONFIG).arg(config);
        return true;
    }
    QString detail = severe;
    if (detail.isEmpty()) {
        detail = lastLine(m_launchLogText);
        if (!detail.isEmpty())
            logFile = launchLog();
    }
    if (!running) {
        reason = fw::StringTable::load(IDS_SERVER_ENDED).arg(detail);
        return true;
    }
    reason = fw::StringTable::load(IDS_SERVER_NO_ANSWER).arg(m_startBoundMs / 1000).arg(detail);
    return true;
}

void WebService::reportStartFailure(const QString &reason, const QString &logFile)
{
    emit startFailed(reason, logFile);
    const QString body = reason + QLatin1Char('\n') + fw::StringTable::load(IDS_SERVER_LOG_AT).arg(logFile);
    auto *notification = new platform::DesktopNotification(this);
    connect(notification, &platform::DesktopNotification::actionInvoked, this, [this, logFile] {
        if (isSignalConnected(QMetaMethod::fromSignal(&WebService::outputWanted)))
            emit outputWanted(logFile);
        else
            platform::openUrl(QUrl::fromLocalFile(logFile).toString());
    });
    // The server's console window is what would have shown this elsewhere;
    // with no notification service, standard error and the launch log do.
    const QString launchLogPath = launchLog();
    connect(notification, &platform::DesktopNotification::unavailable, this,
            [notification, body, launchLogPath](const QString &) {
                const QByteArray text = "brewdeck: " + body.toUtf8().replace('\n', ' ') + '\n';
                std::fputs(text.constData(), stderr);
                QFile log(launchLogPath);
                if (log.open(QIODevice::WriteOnly | QIODevice::Append))
                    log.write(text);
                notification->deleteLater();
            });
    notification->send(QStringLiteral("Brewdeck"), fw::StringTable::load(IDS_SERVER_START_FAILED), body,
                       fw::StringTable::load(IDS_SERVER_OPEN_LOG));
}
