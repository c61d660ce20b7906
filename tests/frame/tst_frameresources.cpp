/*
 * Checks the main window's resources against fixed tables: the menu bar's popups and items, the
 * frame's shortcuts, the toolbar's buttons and icons, the prompt and tooltip a button shows, the
 * string table and the document template. One ProgramFixture opens a single new document in
 * initTestCase, and every slot then reads that same frame. Most slots only inspect the frame. The
 * one that sends pointer events puts the status bar back to its idle message before it ends. Data
 * functions give each case as a row. Two helpers find widgets, one by menu bar position and one by
 * object name.
 */
#include "app/MainFrame.h"
#include "framework/CommandIds.h"
#include "framework/StatusBar.h"
#include "framework/StringTable.h"
#include "framework/ToolBar.h"
#include "ProgramFixture.h"
#include "res/FrameResources.h"
#include "res/resource.h"
#include "res/StringTableData.h"

#include <QAction>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScopeGuard>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using namespace fw::ids;

// What the main window carries: its menu, keys, toolbar, prompts, tooltips
// and the shell's strings, each checked as a table.
class TestFrameResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void menuItems_data();
    void menuItems();
    void menuHoldsNothingElse();
    void accelerators_data();
    void accelerators();
    void toolBarButtons();
    void iconsAreTheirDrawings_data();
    void iconsAreTheirDrawings();
    void buttonPromptsAndTooltips_data();
    void buttonPromptsAndTooltips();
    void strings_data();
    void strings();
    void documentType();

private:
    QMenu *popup(int index) const;
    QToolButton *button(int id) const;

    // Shared by all slots for the whole run. Nothing resets it between rows, so a slot must not
    // leave the frame changed for the next one.
    testsupport::ProgramFixture m_fixture;
};

void TestFrameResources::initTestCase()
{
    // The window must be exposed before any slot runs. Otherwise the button sizes, tooltips and
    // status messages checked later would not be laid out or shown yet.
    QVERIFY(m_fixture.newDocument());
    QVERIFY(QTest::qWaitForWindowExposed(m_fixture.frame()));
}

QMenu *TestFrameResources::popup(int index) const
{
    // Each menu bar action carries one popup, in menu bar order.
    const QList<QAction *> popups = m_fixture.frame()->menuBar()->actions();
    // An index past the end gives null, so menuItems fails on its QVERIFY instead of reading out
    // of range.
    return index < popups.size() ? popups.at(index)->menu() : nullptr;
}

QToolButton *TestFrameResources::button(int id) const
{
    // Toolbar buttons are named "button_" followed by the decimal command id. The result is null
    // when the frame has no such child.
    return m_fixture.frame()->findChild<QToolButton *>(QStringLiteral("button_%1").arg(id));
}

