/*
 * Drives the main window through key presses, mouse moves and synthetic drag-and-drop events, and
 * checks what a user would see. Each test gets a fresh ProgramFixture from init, and cleanup
 * closes leftover windows before destroying it. All tests share one QTemporaryDir for the files
 * they drop or open. The openMenu and drop helpers copy how Qt routes an Alt key to a popup and a
 * drag to the first widget that accepts drops. Tests then read the frame's caption, size, status
 * bar message, document path and the enabled state of its actions.
 */
#include "app/MainFrame.h"
#include "framework/CommandIds.h"
#include "framework/RecentFileList.h"
#include "framework/StatusBar.h"
#include "framework/ToolBar.h"
#include "model/BrewdeckDoc.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "TestSupport.h"
#include "view/BrewdeckView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace fw::ids;

// The main window as a user meets it: its fixed size and the shrinking to
// the form, its caption, the message pane, the bar toggles, dropped files,
// the edit keys in the form and the enabling of the web service commands.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fixedSizeWithoutMaximiseButton();
    void initialUpdateOnlyShrinks_data();
    void initialUpdateOnlyShrinks();
    void menuPromptsInMessagePane_data();
    void menuPromptsInMessagePane();
    void barTogglesThroughMenu_data();
    void barTogglesThroughMenu();
    void droppedFilesOpenInTurn();
    void documentsDroppedAnywhereOpen();
    void otherFilesOnTheBarsOpenAsDocuments();
    void dropWithoutFilesIsRefused();
    void editKeysInReadOnlyEdit_data();
    void editKeysInReadOnlyEdit();
    void webServiceEnablingFollowsRunningFlag();

private:
    CMainFrame *frame() const { return m_fixture->frame(); }
    CBrewdeckView *view() const { return m_fixture->view(); }
    QMenu *popup(int index) const { return frame()->menuBar()->actions().at(index)->menu(); }
    // Opens a menu of the menu bar as the user does, by its Alt key.
    QMenu *openMenu(Qt::Key mnemonic, int index);
    // Drops the files where Qt would deliver a drop over the widget; the
    // widget that took it, or null.
    QWidget *drop(QWidget *target, const QList<QUrl> &urls);

    // Held by pointer so init and cleanup can build and destroy a whole program around each test.
    // One test also rebuilds it itself.
    std::unique_ptr<testsupport::ProgramFixture> m_fixture;
    // Lives as long as the test object. Tests use distinct file names so their files do not clash.
    QTemporaryDir m_files;
};

void TestMainWindow::init()
{
    // A new fixture per test, so sizes, bar visibility and the open document never carry over from
    // an earlier test.
    m_fixture = std::make_unique<testsupport::ProgramFixture>();
    QVERIFY(m_fixture->newDocument());
    QVERIFY(m_fixture->activateFrame());
}

void TestMainWindow::cleanup()
{
    // Closes windows a failed test may leave open, such as a popup menu, before the fixture is
    // destroyed.
    m_fixture->closeLeftoverWindows();
    m_fixture.reset();
}

QMenu *TestMainWindow::openMenu(Qt::Key mnemonic, int index)
{
    // Alt plus the mnemonic letter opens the popup at index. The caller has to pass a matching
    // pair, for example Key_W with 2.
    QTest::keyClick(frame(), mnemonic, Qt::AltModifier);
    QMenu *menu = popup(index);
    // Null when the popup never appears, so callers fail on QVERIFY instead of using a hidden
    // menu.
    if (!QTest::qWaitForWindowExposed(menu))
        return nullptr;
    return menu;
}

void TestMainWindow::fixedSizeWithoutMaximiseButton()
{
    const Qt::WindowFlags flags = frame()->windowFlags();
    // Without the maximise hint and with minimum equal to maximum, the user has no way to resize
    // the window.
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    // Fixed: the window manager is told the same minimum and maximum.
    QCOMPARE(frame()->minimumSize(), frame()->size());
    QCOMPARE(frame()->maximumSize(), frame()->size());
    // A size grip would invite resizing a window that cannot change size.
    QVERIFY(!frame()->m_wndStatusBar->isSizeGripEnabled());
    QCOMPARE(frame()->windowTitle(), QStringLiteral("Brewdeck - Brewdeck"));
    // Started from a larger default, the first initial update made the view
    // exactly the form's size.
    QCOMPARE(view()->size(), view()->formSize());
}

