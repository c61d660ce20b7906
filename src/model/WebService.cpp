#include "WebService.h"

#include "DetachedLaunch.h"
#include "Environment.h"
#include "ProcessTable.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

namespace {

// The scripts' own output goes beside the server's logs.
constexpr char kLaunchLogName[] = "brewdeck-launch.log";
// The name the home's setenv.sh gives Tomcat for its process record.
constexpr char kPidFileName[] = "temp/brewdeck-server.pid";
// Often enough that a stop ends soon after the server does, rarely enough to
// cost nothing: one look through /proc.
constexpr int kStopPollMs = 200;

const QString kBootstrapClass = QStringLiteral("org.apache.catalina.startup.Bootstrap");
const QString kBaseOption = QStringLiteral("-Dcatalina.base=");

} // namespace

WebService::WebService(QObject *parent)
    : QObject(parent)
{
    m_stopTimer.setInterval(kStopPollMs);
    connect(&m_stopTimer, &QTimer::timeout, this, &WebService::checkStop);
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
    return m_paths.tomcatHome + QLatin1Char('/') + QLatin1String(kPidFileName);
}

QString WebService::launchLog() const
{
    return m_paths.tomcatHome + QStringLiteral("/logs/") + QLatin1String(kLaunchLogName);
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
           safePrefix + m_paths.tomcatHome.mid(prefix.size())};
    return true;
}

WebService::Launch WebService::runScript(const char *script, qint64 *pid)
{
    const std::optional<qint64> launched =
        platform::runScriptDetached(m_paths.tomcatHome + QStringLiteral("/bin"), QLatin1String(script), launchLog());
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
    removeStalePidFile();
    return runScript("startup.sh", &m_startScript);
}

WebService::Launch WebService::stop()
{
    if (!m_paths.isKnown())
        return Launch::NoServerPaths;
    ServerPaths paths;
    const bool safe = scriptPaths(paths);
    // JRE_HOME and JAVA_HOME are left as start set them.
    platform::setEnvironmentVariable("CATALINA_HOME", safe ? paths.tomcatHome : m_paths.tomcatHome);
    // The script has its own copy of the environment once it runs, so the
    // variables can go right after.
    const Launch launch = safe ? runScript("shutdown.sh", nullptr) : Launch::UnsafeFolder;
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
    const QString home = QFileInfo(m_paths.tomcatHome).canonicalFilePath();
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

bool WebService::startScriptRunning() const
{
    return m_startScript > 0 && platform::isProcessRunning(m_startScript)
        && platform::commandLineOf(m_startScript)
        == QStringList({QStringLiteral("/bin/sh"), QStringLiteral("./startup.sh")});
}

void WebService::checkStop()
{
    const QList<qint64> servers = serverProcesses();
    // A start script that still runs may yet bring a server up.
    if (servers.isEmpty() && !startScriptRunning()) {
        m_stopTimer.stop();
        m_startScript = 0;
        emit stopFinished(m_stopForced);
        return;
    }
    if (!m_stopDeadline.hasExpired())
        return;
    switch (m_stopPhase) {
    case StopPhase::Waiting:
        for (qint64 pid : servers)
            platform::signalProcess(pid, SIGTERM);
        m_stopPhase = StopPhase::Terminating;
        break;
    case StopPhase::Terminating:
        for (qint64 pid : servers)
            platform::signalProcess(pid, SIGKILL);
        m_stopPhase = StopPhase::Killing;
        break;
    case StopPhase::Killing:
        // Nothing more can be done; say so rather than watch for ever.
        if (!servers.isEmpty())
            std::fprintf(stderr, "brewdeck: the server of %s did not end even on SIGKILL\n",
                         qPrintable(m_paths.tomcatHome));
        m_stopTimer.stop();
        emit stopFinished(true);
        return;
    }
    m_stopForced = m_stopForced || !servers.isEmpty();
    m_stopDeadline.setRemainingTime(m_terminateMs);
}