void TestFrameResources::menuItems_data()
{
    QTest::addColumn<int>("popupIndex");
    QTest::addColumn<QString>("popupText");
    QTest::addColumn<int>("itemIndex");
    QTest::addColumn<QString>("itemText");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("prompt");

    // Separator rows carry id 0 and null strings. menuItems stops after its separator checks, so
    // these strings are never compared.
    QTest::newRow("file: separator first") << 0 << "文件(&F)" << 0 << QString() << 0 << QString();
    QTest::newRow("file: exit") << 0 << "文件(&F)" << 1 << "退出(&X)" << ID_APP_EXIT << "退出应用程序；提示保存文档";
    QTest::newRow("view: toolbar") << 1 << "视图(&V)" << 0 << "工具栏(&T)" << ID_VIEW_TOOLBAR << "显示或隐藏工具栏";
    QTest::newRow("view: status bar") << 1 << "视图(&V)" << 1 << "状态栏(&S)" << ID_VIEW_STATUS_BAR
                                      << "显示或隐藏状态栏";
    QTest::newRow("view: server output") << 1 << "视图(&V)" << 2 << "服务器输出(&O)" << ID_VIEW_SERVER_OUTPUT
                                         << "显示服务器的输出：启动和停止的消息、错误和程序打印的内容";
    // The items have a blank before "WEB"; the prompts have none.
    QTest::newRow("web: start") << 2 << "WEB服务(&W)" << 0 << "启动 WEB服务" << ID_WEB_START << "启动WEB服务";
    QTest::newRow("web: stop") << 2 << "WEB服务(&W)" << 1 << "停止 WEB服务" << ID_WEB_STOP << "停止WEB服务";
    QTest::newRow("web: separator") << 2 << "WEB服务(&W)" << 2 << QString() << 0 << QString();
    QTest::newRow("web: auto sync") << 2 << "WEB服务(&W)" << 3 << "自动同步" << ID_WEB_AUTO_SYNC
                                    << "文件保存后自动放入应用（Java 源文件自动编译）";
    QTest::newRow("web: sync") << 2 << "WEB服务(&W)" << 4 << "同步" << ID_WEB_SYNC
                               << "把修改过的文件和文件夹中的新文件放入应用";
    QTest::newRow("help: about") << 3 << "帮助(&H)" << 0 << "关于 Brewdeck(&A)..." << ID_APP_ABOUT
                                 << "显示程序信息、版本号和版权";
}

void TestFrameResources::menuItems()
{
    QFETCH(int, popupIndex);
    QFETCH(QString, popupText);
    QFETCH(int, itemIndex);
    QFETCH(QString, itemText);
    QFETCH(int, id);
    QFETCH(QString, prompt);

    QMenu *menu = popup(popupIndex);
    QVERIFY(menu);
    QCOMPARE(menu->title(), popupText);
    // Checked before at() so a missing item fails the row instead of asserting.
    QVERIFY(itemIndex < menu->actions().size());
    QAction *item = menu->actions().at(itemIndex);
    // Separator rows only prove the item is a separator.
    if (id == ID_SEPARATOR) {
        QVERIFY(item->isSeparator());
        // Shown, although it is the first item.
        QVERIFY(!menu->separatorsCollapsible());
        return;
    }
    QCOMPARE(item->text(), itemText);
    // The command id travels in the action's data. The test reads it back as an int.
    QCOMPARE(item->data().toInt(), id);
    QCOMPARE(item->statusTip(), prompt);
    // One action per command: the menu item is the frame's action.
    QCOMPARE(item, m_fixture.frame()->commandAction(id));
}

void TestFrameResources::menuHoldsNothingElse()
{
    // New, Open and Save have keys only; there are no recent-file items.
    QCOMPARE(m_fixture.frame()->menuBar()->actions().size(), 4);
    // These counts match the rows of menuItems_data per popup (2 + 3 + 5 + 1 = 11). So no item
    // exists that menuItems does not check.
    const int sizes[] = {2, 3, 5, 1};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(popup(i)->actions().size(), sizes[i]);
}