void TestMainWindow::initialUpdateOnlyShrinks_data()
{
    QTest::addColumn<QSize>("change");

    QTest::newRow("larger both ways") << QSize(120, 90);
    QTest::newRow("wider only") << QSize(120, 0);
    QTest::newRow("taller only") << QSize(0, 90);
    QTest::newRow("narrower and taller") << QSize(-60, 90);
    QTest::newRow("smaller both ways") << QSize(-60, -45);
}

void TestMainWindow::initialUpdateOnlyShrinks()
{
    QFETCH(QSize, change);

    const QSize fitted = frame()->size();
    frame()->resizeFrame(fitted + change);
    QCOMPARE(frame()->size(), fitted + change);

    // Ctrl+N runs the view's initial update again.
    QTest::keyClick(frame(), Qt::Key_N, Qt::ControlModifier);

    // Grown dimensions go back to the fitted size, and shrunk or unchanged ones stay. For example,
    // a change of (-60, 90) gives (fitted width - 60, fitted height).
    const QSize expected(change.width() > 0 ? fitted.width() : fitted.width() + change.width(),
                         change.height() > 0 ? fitted.height() : fitted.height() + change.height());
    QCOMPARE(frame()->size(), expected);
    // The limits follow the new size, so the window stays fixed at whatever the update chose.
    QCOMPARE(frame()->minimumSize(), expected);
    QCOMPARE(frame()->maximumSize(), expected);
    // In a grown dimension the view fits the form exactly again.
    if (change.width() > 0)
        QCOMPARE(view()->width(), view()->formSize().width());
    if (change.height() > 0)
        QCOMPARE(view()->height(), view()->formSize().height());
}

void TestMainWindow::menuPromptsInMessagePane_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("popupIndex");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("prompt");

    // Each row pairs a mnemonic key with the popup index it opens.
    QTest::newRow("exit") << int(Qt::Key_F) << 0 << ID_APP_EXIT << "退出应用程序；提示保存文档";
    QTest::newRow("toolbar") << int(Qt::Key_V) << 1 << ID_VIEW_TOOLBAR << "显示或隐藏工具栏";
    QTest::newRow("status bar") << int(Qt::Key_V) << 1 << ID_VIEW_STATUS_BAR << "显示或隐藏状态栏";
    QTest::newRow("start") << int(Qt::Key_W) << 2 << ID_WEB_START << "启动WEB服务";
    // Disabled after start-up, and still explained.
    QTest::newRow("stop") << int(Qt::Key_W) << 2 << ID_WEB_STOP << "停止WEB服务";
    QTest::newRow("about") << int(Qt::Key_H) << 3 << ID_APP_ABOUT << "显示程序信息、版本号和版权";
}

void TestMainWindow::menuPromptsInMessagePane()
{
    QFETCH(int, key);
    QFETCH(int, popupIndex);
    QFETCH(int, id);
    QFETCH(QString, prompt);

    fw::StatusBar *bar = frame()->m_wndStatusBar;
    QCOMPARE(bar->message(), QStringLiteral("就绪"));
    QMenu *menu = openMenu(Qt::Key(key), popupIndex);
    QVERIFY(menu);
    // The pointer rests on the item.
    QTest::mouseMove(menu, menu->actionGeometry(frame()->commandAction(id)).center());
    // QTRY is used because the prompt reaches the status bar through events after the move.
    QTRY_COMPARE(bar->message(), prompt);

    // The first Escape closes the popup. The second leaves the menu bar's keyboard mode, so the
    // next test starts with no menu active.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTest::keyClick(frame()->menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // Closing the menu must restore the idle message, not leave the last prompt behind.
    QCOMPARE(bar->message(), QStringLiteral("就绪"));
}

void TestMainWindow::barTogglesThroughMenu_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("itemKey");

    QTest::newRow("toolbar") << ID_VIEW_TOOLBAR << int(Qt::Key_T);
    QTest::newRow("status bar") << ID_VIEW_STATUS_BAR << int(Qt::Key_S);
}

