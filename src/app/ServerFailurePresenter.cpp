/*
 * Reports to the user what the web service signals and what the server's log reveals. The
 * constructor connects the service's signals and starts following the current log. followServerLog
 * replaces the follower whenever the log path changes and resets the line state that goes with it.
 * hear assembles whole lines and feeds them to the start watch, presenting a cause only after the
 * first batch. notify and tell send a desktop notification and, when no notification service
 * answers, write to standard error; notify also writes to the launch log.
 */
#include "app/ServerFailurePresenter.h"

#include "framework/StringTable.h"
#include "model/ServerLog.h"
#include "model/WebApp.h"
#include "model/WebService.h"
#include "platform/Descriptor.h"
#include "platform/DesktopNotification.h"
#include "platform/SafePath.h"
#include "platform/UrlLauncher.h"
#include "res/resource.h"

#include <QFile>
#include <QMetaMethod>
#include <QUrl>

#include <cstdio>

ServerFailurePresenter::ServerFailurePresenter(WebService &service, QObject *parent)
    : QObject(parent), m_service(service), m_watch(QLatin1Char('/') + CWebApp::defaultName())
{
    connect(&service, &WebService::startFailed, this, &ServerFailurePresenter::present);
    connect(&service, &WebService::stopGaveUp, this, &ServerFailurePresenter::reportStopGaveUp);
    connect(&service, &WebService::pathsChanged, this, &ServerFailurePresenter::followServerLog);
    connect(&service, &WebService::stopSentNothing, this, [this](const QString &reason) {
        tell(fw::StringTable::load(IDS_SERVER_STOPPED_BY_SIGNAL), reason);
    });
    connect(&service, &WebService::logNotUsed, this, [this](const QString &reason) {
        tell(fw::StringTable::load(IDS_LOG_NOT_USED), reason);
    });
    // Runs once here so that a log whose paths are already known is followed without waiting for
    // pathsChanged.
    followServerLog();
}

ServerFailurePresenter::~ServerFailurePresenter() = default;

void ServerFailurePresenter::followServerLog()
{
    // Returns early while the paths are unknown, or when the same log is already followed, so a
    // repeated pathsChanged does not restart reading and report old failures again.
    if (!m_service.paths().isKnown() || (m_follower && m_follower->path() == m_service.serverLog()))
        return;
    // Assigning the unique_ptr destroys the old follower, and its connection with it. The watch,
    // the first-reading flag and the partial line are then reset, because they belong to the old
    // log.
    m_follower = std::make_unique<ServerLogFollower>(m_service.serverLog());
    m_watch.reset();
    m_heardFirst = false;
    m_partialLine.clear();
    connect(m_follower.get(), &ServerLogFollower::pieces, this, &ServerFailurePresenter::hear);
    m_follower->start();
}

void ServerFailurePresenter::hear(const QList<ServerLogPiece> &pieces)
{
    // std::exchange returns the old value, so live is false only for the first batch: its lines
    // still move the watch, but causes found in them are not presented.
    const bool live = std::exchange(m_heardFirst, true);
    for (const ServerLogPiece &piece : pieces) {
        if (piece.kind != ServerLogPiece::Text) {
            // What was before a cut or a skip is no cause of what follows.
            if (piece.kind != ServerLogPiece::LineCut)
                m_watch.reset();
            continue;
        }
        // Whole lines only: an unfinished one waits for its rest.
        const QString text = std::exchange(m_partialLine, {}) + piece.text;
        qsizetype from = 0;
        for (qsizetype newline; (newline = text.indexOf(QLatin1Char('\n'), from)) >= 0; from = newline + 1) {
            const std::optional<QString> cause = m_watch.feed(QStringView(text).sliced(from, newline - from));
            if (cause && live)
                presentAppFailure(*cause, m_follower->path());
        }
        // Capped at kMaxLineChars, so a log without line breaks cannot grow the leftover without
        // bound.
        m_partialLine = text.mid(from).left(ServerLogFollower::kMaxLineChars);
    }
    // Emitted once per batch, even when no line was completed.
    emit serverLogHeard();
}

void ServerFailurePresenter::presentAppFailure(const QString &cause, const QString &logFile)
{
    notify(IDS_APP_START_FAILED,
           fw::StringTable::load(IDS_APP_START_FAILED_BECAUSE).arg(CWebApp::defaultName(), cause), logFile);
}

void ServerFailurePresenter::present(const QString &reason, const QString &logFile)
{
    notify(IDS_SERVER_START_FAILED, reason, logFile);
}

void ServerFailurePresenter::notify(int titleId, const QString &reason, const QString &logFile)
{
    // Without a log (the base it would be in could not be made) the reason is
    // all there is to tell, and nothing is offered to open or written down.
    const bool hasLog = !logFile.isEmpty();
    const QString body =
        hasLog ? reason + QLatin1Char('\n') + fw::StringTable::load(IDS_SERVER_LOG_AT).arg(logFile) : reason;
    auto *notification = new platform::DesktopNotification(this);
    connect(notification, &platform::DesktopNotification::actionInvoked, this, [this, logFile] {
        // When outputWanted has no receiver, the log is opened as a file URL through the desktop
        // instead.
        if (isSignalConnected(QMetaMethod::fromSignal(&ServerFailurePresenter::outputWanted)))
            emit outputWanted(logFile);
        else
            platform::openUrl(QUrl::fromLocalFile(logFile).toString());
    });
    // The server's console window is what would have shown this elsewhere;
    // with no notification service, standard error and the launch log do.
    const QString launchLogPath = hasLog ? m_service.launchLog() : QString();
    connect(notification, &platform::DesktopNotification::unavailable, this,
            [notification, body, launchLogPath](const QString &) {
                const QByteArray text = "brewdeck: " + body.toUtf8().replace('\n', ' ') + '\n';
                std::fputs(text.constData(), stderr);
                // Only into a regular file of the user's, never through a link or into a pipe.
                const platform::Descriptor log(launchLogPath.isEmpty() ? -1 : platform::openOwnLog(launchLogPath, true));
                if (log.get() >= 0)
                    platform::writeAll(log.get(), text.constData(), size_t(text.size()));
                // On this path the notification deletes itself; otherwise it stays a child of the
                // presenter, where its action can still arrive.
                notification->deleteLater();
            });
    // The action label is given only with a log, so a failure without one offers nothing to open.
    notification->send(QStringLiteral("Brewdeck"), fw::StringTable::load(titleId), body,
                       hasLog ? fw::StringTable::load(IDS_SERVER_OPEN_LOG) : QString());
}

void ServerFailurePresenter::reportStopGaveUp(const QList<qint64> &)
{
    // The pids go unused; the message names the server's tomcatHome folder.
    std::fprintf(stderr, "brewdeck: the server of %s did not end even on SIGKILL\n",
                 qPrintable(m_service.paths().tomcatHome));
}

void ServerFailurePresenter::tell(const QString &summary, const QString &reason)
{
    auto *notification = new platform::DesktopNotification(this);
    // The fallback writes only the reason, without the summary, and only to standard error.
    connect(notification, &platform::DesktopNotification::unavailable, this, [notification, reason](const QString &) {
        const QByteArray text = "brewdeck: " + reason.toUtf8().replace('\n', ' ') + '\n';
        std::fputs(text.constData(), stderr);
        notification->deleteLater();
    });
    notification->send(QStringLiteral("Brewdeck"), summary, reason, QString());
}
