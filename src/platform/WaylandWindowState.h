#pragma once

namespace platform {

// Keeps every fixed-size top-level window of Qt's Wayland platform that is
// not modal (the main window) from being maximised by the program's own
// request, as the maximise button of Qt's title bar makes it.
// The compositor would answer with its work area's size, which a fixed
// window cannot take: committing any other size ends the connection with a
// protocol error. Does nothing on other platforms; safe to call again.
void refuseMaximisingFixedWindows();

} // namespace platform
