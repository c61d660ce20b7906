#include "app/ServerFailurePresenter.h"

#include "framework/StringTable.h"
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
    : QObject(parent), m_service(service)
{
    connect(&service, &WebService::startFailed, this, &ServerFailurePresenter::present);
    connect(&service, &WebService::stopGaveUp, this, &ServerFailurePresenter::reportStopGaveUp);
    connect(&service, &WebService::stopSentNothing, this, [this](const QString &reason) {
        tell(fw::StringTable::load(IDS_SERVER_STOPPED_BY_SIGNAL), reason);
    });
    connect(&service, &WebService::logNotUsed, this, [this](const QString &reason) {
        tell(fw::StringTable::load(IDS_LOG_NOT_USED), reason);
    });
}

ServerFailurePresenter::~ServerFailurePresenter() = default;

void ServerFailurePresenter::present(const QString &reason, const QString &logFile)
{
    // Without a log (the base it would be in could not be made) the reason is
    // all there is to tell, and nothing is offered to open or written down.
    const bool hasLog = !logFile.isEmpty();
    const QString body =
        hasLog ? reason + QLatin1Char('\n') + fw::StringTable::load(IDS_SERVER_LOG_AT).arg(logFile) : reason;
    auto *notification = new platform::DesktopNotification(this);
    connect(notification, &platform::DesktopNotification::actionInvoked, this, [this, logFile] {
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
                notification->deleteLater();
            });
    notification->send(QStringLiteral("Brewdeck"), fw::StringTable::load(IDS_SERVER_START_FAILED), body,
                       hasLog ? fw::StringTable::load(IDS_SERVER_OPEN_LOG) : QString());
}

void ServerFailurePresenter::reportStopGaveUp(const QList<qint64> &)
{
    std::fprintf(stderr, "brewdeck: the server of %s did not end even on SIGKILL\n",
                 qPrintable(m_service.paths().tomcatHome));
}

void ServerFailurePresenter::tell(const QString &summary, const QString &reason)
{
    auto *notification = new platform::DesktopNotification(this);
    connect(notification, &platform::DesktopNotification::unavailable, this, [notification, reason](const QString &) {
        const QByteArray text = "brewdeck: " + reason.toUtf8().replace('\n', ' ') + '\n';
        std::fputs(text.constData(), stderr);
        notification->deleteLater();
    });
    notification->send(QStringLiteral("Brewdeck"), summary, reason, QString());
}
