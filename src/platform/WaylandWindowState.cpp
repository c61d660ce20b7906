#include "platform/WaylandWindowState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <QWindow>

namespace platform {

namespace {

constexpr char kRefusing[] = "brewdeckRefusesMaximising";

// Modal windows are left alone: hiding one, as this does, would end its
// dialog as if it had been cancelled.
bool isFixed(const QWindow *window)
{
    return window->isTopLevel() && window->modality() == Qt::NonModal
        && window->minimumSize() == window->maximumSize();
}

void refuseMaximising(QWindow *window)
{
    if (window->property(kRefusing).toBool())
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

// Takes each window as it shows, when its size is settled.
class FixedWindowWatch : public QObject
{
public:
    explicit FixedWindowWatch(QObject *parent) : QObject(parent) { setObjectName(QLatin1String(kRefusing)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *window = qobject_cast<QWindow *>(watched); window && isFixed(window))
                refuseMaximising(window);
        }
        return false;
    }
};

} // namespace

void refuseMaximisingFixedWindows()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("wayland")
        || qGuiApp->findChild<FixedWindowWatch *>(QLatin1String(kRefusing), Qt::FindDirectChildrenOnly))
        return;
    qGuiApp->installEventFilter(new FixedWindowWatch(qGuiApp));
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && isFixed(window))
            refuseMaximising(window);
    }
}

} // namespace platform
