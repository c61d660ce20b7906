/*
 * Reads the window's five-word Motif hints property, clears the resize and maximise bits, and the
 * catch-all bit, in its functions and decorations words, and writes all five words back in place.
 * The atom is interned first. A missing atom, no reply, or a property that is not exactly five
 * 32-bit words ends with false and nothing written.
 */
#include "platform/X11WindowHints.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace platform {

namespace {

// The Motif hints: flags, functions, decorations, input mode, status.
constexpr uint32_t kHasFunctions = 1u << 0;
constexpr uint32_t kHasDecorations = 1u << 1;
constexpr uint32_t kFunctionAll = 1u << 0;
constexpr uint32_t kFunctionResize = 1u << 1;
constexpr uint32_t kFunctionMaximize = 1u << 4;
constexpr uint32_t kDecorationAll = 1u << 0;
constexpr uint32_t kDecorationResizeHandle = 1u << 2;
constexpr uint32_t kDecorationMaximize = 1u << 6;

} // namespace

bool forbidResizing(xcb_connection_t *connection, uint32_t window)
{
    if (!connection || !window)
        return false;
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t motif = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (motif == XCB_ATOM_NONE)
        return false;
    // Asks for up to five 32-bit words from offset 0, of any type; a window without the property
    // answers with format 0 and no value, which the check below refuses.
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, motif, XCB_GET_PROPERTY_TYPE_ANY, 0, 5), nullptr);
    if (!property)
        return false;
    std::array<uint32_t, 5> hints{};
    // Exactly 20 bytes in 32-bit format, so a shorter property is refused rather than amended; the
    // value is copied out before the reply is freed.
    const bool complete = property->format == 32
        && xcb_get_property_value_length(property) == int(hints.size() * sizeof(uint32_t));
    if (complete)
        std::memcpy(hints.data(), xcb_get_property_value(property), hints.size() * sizeof(uint32_t));
    std::free(property);
    if (!complete)
        return false;

    // "All" means every function but the ones listed, so it goes too.
    if (hints[0] & kHasFunctions)
        hints[1] &= ~(kFunctionAll | kFunctionResize | kFunctionMaximize);
    // A word changes only when its bit in the flags word is set, and the flags word itself is
    // never changed: hints with neither bit set are written back as they were, and the call still
    // gives true.
    if (hints[0] & kHasDecorations)
        hints[2] &= ~(kDecorationAll | kDecorationResizeHandle | kDecorationMaximize);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, uint32_t(hints.size()),
                        hints.data());
    // Without the flush the change could wait in the connection's buffer after the call returns.
    xcb_flush(connection);
    return true;
}

} // namespace platform