void TestMainWindow::barTogglesThroughMenu()
{
    QFETCH(int, id);
    QFETCH(int, itemKey);

    QWidget *bar = id == ID_VIEW_TOOLBAR ? static_cast<QWidget *>(frame()->m_wndToolBar)
                                         : static_cast<QWidget *>(frame()->m_wndStatusBar);
    QAction *item = frame()->commandAction(id);
    const QSize frameSize = frame()->size();
    const QSize viewSize = view()->size();

    // Both bars start shown. The first pass hides the bar and the second shows it again.
    for (const bool shown : {false, true}) {
        QMenu *menu = openMenu(Qt::Key_V, 1);
        QVERIFY(menu);
        QVERIFY(item->isCheckable());
        // The checkmark still shows the state from before this click.
        QCOMPARE(item->isChecked(), !shown);
        QTest::keyClick(menu, Qt::Key(itemKey));
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(bar->isVisible(), shown);
        // The frame keeps its size; the view takes the bar's room.
        QCOMPARE(frame()->size(), frameSize);
        // With the bar hidden the view is taller than at the start. Once the bar is back, it is no
        // taller.
        QTRY_COMPARE(view()->height() > viewSize.height(), !shown);
    }
    QMenu *menu = openMenu(Qt::Key_V, 1);
    QVERIFY(menu);
    // After the two toggles the item is checked again, matching the visible bar.
    QVERIFY(item->isChecked());
    QTest::keyClick(menu, Qt::Key_Escape);
}

QWidget *TestMainWindow::drop(QWidget *target, const QList<QUrl> &urls)
{
    // Qt gives a drag to the first widget under the pointer that accepts
    // drops, walking up from the widget itself.
    QWidget *receiver = target;
    while (receiver && !receiver->acceptDrops())
        receiver = receiver->parentWidget();
    if (!receiver)
        return nullptr;

    QMimeData data;
    data.setUrls(urls);
    // The target's centre, mapped into the receiver's coordinates. The receiver may be an
    // ancestor, such as the frame.
    const QPointF at = receiver->mapFromGlobal(target->mapToGlobal(target->rect().center()));
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &enter);
    if (!enter.isAccepted())
        return nullptr;
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &move);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &dropped);
    // Only a drop the receiver accepts counts as taken.
    return dropped.isAccepted() ? receiver : nullptr;
}