void TestFrameResources::accelerators_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<int>("id");

    QTest::newRow("Ctrl+N") << QKeySequence(Qt::CTRL | Qt::Key_N) << ID_FILE_NEW;
    QTest::newRow("Ctrl+O") << QKeySequence(Qt::CTRL | Qt::Key_O) << ID_FILE_OPEN;
    QTest::newRow("Ctrl+S") << QKeySequence(Qt::CTRL | Qt::Key_S) << ID_FILE_SAVE;
    QTest::newRow("Ctrl+Z") << QKeySequence(Qt::CTRL | Qt::Key_Z) << ID_EDIT_UNDO;
    QTest::newRow("Ctrl+X") << QKeySequence(Qt::CTRL | Qt::Key_X) << ID_EDIT_CUT;
    QTest::newRow("Ctrl+C") << QKeySequence(Qt::CTRL | Qt::Key_C) << ID_EDIT_COPY;
    QTest::newRow("Ctrl+V") << QKeySequence(Qt::CTRL | Qt::Key_V) << ID_EDIT_PASTE;
    QTest::newRow("Alt+Backspace") << QKeySequence(Qt::ALT | Qt::Key_Backspace) << ID_EDIT_UNDO;
    QTest::newRow("Shift+Delete") << QKeySequence(Qt::SHIFT | Qt::Key_Delete) << ID_EDIT_CUT;
    QTest::newRow("Ctrl+Insert") << QKeySequence(Qt::CTRL | Qt::Key_Insert) << ID_EDIT_COPY;
    QTest::newRow("Shift+Insert") << QKeySequence(Qt::SHIFT | Qt::Key_Insert) << ID_EDIT_PASTE;
    QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << ID_WEB_SYNC;
    QTest::newRow("F6") << QKeySequence(Qt::Key_F6) << ID_NEXT_PANE;
    QTest::newRow("Shift+F6") << QKeySequence(Qt::SHIFT | Qt::Key_F6) << ID_PREV_PANE;
}

void TestFrameResources::accelerators()
{
    QFETCH(QKeySequence, key);
    QFETCH(int, id);

    // Exactly one action of the frame answers the key, and it is the
    // command's own.
    QList<QAction *> owners;
    // Counts every shortcut of every frame action, not only the matching ones. This lets the row
    // also catch keys that are not in the table.
    int keys = 0;
    for (QAction *action : m_fixture.frame()->actions()) {
        keys += int(action->shortcuts().size());
        // An action may own several keys. Undo answers both Ctrl+Z and Alt+Backspace, so matching
        // is done by contains, not equality.
        if (action->shortcuts().contains(key))
            owners << action;
    }
    QCOMPARE(owners.size(), 1);
    QCOMPARE(owners.constFirst(), m_fixture.frame()->commandAction(id));
    // A window shortcut fires while focus is anywhere in the frame's window, not only on the
    // widget that holds the action.
    QCOMPARE(owners.constFirst()->shortcutContext(), Qt::WindowShortcut);
    // And no keys beyond the table's.
    QCOMPARE(keys, 14);
}

void TestFrameResources::toolBarButtons()
{
    fw::ToolBar *bar = m_fixture.frame()->m_wndToolBar;
    QVERIFY(bar);
    // Order matters, and the separator counts as an entry between Stop and About.
    QCOMPARE(bar->buttonIds(), (QList<int>{ID_WEB_START, ID_WEB_STOP, ID_SEPARATOR, ID_APP_ABOUT}));
    QCOMPARE(m_fixture.frame()->toolBarArea(bar), Qt::TopToolBarArea);
    QVERIFY(!bar->isMovable());
    QVERIFY(!bar->isFloatable());
    // The gripper stays visible although the bar can neither move nor float.
    QVERIFY(bar->findChild<QWidget *>(QStringLiteral("toolBarGripper"))->isVisible());
    for (int id : {ID_WEB_START, ID_WEB_STOP, ID_APP_ABOUT}) {
        QToolButton *b = button(id);
        QVERIFY2(b, qPrintable(QString::number(id)));
        QCOMPARE(b->size(), QSize(23, 23));
        QCOMPARE(b->defaultAction(), m_fixture.frame()->commandAction(id));
        // Each button gets its icon from its default action. The 16 px pixmap must exist too,
        // because that is the size the bar draws.
        QVERIFY(!b->icon().isNull());
        QVERIFY(!b->icon().pixmap(16, 16).isNull());
    }
}

