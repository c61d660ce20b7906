#include "platform/LockKeys.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <array>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>
// xcb's keyboard-extension header names a member "explicit", a keyword in C++.
#define explicit xcb_explicit
#include <xcb/xkb.h>
#undef explicit

namespace platform {

namespace {

// The indicators are found by the names the keymaps give them, not by
// position, which differs between keymaps.
constexpr std::array<const char *, 3> kIndicatorNames = {"Caps Lock", "Num Lock", "Scroll Lock"};

} // namespace

// Sees the keyboard extension's indicator events among the connection's
// events; every other event goes on to the toolkit untouched.
class LockKeyMonitor::Watch : public QAbstractNativeEventFilter
{
public:
    Watch(LockKeyMonitor *owner, xcb_connection_t *connection, uint8_t firstXkbEvent)
        : owner(owner), connection(connection), firstXkbEvent(firstXkbEvent)
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        // Every keyboard-extension event starts with its own type byte.
        const auto *bytes = static_cast<const uint8_t *>(message);
        if ((bytes[0] & 0x7f) == firstXkbEvent && bytes[1] == XCB_XKB_INDICATOR_STATE_NOTIFY)
            owner->indicatorsChanged();
        return false;
    }

    LockKeyMonitor *owner;
    xcb_connection_t *connection;
    uint8_t firstXkbEvent;
    std::array<xcb_atom_t, kIndicatorNames.size()> names{};
};

LockKeyMonitor::LockKeyMonitor(xcb_connection_t *connection, QObject *parent) : QObject(parent)
{
    if (!connection || xcb_connection_has_error(connection) || !QCoreApplication::instance())
        return;
    // The toolkit has already asked for the extension on this connection, so
    // this answer comes from xcb's cache.
    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return;

    auto watch = std::make_unique<Watch>(this, connection, xkb->first_event);
    // All three names in one round trip.
    std::array<xcb_intern_atom_cookie_t, kIndicatorNames.size()> cookies{};
    for (size_t i = 0; i < kIndicatorNames.size(); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(kIndicatorNames[i])), kIndicatorNames[i]);
    for (size_t i = 0; i < kIndicatorNames.size(); ++i) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        watch->names[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    // Adds the indicator events to what this client hears from the core
    // keyboard and leaves the toolkit's own selection as it is.
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY, 0,
                          XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY, 0, 0, nullptr);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(watch.get());
    m_watch = std::move(watch);
    m_state = query();
}

LockKeyMonitor::~LockKeyMonitor()
{
    if (m_watch && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_watch.get());
}

bool LockKeyMonitor::isAvailable() const
{
    return m_watch != nullptr;
}

LockKeyState LockKeyMonitor::query() const
{
    LockKeyState state;
    if (!m_watch)
        return state;
    xcb_connection_t *connection = m_watch->connection;
    // An indicator whose name the server does not know is never asked for.
    std::array<xcb_xkb_get_named_indicator_cookie_t, kIndicatorNames.size()> cookies{};
    for (size_t i = 0; i < kIndicatorNames.size(); ++i) {
        if (m_watch->names[i] != XCB_ATOM_NONE)
            cookies[i] = xcb_xkb_get_named_indicator(connection, XCB_XKB_ID_USE_CORE_KBD,
                                                     XCB_XKB_LED_CLASS_DFLT_XI_CLASS, XCB_XKB_ID_DFLT_XI_ID,
                                                     m_watch->names[i]);
    }
    std::array<bool, kIndicatorNames.size()> on{};
    for (size_t i = 0; i < kIndicatorNames.size(); ++i) {
        if (m_watch->names[i] == XCB_ATOM_NONE)
            continue;
        xcb_xkb_get_named_indicator_reply_t *reply = xcb_xkb_get_named_indicator_reply(connection, cookies[i], nullptr);
        on[i] = reply && reply->found && reply->on;
        std::free(reply);
    }
    state.capsLock = on[0];
    state.numLock = on[1];
    state.scrollLock = on[2];
    return state;
}

void LockKeyMonitor::indicatorsChanged()
{
    const LockKeyState now = query();
    if (now == m_state)
        return;
    m_state = now;
    emit changed(m_state);
}

} // namespace platform
