#pragma once

#include <QObject>

#include <memory>

struct xcb_connection_t;

namespace platform {

// The three lock keys as the display server's keyboard indicators show them.
struct LockKeyState
{
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;

    friend bool operator==(const LockKeyState &, const LockKeyState &) = default;
};

// Follows the lock keys of an X server through the toolkit's own connection
// to it: reads them once and reports every change of the indicators,
// whichever window has the keyboard. The connection's events must reach the
// application's native event filters, as the toolkit's do. Without the X
// keyboard extension it knows nothing.
class LockKeyMonitor : public QObject
{
    Q_OBJECT

public:
    explicit LockKeyMonitor(xcb_connection_t *connection, QObject *parent = nullptr);
    ~LockKeyMonitor() override;

    // Whether the X server answers and tells the keyboard indicators.
    bool isAvailable() const;
    // The last state read; all off while unavailable.
    LockKeyState state() const { return m_state; }

signals:
    void changed(const platform::LockKeyState &state);

private:
    class Watch;

    void indicatorsChanged();
    LockKeyState query() const;

    std::unique_ptr<Watch> m_watch;
    LockKeyState m_state;
};

} // namespace platform
