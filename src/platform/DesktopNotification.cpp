/*
 * Shows one desktop notification through the session bus's notification service and tells the
 * outcome by signals: unavailable when there is no bus or the Notify call fails or times out,
 * shown once the service returns the notification's id, and actionInvoked when the user picks its
 * action. The ActionInvoked and NotificationClosed signals are listened to from before the call
 * until the notification closes, the call fails or the object goes. Signals are matched to this
 * notification by the id the reply stored.
 */
#include "platform/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kActionKey = QStringLiteral("default");
// A service that takes longer than this to answer is as good as none.
constexpr int kCallTimeoutMs = 10000;

} // namespace

DesktopNotification::DesktopNotification(QObject *parent)
    : QObject(parent)
{
}

DesktopNotification::~DesktopNotification()
{
    disconnectFromBus();
}

void DesktopNotification::send(const QString &appName, const QString &summary, const QString &body,
                               const QString &actionLabel)
{
    // m_sent is set before the bus is checked, so a second send does nothing, even after a
    // failure; each notification needs its own object.
    if (m_sent)
        return;
    m_sent = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit unavailable(bus.lastError().message());
        return;
    }
    // Listening before the call, so an action chosen at once is not missed.
    m_listening = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                              SLOT(onActionInvoked(uint, QString)))
        && bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                       SLOT(onClosed(uint, uint)));

    // Per the notification spec, replaces-id 0 asks for a new notification, urgency 2 is critical,
    // and the last 0 keeps it until it is closed.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // "default" is also the action of a click on the notification itself.
    // The body's markup (a small subset of XML) is escaped as HTML's is.
    call << appName << uint(0) << QStringLiteral("dialog-error") << summary << body.toHtmlEscaped()
         << (actionLabel.isEmpty() ? QStringList() : QStringList{kActionKey, actionLabel}) << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}}
         << int(0);
    // The watcher is a child of this object, so it goes with it should the object be deleted
    // before the reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            disconnectFromBus();
            emit unavailable(reply.error().message());
            return;
        }
        m_id = reply.value();
        emit shown();
    });
}

void DesktopNotification::onActionInvoked(uint id, const QString &actionKey)
{
    // The service sends these signals for other notifications too, hence the id check.
    if (m_id != 0 && id == m_id && actionKey == kActionKey)
        emit actionInvoked();
}

void DesktopNotification::onClosed(uint id, uint)
{
    // A closed notification invokes no more actions, so listening can stop.
    if (m_id != 0 && id == m_id)
        disconnectFromBus();
}

void DesktopNotification::disconnectFromBus()
{
    if (!m_listening)
        return;
    m_listening = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                   SLOT(onActionInvoked(uint, QString)));
    bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                   SLOT(onClosed(uint, uint)));
}

} // namespace platform
