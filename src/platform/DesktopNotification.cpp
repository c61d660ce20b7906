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

// The body as text in the notification markup (a small XML subset): the
// characters that would start markup or an entity, escaped. Quotes only
// matter inside a tag's attributes and stay as they are, since a service
// that reads no markup shows an escape as it is.
QString escapedBody(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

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

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // "default" is also the action of a click on the notification itself.
    call << appName << uint(0) << QStringLiteral("dialog-error") << summary << escapedBody(body)
         << QStringList{kActionKey, actionLabel} << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}}
         << int(0);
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
    if (m_id != 0 && id == m_id && actionKey == kActionKey)
        emit actionInvoked();
}

void DesktopNotification::onClosed(uint id, uint)
{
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
