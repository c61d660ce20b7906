#include "view/BrewdeckView.h"

#include "framework/CommandUi.h"
#include "framework/FrameWindow.h"
#include "framework/ListBox.h"
#include "model/BrewdeckDoc.h"
#include "model/JavaCompiler.h"
#include "platform/FolderWatch.h"
#include "res/FormResources.h"
#include "res/resource.h"

#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>

CBrewdeckView::CBrewdeckView() : fw::FormView(res::dialogTemplate(IDD_WORKSPACE_FORM))
{
    setObjectName(QStringLiteral("IDD_WORKSPACE_FORM"));
    setAcceptDrops(true);
    bindCommands();
    bindLists();
}

CBrewdeckView::~CBrewdeckView() = default;

CBrewdeckDoc *CBrewdeckView::GetDocument() const
{
    return static_cast<CBrewdeckDoc *>(document());
}

const CWebApp *CBrewdeckView::webApp() const
{
    const CBrewdeckDoc *doc = GetDocument();
    return doc ? doc->webApp() : nullptr;
}

void CBrewdeckView::bindCommands()
{
    onCommand(IDC_ADD_JSP, [this] { OnAddJsp(); });
    onCommand(IDC_ADD_CLASS, [this] { OnAddClass(); });
    onCommand(IDC_ADD_JAR, [this] { OnAddJar(); });
    onCommand(ID_WEB_START, [this] { OnWebStart(); });
    onCommand(ID_WEB_STOP, [this] { OnWebStop(); });
    onUpdateCommand(ID_WEB_START, [this](fw::CommandUi &ui) { OnUpdateWebStart(ui); });
    onUpdateCommand(ID_WEB_STOP, [this](fw::CommandUi &ui) { OnUpdateWebStop(ui); });
    onCommand(ID_VIEW_SERVER_OUTPUT, [this] { OnViewServerOutput(); });
    onCommand(ID_WEB_AUTO_SYNC, [this] { OnWebAutoSync(); });
    onUpdateCommand(ID_WEB_AUTO_SYNC, [this](fw::CommandUi &ui) { OnUpdateWebAutoSync(ui); });
    onCommand(ID_WEB_SYNC, [this] { OnWebSync(); });
    onUpdateCommand(ID_WEB_SYNC, [this](fw::CommandUi &ui) { OnUpdateWebSync(ui); });
    onUpdateCommand(ID_VIEW_SERVER_OUTPUT, [this](fw::CommandUi &ui) { OnUpdateViewServerOutput(ui); });
    onCommand(IDC_RUN, [this] { OnRun(); });
    onCommand(IDC_SET_HOME, [this] { OnSetHome(); });
    onCommand(ID_FILE_REMOVE, [this] { OnRemoveFiles(); });
    onUpdateCommand(ID_FILE_REMOVE, [this](fw::CommandUi &ui) { OnUpdateRemoveFiles(ui); });
}

void CBrewdeckView::bindLists()
{
    for (const int id : {IDC_LIST_JSP, IDC_LIST_CLASS, IDC_LIST_JAR}) {
        auto *list = control<fw::ListBox>(id);
        if (!list)
            continue;
        // Delete and the context menu (mouse, Menu key, Shift+F10) remove the
        // selected files; both go through the command, so its update decides.
        connect(list, &fw::ListBox::contextMenuWanted, this, [this, list](const QPoint &at) { showListMenu(list, at); });
        auto *removeKey = new QShortcut(QKeySequence(Qt::Key_Delete), list, nullptr, nullptr, Qt::WidgetShortcut);
        removeKey->setObjectName(QStringLiteral("removeKey"));
        connect(removeKey, &QShortcut::activated, this, [this] {
            if (fw::FrameWindow *frame = parentFrame())
                frame->executeCommand(ID_FILE_REMOVE);
        });
    }
}

void CBrewdeckView::doDataExchange(fw::DataExchange &dx)
{
    fw::ddxText(dx, control<QLineEdit>(IDC_APP_NAME), m_strAppName);
    fw::ddxText(dx, control<QLineEdit>(IDC_HOME_PAGE), m_strHomePage);
    // The list members are bound to their controls the first time.
    if (!m_listJsp)
        m_listJsp = control<QListWidget>(IDC_LIST_JSP);
    if (!m_listClass)
        m_listClass = control<QListWidget>(IDC_LIST_CLASS);
    if (!m_listJar)
        m_listJar = control<QListWidget>(IDC_LIST_JAR);
}

void CBrewdeckView::onInitialUpdate()
{
    fw::FormView::onInitialUpdate();
    // The bars take their room first, so the view's size is what is left.
    if (fw::FrameWindow *frame = parentFrame())
        frame->recalcLayout();
    // Shrink only: a frame smaller than the form keeps its size and the
    // form scrolls.
    resizeParentToFit(true);
    ConnectWebService();
    startFollowing();
    // Whether a server runs is looked at once the frame shows, not before.
    if (fw::FrameWindow *frame = parentFrame(); frame && m_watchedFrame != frame) {
        frame->installEventFilter(this);
        m_watchedFrame = frame;
    }
}
