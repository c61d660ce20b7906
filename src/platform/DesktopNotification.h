#pragma once

#include <QObject>
#include <QString>

namespace platform {

// One notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus) with one action.
// Nothing waits: the outcome arrives as a signal from the event loop.
class DesktopNotification : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotification(QObject *parent = nullptr);
    ~DesktopNotification() override;

    // Sends it once; later calls are ignored. BODY is plain text: services
    // read markup in a body, so its "&", "<", ">" and '"' are sent escaped,
    // whatever the service says it supports.
    // Without ACTIONLABEL the notification offers no action.
    void send(const QString &appName, const QString &summary, const QString &body, const QString &actionLabel);

signals:
    // The service showed it.
    void shown();
    // No service took it (none runs, or no session bus); ERROR says why.
    void unavailable(const QString &error);
    // The user chose the action.
    void actionInvoked();

private slots:
    // Bus signals are bound by slot signature only, hence slots.
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id, uint reason);

private:
    void disconnectFromBus();

    uint m_id = 0;
    bool m_sent = false;
    bool m_listening = false;
};

} // namespace platform
