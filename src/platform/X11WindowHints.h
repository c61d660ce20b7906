#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace platform {

// Tells the window manager, through the window's Motif hints, that a
// top-level X window can be neither resized nor maximised, neither as a
// function nor by a border or button; the other hints stay. `connection` is
// the X connection that owns the window. False when the window has no Motif
// hints to amend.
bool forbidResizing(xcb_connection_t *connection, uint32_t window);

} // namespace platform
