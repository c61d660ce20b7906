/*
 * Supplies the main window's menu, accelerator and toolbar tables as function-local statics, and
 * builds icons from raw pixel resources compiled into the library. A toolbar command id or an icon
 * resource id maps to a name, and shownIcon gathers every size of that name found in the resources
 * into one QIcon. The resources are registered once, before the first icon is looked up.
 */
#include "res/FrameResources.h"

#include "framework/CommandIds.h"
#include "res/resource.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

#include <cstring>
#include <utility>

// Resources compiled into a static library are registered by hand.
static void initIconResources()
{
    // Q_INIT_RESOURCE has to be used outside any namespace, which is why this helper sits at file
    // scope.
    Q_INIT_RESOURCE(brewdeck);
    Q_INIT_RESOURCE(brewdeck_icons);
}

namespace res {

namespace {

void ensureResources()
{
    // The comma expression runs the registration on the first call only; a static's initialisation
    // runs once even when threads call in together.
    static const bool registered = (initIconResources(), true);
    Q_UNUSED(registered);
}

// The icons shown are drawn from the SVGs at build time, one per size asked
// for, as raw premultiplied ARGB pixels (see brewdeck_render_icon); the SVGs
// themselves are installed.
QIcon shownIcon(const QString &name)
{
    ensureResources();
    QIcon icon;
    for (const int size : {16, 32, 64, 128}) {
        // For "web-start" at 16 this reads ":/icons/web-start-16.argb".
        const QByteArray data = QResource(QStringLiteral(":/icons/%1-%2.argb").arg(name).arg(size)).uncompressedData();
        // A missing resource gives empty data and is skipped, as is one of the wrong length: 16
        // pixels need 16 × 16 × 4 = 1024 bytes. With no size found the icon stays null.
        if (data.size() != qsizetype(size) * size * 4)
            continue;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // One copy fills the whole image because a 32-bit row of size × 4 bytes needs no padding,
        // so the image's bytes are exactly the resource's.
        std::memcpy(image.bits(), data.constData(), size_t(data.size()));
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

} // namespace

const fw::MenuResource &mainMenu()
{
    using namespace fw::ids;
    // Each menu is a title and its items; ID_SEPARATOR entries carry no text.
    static const fw::MenuResource menu = {
        {"文件(&F)", {{ID_SEPARATOR, nullptr}, {ID_APP_EXIT, "退出(&X)"}}},
        {"视图(&V)",
         {{ID_VIEW_TOOLBAR, "工具栏(&T)"}, {ID_VIEW_STATUS_BAR, "状态栏(&S)"}, {ID_VIEW_SERVER_OUTPUT, "服务器输出(&O)"}}},
        // The items have a blank before "WEB"; their prompts have none.
        {"WEB服务(&W)",
         {{ID_WEB_START, "启动 WEB服务"},
          {ID_WEB_STOP, "停止 WEB服务"},
          {fw::ids::ID_SEPARATOR, nullptr},
          {ID_WEB_AUTO_SYNC, "自动同步"},
          {ID_WEB_SYNC, "同步"}}},
        {"帮助(&H)", {{ID_APP_ABOUT, "关于 Brewdeck(&A)..."}}},
    };
    return menu;
}

const fw::AcceleratorResource &mainAccelerators()
{
    using namespace fw::ids;
    // Undo, cut, copy and paste each have two keys. Single keys are wrapped in QKeyCombination,
    // since a bare Qt::Key is not one.
    static const fw::AcceleratorResource keys = {
        {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
        {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
        {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
        {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
        {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
        {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
        {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
        {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
        {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
        {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
        {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
        {QKeyCombination(Qt::Key_F5), ID_WEB_SYNC},
        {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
        {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
    };
    return keys;
}

const fw::ToolBarResource &mainToolBar()
{
    using namespace fw::ids;
    // Each button here other than the separator has a case in toolBarImage below.
    static const fw::ToolBarResource toolBar = {
        QSize(16, 16),
        {ID_WEB_START, ID_WEB_STOP, ID_SEPARATOR, ID_APP_ABOUT},
    };
    return toolBar;
}

QIcon toolBarImage(int commandId)
{
    // An id without a case gets a null QIcon, as do names whose sizes are all missing.
    switch (commandId) {
    case ID_WEB_START:
        return shownIcon(QStringLiteral("web-start"));
    case ID_WEB_STOP:
        return shownIcon(QStringLiteral("web-stop"));
    case fw::ids::ID_APP_ABOUT:
        return shownIcon(QStringLiteral("about"));
    default:
        return {};
    }
}

QIcon loadIcon(int resourceId)
{
    switch (resourceId) {
    case IDR_MAINFRAME:
        return shownIcon(QStringLiteral("brewdeck"));
    case IDR_BREWDECK_DOCUMENT_ICON:
        return shownIcon(QStringLiteral("brewdeck-document"));
    default:
        return {};
    }
}

} // namespace res
