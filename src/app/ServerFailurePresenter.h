#pragma once

#include "model/LogLines.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class ServerLogFollower;
class WebService;
struct ServerLogPiece;

// Tells the user what the web service reports and cannot show itself: a
// start that failed, by a desktop notification whose action opens the log
// that holds the reason, or, with no notification service, on standard
// error and in the launch log (where the server's console window would have
// shown it elsewhere); a start of the web application that failed while the
// server runs on (every page a 404), the same way, once per failed start as
// the server's log tells it as it happens; a stop that found the shutdown
// port another's, the same way, as is a log that is not a regular file of
// the user's; and a stop that gave up, on standard error.
class ServerFailurePresenter : public QObject
{
    Q_OBJECT

public:
    // Hears SERVICE, which must outlive it.
    explicit ServerFailurePresenter(WebService &service, QObject *parent = nullptr);
    ~ServerFailurePresenter() override;

    // Tells one failed start: REASON in the user's words, LOGFILE holds more.
    void present(const QString &reason, const QString &logFile);
    // Tells one failed start of the web application, for CAUSE.
    void presentAppFailure(const QString &cause, const QString &logFile);

signals:
    // The user asked, through the failure's notification, to see the
    // server's output; LOGFILE holds the reason. Without a receiver the
    // notification opens LOGFILE with the desktop's text viewer instead.
    void outputWanted(const QString &logFile);
    // The server's log was heard: its first reading, or what it gained.
    void serverLogHeard();

private:
    void notify(int titleId, const QString &reason, const QString &logFile);
    void reportStopGaveUp(const QList<qint64> &pids);
    // Follows the log of the server the service names now.
    void followServerLog();
    void hear(const QList<ServerLogPiece> &pieces);
    // Tells what the service did of itself (a stop by signal, a log not
    // used): a notification with SUMMARY, or standard error without one.
    void tell(const QString &summary, const QString &reason);

    WebService &m_service;
    std::unique_ptr<ServerLogFollower> m_follower;
    loglines::AppStartWatch m_watch;
    // The log's first reading tells of starts before this program heard it.
    bool m_heardFirst = false;
    QString m_partialLine;
};