void TestMainWindow::droppedFilesOpenInTurn()
{
    const QString first = m_files.filePath(QStringLiteral("first lesson.bdk"));
    const QString second = m_files.filePath(QStringLiteral("第二课.bdk"));
    // One file is empty and one holds arbitrary text. Both must still open as documents.
    QVERIFY(testsupport::writeFile(first, {}));
    QVERIFY(testsupport::writeFile(second, "anything at all"));

    // The drop targets a list on the form. Its nearest ancestor that accepts drops receives it.
    QVERIFY(drop(view()->form()->findChild<QWidget *>(QStringLiteral("IDC_LIST_JSP")),
                 {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));

    // Both were opened, one after the other; the last one stays.
    QTRY_COMPARE(frame()->windowTitle(), QStringLiteral("第二课.bdk - Brewdeck"));
    QCOMPARE(m_fixture->document()->pathName(), second);
    // The recent file list puts the most recent file first, so the second file opened leads.
    QCOMPARE(m_fixture->app().recentFileList()->files(), (QStringList{second, first}));
}

void TestMainWindow::documentsDroppedAnywhereOpen()
{
    // Over every control of the form, which takes the drop itself, and over
    // the bars, which leave it to the frame: a document opens either way.
    QList<QWidget *> targets = view()->form()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Guards against an empty or partly built form turning the loop into a test of nothing.
    QVERIFY(targets.size() >= 18);
    targets << frame()->menuBar() << frame()->findChild<fw::ToolBar *>() << frame()->findChild<fw::StatusBar *>();
    for (QWidget *target : targets) {
        QVERIFY(target);
        // The target's name goes into the file name, so each drop opens a new path and the wait
        // below sees a real change.
        const QString file = m_files.filePath(QStringLiteral("over %1.bdk").arg(target->objectName()));
        QVERIFY(testsupport::writeFile(file, {}));
        QWidget *receiver = drop(target, {QUrl::fromLocalFile(file)});
        QVERIFY2(receiver, qPrintable(target->objectName()));
        // Controls inside the view hand the drop to the view. The menu bar and the other bars hand
        // it to the frame.
        QCOMPARE(receiver, view()->isAncestorOf(target) ? static_cast<QWidget *>(view()) : frame());
        QTRY_COMPARE(m_fixture->document()->pathName(), file);
    }
}

void TestMainWindow::otherFilesOnTheBarsOpenAsDocuments()
{
    // Only the form adds what is dropped on it; on the bars any file is a
    // document, as it always was.
    const QString page = m_files.filePath(QStringLiteral("page.jsp"));
    QVERIFY(testsupport::writeFile(page, "<p>page</p>"));
    QVERIFY(drop(frame()->findChild<fw::ToolBar *>(), {QUrl::fromLocalFile(page)}) == frame());
    QTRY_COMPARE(m_fixture->document()->pathName(), page);
    // Dropped on a bar, the page opens as a document and is not copied into the application's
    // folder.
    QVERIFY(!QFileInfo::exists(m_fixture->appDir() + QStringLiteral("/page.jsp")));
}

void TestMainWindow::dropWithoutFilesIsRefused()
{
    // A URL that is not a local file must be refused at the drag enter.
    QVERIFY(!drop(view(), {QUrl(QStringLiteral("http://127.0.0.1:8080/brewdeck/index.jsp"))}));
    QMimeData text;
    text.setText(QStringLiteral("/etc/hostname"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame(), &enter);
    QVERIFY(!enter.isAccepted());
    // Gives any queued open the chance to run before the caption shows that nothing opened.
    QTest::qWait(50);
    QCOMPARE(frame()->windowTitle(), QStringLiteral("Brewdeck - Brewdeck"));
}

void TestMainWindow::editKeysInReadOnlyEdit_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("copies");

    QTest::newRow("Ctrl+C copies") << QKeySequence(Qt::CTRL | Qt::Key_C) << true;
    QTest::newRow("Ctrl+Insert copies") << QKeySequence(Qt::CTRL | Qt::Key_Insert) << true;
    QTest::newRow("Ctrl+X changes nothing") << QKeySequence(Qt::CTRL | Qt::Key_X) << false;
    QTest::newRow("Shift+Delete changes nothing") << QKeySequence(Qt::SHIFT | Qt::Key_Delete) << false;
    QTest::newRow("Ctrl+V changes nothing") << QKeySequence(Qt::CTRL | Qt::Key_V) << false;
    QTest::newRow("Shift+Insert changes nothing") << QKeySequence(Qt::SHIFT | Qt::Key_Insert) << false;
    QTest::newRow("Ctrl+Z changes nothing") << QKeySequence(Qt::CTRL | Qt::Key_Z) << false;
}

void TestMainWindow::editKeysInReadOnlyEdit()
{
    QFETCH(QKeySequence, key);
    QFETCH(bool, copies);

    auto *edit = view()->form()->findChild<QLineEdit *>(QStringLiteral("IDC_APP_NAME"));
    QVERIFY(edit);
    // The edit holds the application's name. The test relies on its first four letters.
    QCOMPARE(edit->text(), QStringLiteral("brewdeck"));
    QApplication::clipboard()->setText(QStringLiteral("on the clipboard before"));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // Selects "brew", which is what a copy puts on the clipboard.
    edit->setSelection(0, 4);

    // Each row's sequence has a single combination. Only that first one is pressed.
    const QKeyCombination combination = key[0];
    QTest::keyClick(edit, combination.key(), combination.keyboardModifiers());

    QCOMPARE(edit->text(), QStringLiteral("brewdeck"));
    // Copy keys replace the clipboard. The other keys leave both the clipboard and the text as
    // they were.
    QCOMPARE(QApplication::clipboard()->text(), copies ? QStringLiteral("brew") : QStringLiteral("on the clipboard before"));
}

void TestMainWindow::webServiceEnablingFollowsRunningFlag()
{
    // A program started with a document file names no server, so its Start
    // and Stop run nothing and only turn the flag.
    m_fixture.reset();
    m_fixture = std::make_unique<testsupport::ProgramFixture>();
    const QString file = m_files.filePath(QStringLiteral("start.bdk"));
    QVERIFY(testsupport::writeFile(file, QByteArray()));
    QVERIFY(m_fixture->openDocument(file));
    QVERIFY(m_fixture->activateFrame());
    QAction *start = frame()->commandAction(ID_WEB_START);
    QAction *stop = frame()->commandAction(ID_WEB_STOP);
    for (const bool running : {false, true, false}) {
        // Routes a command only when the state differs from the wanted one. Start enabled means
        // not running. So false, true, false routes nothing, then Start, then Stop.
        if (running != !m_fixture->commandEnabled(ID_WEB_START))
            QVERIFY(frame()->routeCommand(running ? ID_WEB_START : ID_WEB_STOP));
        QMenu *menu = openMenu(Qt::Key_W, 2);
        QVERIFY(menu);
        // Start and Stop are always enabled opposite to each other, following the running flag.
        QCOMPARE(start->isEnabled(), !running);
        QCOMPARE(stop->isEnabled(), running);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTest::keyClick(frame()->menuBar(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
    }
}

// Creates the application and runs each slot with its rows, calling init before each one and
// cleanup after it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
