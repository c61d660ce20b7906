#pragma once

class QWindow;

namespace platform {

// Keeps a fixed-size top-level window of Qt's Wayland platform from being
// maximised by the program's own request, as the maximise button of Qt's
// title bar makes it. The compositor would answer with its work area's size,
// which a fixed window cannot take: committing any other size ends the
// connection with a protocol error. Safe to call again for the same window.
void refuseMaximising(QWindow *window);

} // namespace platform