// Every icon the program shows holds, at each size it is drawn for, exactly
// the pixels that Qt's SVG engine draws from the icon's SVG.
void TestFrameResources::iconsAreTheirDrawings_data()
{
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<QString>("svg");
    QTest::addColumn<QList<int>>("sizes");

    // Window icons come at four sizes. The toolbar images below are checked at 16 and 32 only.
    const QList<int> windowSizes{16, 32, 64, 128};
    QTest::newRow("program") << res::loadIcon(IDR_MAINFRAME) << "brewdeck" << windowSizes;
    QTest::newRow("document") << res::loadIcon(IDR_BREWDECK_DOCUMENT_ICON) << "brewdeck-document" << windowSizes;
    QTest::newRow("start") << res::toolBarImage(ID_WEB_START) << "web-start" << QList<int>{16, 32};
    QTest::newRow("stop") << res::toolBarImage(ID_WEB_STOP) << "web-stop" << QList<int>{16, 32};
    QTest::newRow("about") << res::toolBarImage(ID_APP_ABOUT) << "about" << QList<int>{16, 32};
}

void TestFrameResources::iconsAreTheirDrawings()
{
    QFETCH(QIcon, icon);
    QFETCH(QString, svg);
    QFETCH(QList<int>, sizes);

    QList<int> available;
    // Only widths are kept, which assumes square sizes. The list comparison below also checks the
    // order of the sizes, not just the set.
    for (const QSize &size : icon.availableSizes())
        available << size.width();
    QCOMPARE(available, sizes);
    // The SVG path is built from the build-time icon directory plus the row's name. For example,
    // "web-stop" becomes <dir>/web-stop.svg.
    QSvgRenderer renderer(QStringLiteral(BREWDECK_ICON_DIR "/") + svg + QStringLiteral(".svg"));
    QVERIFY(renderer.isValid());
    for (const int size : sizes) {
        QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
        // Starts fully transparent, so pixels the SVG leaves untouched must also be transparent in
        // the icon.
        drawn.fill(0x00000000);
        QPainter painter(&drawn);
        renderer.render(&painter);
        painter.end();
        // Converted to the drawn image's format so the comparison is of pixels, not of storage
        // formats.
        const QImage shown = icon.pixmap(QSize(size, size)).toImage().convertToFormat(drawn.format());
        QCOMPARE(shown.size(), drawn.size());
        // Exact equality: any antialiasing difference at any size fails the row. The message names
        // the SVG and the size.
        QVERIFY2(shown == drawn, qPrintable(QStringLiteral("%1 at %2 px").arg(svg).arg(size)));
    }
}

void TestFrameResources::buttonPromptsAndTooltips_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("tooltip");

    // The expected values match strings_data. The part of a command's string before the newline is
    // its prompt and the part after is its tooltip. Start and stop have no newline, so they expect
    // no tooltip.
    QTest::newRow("start") << ID_WEB_START << "启动WEB服务" << QString();
    QTest::newRow("stop") << ID_WEB_STOP << "停止WEB服务" << QString();
    QTest::newRow("about") << ID_APP_ABOUT << "显示程序信息、版本号和版权" << "关于";
}

void TestFrameResources::buttonPromptsAndTooltips()
{
    QFETCH(int, id);
    QFETCH(QString, prompt);
    QFETCH(QString, tooltip);

    CMainFrame *frame = m_fixture.frame();
    QToolButton *b = button(id);
    QVERIFY(b);
    // Clears a tooltip left by an earlier row, so the visibility checks below start from nothing
    // shown.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QCOMPARE(frame->m_wndStatusBar->message(), QStringLiteral("就绪"));

    // The pointer comes to rest on the button: its prompt in the message
    // pane, and its tooltip, or none at all.
    const QPoint inside = b->rect().center();
    // Sends Leave on every exit from this function, including a failed check. That returns the
    // status bar to idle for the next row.
    const auto leaving = qScopeGuard([b] {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
    });
    // The enter event needs the point in the button's, the frame's and screen coordinates.
    QEnterEvent enter(inside, b->mapTo(frame, inside), b->mapToGlobal(inside));
    QCoreApplication::sendEvent(b, &enter);
    QCOMPARE(frame->m_wndStatusBar->message(), prompt);
    QHelpEvent help(QEvent::ToolTip, inside, b->mapToGlobal(inside));
    QCoreApplication::sendEvent(b, &help);
    if (tooltip.isEmpty()) {
        // Checked at once rather than with QTRY: no tooltip is expected to appear at any later
        // time.
        QVERIFY(!QToolTip::isVisible());
    } else {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tooltip);
    }

    // It leaves: the idle message again.
    QEvent leave(QEvent::Leave);
    // Sent here as well as by the guard, so the idle message can be checked before the function
    // returns.
    QCoreApplication::sendEvent(b, &leave);
    QCOMPARE(frame->m_wndStatusBar->message(), QStringLiteral("就绪"));
}

