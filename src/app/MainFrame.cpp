#include "app/MainFrame.h"

#include "framework/CommandIds.h"
#include "framework/StatusBar.h"
#include "framework/StringTable.h"
#include "framework/ToolBar.h"
#include "res/FrameResources.h"
#include "res/resource.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The status bar's panes: the message pane, then the three lock keys.
const QList<int> &indicators()
{
    using namespace fw::ids;
    static const QList<int> panes = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    return panes;
}

// The size a new main window starts with, before the form shrinks it: three
// quarters of the screen, as desktops size a window that names no size.
QSize defaultFrameSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    return available * 3 / 4;
}

} // namespace

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("CMainFrame"));
    // A caption, a system menu, minimise and close; no maximise button. With
    // the fixed size below the window manager offers no resizing border.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(res::loadIcon(IDR_MAINFRAME));
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::nameBarsForScreenReaders()
{
    using fw::StringTable;
    using namespace fw::ids;
    m_wndToolBar->setAccessibleName(StringTable::load(IDS_ACC_TOOLBAR));
    m_wndStatusBar->setAccessibleName(StringTable::load(IDS_ACC_STATUS_BAR));
    m_wndStatusBar->setIndicatorSpeech({
        {
            {ID_INDICATOR_CAPS, StringTable::load(IDS_ACC_CAPS_LOCK)},
            {ID_INDICATOR_NUM, StringTable::load(IDS_ACC_NUM_LOCK)},
            {ID_INDICATOR_SCRL, StringTable::load(IDS_ACC_SCROLL_LOCK)},
        },
        StringTable::load(IDS_ACC_KEY_ON),
        StringTable::load(IDS_ACC_KEY_OFF),
        StringTable::load(IDS_ACC_KEY_UNKNOWN),
    });
}

bool CMainFrame::onCreate()
{
    if (!fw::FrameWindow::onCreate())
        return false;
    if (!loadMenu(res::mainMenu()) || !loadAccelerators(res::mainAccelerators()))
        return false;

    m_wndToolBar = new fw::ToolBar(this);
    if (!m_wndToolBar->loadToolBar(res::mainToolBar(), &res::toolBarImage))
        return false;
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    registerControlBar(fw::ids::ID_VIEW_TOOLBAR, m_wndToolBar);

    m_wndStatusBar = new fw::StatusBar(this);
    setStatusBar(m_wndStatusBar);
    if (!m_wndStatusBar->setIndicators(indicators()))
        return false;
    registerControlBar(fw::ids::ID_VIEW_STATUS_BAR, m_wndStatusBar);
    nameBarsForScreenReaders();

    // Fixed from the start (min = max, which the window manager is told too);
    // only the program itself resizes it, through resizeFrame.
    setFixedSize(defaultFrameSize());
    return true;
}
