#include "WaylandWindowState.h"

#include <QVariant>
#include <QWindow>

namespace platform {

namespace {

constexpr char kRefusing[] = "brewdeckRefusesMaximising";

} // namespace

void refuseMaximising(QWindow *window)
{
    if (!window || window->property(kRefusing).toBool())
        return;
    window->setProperty(kRefusing, true);
    // Qt 6.4's Wayland title bar draws and obeys its maximise button whatever
    // the window's flags. The request is on its way when the state changes
    // here, and no later request withdraws it before the compositor's answer
    // is taken; a new toplevel leaves that answer with the old one.
    QObject::connect(window, &QWindow::windowStateChanged, window, [window](Qt::WindowState state) {
        if (state != Qt::WindowMaximized && state != Qt::WindowFullScreen)
            return;
        window->setWindowStates(Qt::WindowNoState);
        window->setVisible(false);
        window->setVisible(true);
    });
}

} // namespace platform