void TestFrameResources::strings_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");

    // Command strings hold the prompt, then a newline, then a short name. Other entries are single
    // texts such as captions, indicators and dialog titles.
    QTest::newRow("100 OLE start-up") << IDP_OLE_INIT_FAILED << "OLE 初始化失败。请确保 OLE 库是正确的版本。";
    QTest::newRow("32772 start") << ID_WEB_START << "启动WEB服务";
    QTest::newRow("32773 stop") << ID_WEB_STOP << "停止WEB服务";
    QTest::newRow("32774 server output") << ID_VIEW_SERVER_OUTPUT
                                         << "显示服务器的输出：启动和停止的消息、错误和程序打印的内容\n服务器输出";
    QTest::newRow("57344 title") << IDS_APP_TITLE << "Brewdeck";
    QTest::newRow("57345 idle") << IDS_IDLEMESSAGE << "就绪";
    QTest::newRow("57664 about") << ID_APP_ABOUT << "显示程序信息、版本号和版权\n关于";
    QTest::newRow("57665 exit") << ID_APP_EXIT << "退出应用程序；提示保存文档\n退出";
    QTest::newRow("59392 toolbar") << ID_VIEW_TOOLBAR << "显示或隐藏工具栏\n切换工具栏";
    QTest::newRow("59393 status bar") << ID_VIEW_STATUS_BAR << "显示或隐藏状态栏\n切换状态栏";
    QTest::newRow("59137 caps") << ID_INDICATOR_CAPS << "CAP";
    QTest::newRow("59138 num") << ID_INDICATOR_NUM << "NUM";
    QTest::newRow("59139 scroll") << ID_INDICATOR_SCRL << "SCRL";
    QTest::newRow("open title") << IDS_OPENFILE << "打开";
    QTest::newRow("save as title") << IDS_SAVEFILE << "另存为";
    QTest::newRow("all files") << IDS_ALLFILTER << "所有文件(*.*)";
}

void TestFrameResources::strings()
{
    QFETCH(int, id);
    QFETCH(QString, text);

    // Each row loads its id directly from the string table, without going through any widget.
    QCOMPARE(fw::StringTable::load(id), text);
}

// The seven fields of the template of resource 128, as the caption, the Open
// and Save As dialogs and the registration use them.
void TestFrameResources::documentType()
{
    const fw::DocumentType type = res::documentType();
    // The caption uses this title. docName is empty, and fileNewName repeats the program name.
    QCOMPARE(type.windowTitle, QStringLiteral("Brewdeck"));
    QCOMPARE(type.docName, QString());
    QCOMPARE(type.fileNewName, QStringLiteral("Brewdeck"));
    QCOMPARE(type.filterName, QStringLiteral("Brewdeck Files (*.bdk)"));
    QCOMPARE(type.filterExt, QStringLiteral(".bdk"));
    QCOMPARE(type.regFileTypeId, QStringLiteral("Brewdeck.Document"));
    QCOMPARE(type.regFileTypeName, QStringLiteral("Brewdeck.Document"));
}

// Creates the application object that the widgets need and runs every slot, with each data row, in
// turn.
QTEST_MAIN(TestFrameResources)
#include "tst_frameresources.moc"
