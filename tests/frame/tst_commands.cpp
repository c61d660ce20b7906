/*
 * Drives the application's file, new and about commands through real key presses, menu keys, a
 * toolbar button and a drag-and-drop, then checks captions, the recent-file list and what each
 * modal dialog showed. Each test queues its answers on the fixture's dialog driver through
 * answer(), which records a Seen entry for every dialog it answers before running the test's own
 * answer, so the checks afterwards read m_seen in the order the dialogs opened. init builds a
 * fresh fixture with a new document and an active frame for every test function. cleanup fails the
 * test if the driver met a dialog nobody expected, then closes what is left over and drops the
 * fixture.
 */
#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "framework/CommandIds.h"
#include "framework/DialogUnits.h"
#include "framework/RecentFileList.h"
#include "model/BrewdeckDoc.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "TestSupport.h"
#include "view/BrewdeckView.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QListView>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a modal dialog looked like when the test answered it.
struct Seen
{
    // The dialog's metaObject class name, such as QFileDialog, QMessageBox or CAboutDlg.
    QString className;
    QString title;
    // Filled only for a QMessageBox; stays empty for every other dialog.
    QString text;
    QStringList filters; // as the dialog's type list shows them
    // The name part of the first selected file when a file dialog opened, that is, the name it
    // proposes; empty for other dialogs.
    QString proposed;
};

} // namespace

// The application's commands driven through their keys, the menu and the
// toolbar, with the modal dialogs answered by the test.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Each _data function fills the rows that its namesake then runs once per row.
    void openAsksForFile_data();
    void openAsksForFile();
    void saveAsksForNameOnce();
    void saveFailureIsReported();
    void openFailureIsReported_data();
    void openFailureIsReported();
    void newOffersToSaveModified_data();
    void newOffersToSaveModified();
    void aboutBoxLayout();
    void aboutBoxCloses_data();
    void aboutBoxCloses();

private:
    CMainFrame *frame() const { return m_fixture->frame(); }
    // A key pressed in the main window, once it is the active window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers);
    // Answers the next modal dialog with `answer` after noting what it showed.
    void answer(std::function<void(QDialog *)> answer);

    // Recreated in init and reset in cleanup, so each test function starts from a fresh fixture.
    std::unique_ptr<testsupport::ProgramFixture> m_fixture;
    // One temporary folder for the whole test object: files that earlier tests and rows wrote stay
    // in it until the object is destroyed.
    QTemporaryDir m_files;
    // Filled by answer() in the order the dialogs opened; cleared in init.
    QList<Seen> m_seen;
};

void TestCommands::init()
{
    m_seen.clear();
    m_fixture = std::make_unique<testsupport::ProgramFixture>();
    // Both must hold before a test presses keys, because press() waits for the frame to be the
    // active window.
    QVERIFY(m_fixture->newDocument());
    QVERIFY(m_fixture->activateFrame());
}

void TestCommands::cleanup()
{
    const QStringList unexpected = m_fixture->dialogs().unexpected();
    // A dialog that arrived with no queued answer was rejected by the driver and named here;
    // joining the names puts them all in the failure message.
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(", "))));
    m_fixture->closeLeftoverWindows();
    m_fixture.reset();
}

void TestCommands::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The frame takes the keyboard back from every dialog that has ended,
    // as the keys a user presses next are meant for it.
    QTRY_COMPARE(QApplication::activeWindow(), frame());
    // Sent to the frame only after the wait above, so the key cannot land in a dialog that is
    // still closing.
    QTest::keyClick(frame(), key, modifiers);
}

void TestCommands::answer(std::function<void(QDialog *)> then)
{
    // Wrapping then, rather than passing it to the driver directly, gives every answered dialog
    // one Seen entry before its answer runs. An answer queued from inside then goes to the next
    // dialog that opens.
    m_fixture->dialogs().expect([this, then = std::move(then)](QDialog *modal) {
        Seen seen;
        seen.className = QString::fromLatin1(modal->metaObject()->className());
        seen.title = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            seen.text = box->text();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            // The type list is found by its object name inside Qt's widget-based file dialog; when
            // it is absent, filters stays empty and the filter checks fail.
            if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < types->count(); ++i)
                    seen.filters << types->itemText(i);
            }
            // Read before then runs, so this is the name the dialog proposed and not the file the
            // test chooses; for example, Save As on the untitled document proposes Brewdeck.bdk.
            seen.proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        }
        m_seen << seen;
        then(modal);
    });
}

void TestCommands::openAsksForFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("choose");

    QTest::newRow("chosen") << QStringLiteral("lesson one.bdk") << true;
    // A name outside the .bdk type, with non-Latin characters, is reached through the second type
    // in the list.
    QTest::newRow("any extension") << QStringLiteral("笔记.txt") << true;
    // "*.*" is every file, also one whose name has no dot.
    QTest::newRow("no extension") << QStringLiteral("notes") << true;
    // The same file as the first row; closing the dialog must leave the untitled caption and an
    // empty recent-file list.
    QTest::newRow("cancelled") << QStringLiteral("lesson one.bdk") << false;
}

void TestCommands::openAsksForFile()
{
    QFETCH(QString, fileName);
    QFETCH(bool, choose);

    // The file must exist, so that chooseFile can select it in the dialog's list.
    const QString path = m_files.filePath(fileName);
    QVERIFY(testsupport::writeFile(path, "whatever it holds"));
    answer([path, choose](QDialog *modal) {
        if (choose)
            testsupport::chooseFile(path)(modal);
        else
            modal->close();
    });
    // The driver answers the dialog from its Show event, so exec() has ended when the key press
    // returns and m_seen is checked without waiting.
    press(Qt::Key_O, Qt::ControlModifier);

    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen.at(0).className, QStringLiteral("QFileDialog"));
    QCOMPARE(m_seen.at(0).title, QStringLiteral("打开"));
    QCOMPARE(m_seen.at(0).filters, (QStringList{"Brewdeck Files (*.bdk)", "所有文件(*.*)"}));
    if (choose) {
        // The caption takes the file's name, and the full path heads the recent-file list.
        QCOMPARE(frame()->windowTitle(), fileName + QStringLiteral(" - Brewdeck"));
        QCOMPARE(m_fixture->app().recentFileList()->files().value(0), path);
    } else {
        // Cancelling leaves the untitled caption that init produced, so nothing was opened.
        QCOMPARE(frame()->windowTitle(), QStringLiteral("Brewdeck - Brewdeck"));
        QVERIFY(m_fixture->app().recentFileList()->files().isEmpty());
    }
}

void TestCommands::saveAsksForNameOnce()
{
    // Nothing is written first: chooseFile types the name of a file that does not exist yet.
    const QString path = m_files.filePath(QStringLiteral("saved lesson.bdk"));
    answer([path](QDialog *modal) { testsupport::chooseFile(path)(modal); });
    press(Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen.at(0).title, QStringLiteral("另存为"));
    QCOMPARE(m_seen.at(0).filters, (QStringList{"Brewdeck Files (*.bdk)", "所有文件(*.*)"}));
    QCOMPARE(m_seen.at(0).proposed, QStringLiteral("Brewdeck.bdk"));
    QVERIFY(QFileInfo::exists(path));
    // A fresh document is saved as an empty file.
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(frame()->windowTitle(), QStringLiteral("saved lesson.bdk - Brewdeck"));
    QCOMPARE(m_fixture->app().recentFileList()->files().value(0), path);

    // Now that it has a name, Ctrl+S writes it again without asking.
    QVERIFY(QFile::remove(path));
    // Removing the file first makes the second save visible, because it has to create the file
    // again.
    press(Qt::Key_S, Qt::ControlModifier);
    // No answer is queued for this save. A dialog opened here would be rejected by the driver and
    // fail the test in cleanup, so the count stays at one either way; the wait gives such a dialog
    // time to show.
    QTest::qWait(100);
    QCOMPARE(m_seen.size(), 1);
    QVERIFY(QFileInfo::exists(path));
}

void TestCommands::saveFailureIsReported()
{
    // Nobody can create files in /proc, not even root.
    const QString path = QStringLiteral("/proc/brewdeck-cannot-be-here.bdk");
    // The error box opens only after the file dialog has ended, so its answer is queued from
    // inside the file dialog's answer and is the next one waiting when the box shows.
    answer([this, path](QDialog *modal) {
        answer([](QDialog *message) { message->close(); });
        testsupport::chooseFile(path)(modal);
    });
    press(Qt::Key_S, Qt::ControlModifier);

    // Polls until both dialogs have been recorded.
    QTRY_COMPARE(m_seen.size(), 2);
    QCOMPARE(m_seen.at(1).className, QStringLiteral("QMessageBox"));
    QCOMPARE(m_seen.at(1).title, QStringLiteral("Brewdeck"));
    // Only the first line of the message is fixed; whatever follows the newline is not checked.
    QVERIFY2(m_seen.at(1).text.startsWith(QStringLiteral("无法保存文档“%1”。\n").arg(path)),
             qPrintable(m_seen.at(1).text));
    QVERIFY(!QFileInfo::exists(path));
    // A failed save leaves the document untitled.
    QCOMPARE(frame()->windowTitle(), QStringLiteral("Brewdeck - Brewdeck"));
}

void TestCommands::openFailureIsReported_data()
{
    QTest::addColumn<bool>("pipe");
    // A folder named like a document; the other row uses a FIFO, which an open for reading would
    // block on until a writer comes.
    QTest::newRow("a folder") << false;
    QTest::newRow("a named pipe nobody writes to") << true;
}

void TestCommands::openFailureIsReported()
{
    QFETCH(bool, pipe);

    // Neither can be read as a document; the pipe must not even be waited on.
    const QString folder = m_files.filePath(pipe ? QStringLiteral("a pipe.bdk") : QStringLiteral("a folder.bdk"));
    // mkfifo returns 0 on success; mode 0600 lets the test's own user read and write it.
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(folder).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkpath(folder));
    // Should opening wait on the pipe, a writer turns up after a while, so
    // that the check fails instead of hanging.
    std::atomic_bool finished = false;
    std::atomic_bool hadToUnblock = false;
    // Polls up to 100 times at 100 ms, about ten seconds, and stops early once finished is set.
    // Only in the pipe row, when still not finished, it opens the FIFO for writing, which releases
    // a reader blocked in open, and records that it had to.
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (finished || !pipe)
            return;
        hadToUnblock = true;
        // With O_NONBLOCK this open fails on a FIFO that has no reader, so the descriptor is
        // closed only when the open succeeded.
        const int writer = ::open(QFile::encodeName(folder).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    });
    // Stops and joins the thread on every way out, including a failed check returning early, since
    // destroying a joinable std::thread calls std::terminate.
    const auto stopWatchdog = qScopeGuard([&] {
        finished = true;
        watchdog.join();
    });
    // The answer for the error box that the failed open shows.
    answer([](QDialog *message) { message->close(); });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    // The frame must accept the drag enter; the test checks that and then sends the drop itself.
    QDragEnterEvent enter(QPoint(20, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event synchronously, so the frame has handled it when the call
    // returns.
    QCoreApplication::sendEvent(frame(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(20, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame(), &dropped);

    QTRY_COMPARE(m_seen.size(), 1);
    // If the watchdog had to open the pipe, the document open was blocked on it.
    QVERIFY2(!hadToUnblock, "opening waited for a writer on the pipe");
    QCOMPARE(m_seen.at(0).className, QStringLiteral("QMessageBox"));
    QCOMPARE(m_seen.at(0).text, QStringLiteral("无法打开文档“%1”。\n它不是一个普通文件。").arg(folder));
    // The document stays as it was.
    QCOMPARE(frame()->windowTitle(), QStringLiteral("Brewdeck - Brewdeck"));
    // The untitled document still holds its record.
    QVERIFY(m_fixture->document()->webApp());
}

void TestCommands::newOffersToSaveModified_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("renewed");

    // No discards the changes and a new document replaces the open one; Cancel keeps the open file
    // and its modified flag.
    QTest::newRow("do not save") << int(QMessageBox::No) << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
}

void TestCommands::newOffersToSaveModified()
{
    QFETCH(int, button);
    QFETCH(bool, renewed);

    // Open a file first, so a new document shows in the caption.
    const QString path = m_files.filePath(QStringLiteral("before.bdk"));
    QVERIFY(testsupport::writeFile(path, {}));
    // Opening a named file first makes it possible to tell the new, untitled document from the one
    // it replaces.
    QVERIFY(m_fixture->app().openDocumentFile(path));
    QCOMPARE(frame()->windowTitle(), QStringLiteral("before.bdk - Brewdeck"));
    // Set directly, so that Ctrl+N has changes to offer to save.
    m_fixture->document()->setModifiedFlag(true);

    answer([button](QDialog *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        // The button is looked up by the standard button the row gives; clicking it ends the box
        // with that answer.
        box->button(QMessageBox::StandardButton(button))->click();
    });
    press(Qt::Key_N, Qt::ControlModifier);

    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen.at(0).text, QStringLiteral("是否将更改保存到 before.bdk?"));
    QCOMPARE(frame()->windowTitle(), renewed ? QStringLiteral("Brewdeck - Brewdeck") : QStringLiteral("before.bdk - Brewdeck"));
    QCOMPARE(m_fixture->document()->isModified(), !renewed);
}

void TestCommands::aboutBoxLayout()
{
    // Built directly rather than through the command, so its layout is checked without running
    // exec().
    CAboutDlg dialog(frame());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("关于 Brewdeck"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Dialog units taken from the dialog's own font turn the template's numbers into pixels, so
    // the checks hold under any font.
    const fw::DialogUnits units(dialog.font());
    QCOMPARE(dialog.size(), units.size(170, 62));
    // Equal minimum and maximum sizes mean the box cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());

    auto *icon = dialog.findChild<QLabel *>(QStringLiteral("aboutIcon"));
    QVERIFY(icon);
    QCOMPARE(icon->pos(), QPoint(units.x(14), units.y(14)));
    QVERIFY(!icon->pixmap().isNull());

    const struct
    {
        const char *name;
        QString text;
        QRect rect;
    } texts[] = {
        {"aboutVersion", QStringLiteral("Brewdeck, Version 1.0"), units.rect(42, 14, 114, 8)},
        {"aboutNotice", QStringLiteral("版权所有 (C) 2026"), units.rect(42, 26, 114, 8)},
    };
    for (const auto &expected : texts) {
        auto *label = dialog.findChild<QLabel *>(QLatin1String(expected.name));
        QVERIFY(label);
        QCOMPARE(label->text(), expected.text);
        QCOMPARE(label->geometry(), expected.rect);
        // The text fits its box: nothing is clipped.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QVERIFY(label->fontMetrics().height() <= label->height() + 2);
    }
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("IDOK"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    // The Return row of aboutBoxCloses relies on OK being the default button.
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->geometry(), units.rect(113, 41, 50, 14));
}

void TestCommands::aboutBoxCloses_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("fromToolBar");

    QTest::newRow("Escape, menu") << QStringLiteral("escape") << false;
    QTest::newRow("Return, menu") << QStringLiteral("return") << false;
    QTest::newRow("OK clicked, toolbar") << QStringLiteral("click") << true;
    QTest::newRow("close button, toolbar") << QStringLiteral("close") << true;
}

void TestCommands::aboutBoxCloses()
{
    QFETCH(QString, how);
    QFETCH(bool, fromToolBar);

    QPointer<QWidget> shown;
    answer([&shown, how](QDialog *modal) {
        shown = modal;
        if (how == QLatin1String("escape"))
            QTest::keyClick(modal, Qt::Key_Escape);
        else if (how == QLatin1String("return"))
            QTest::keyClick(modal, Qt::Key_Return);
        else if (how == QLatin1String("click"))
            QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("IDOK")), Qt::LeftButton);
        else
            modal->close();
    });
    if (fromToolBar) {
        // Toolbar buttons are found by an object name built from the command id.
        auto *button = frame()->findChild<QToolButton *>(QStringLiteral("button_%1").arg(fw::ids::ID_APP_ABOUT));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        // Alt+H opens 帮助(&H); A chooses 关于 Brewdeck(&A)...
        press(Qt::Key_H, Qt::AltModifier);
        // The fourth menu of the menu bar is the help menu; its popup must be exposed before A is
        // sent to it.
        QMenu *help = frame()->menuBar()->actions().at(3)->menu();
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QTest::keyClick(help, Qt::Key_A);
    }

    // The command returned, so the modal box has ended.
    QCOMPARE(m_seen.size(), 1);
    // The about box was the one dialog answered, and it is the application's own class.
    QCOMPARE(m_seen.at(0).className, QStringLiteral("CAboutDlg"));
    QCOMPARE(m_seen.at(0).title, QStringLiteral("关于 Brewdeck"));
    // The QPointer is null if the box was deleted, which also passes.
    QTRY_VERIFY(!shown || !shown->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    // The frame becomes the active window again once the box has gone.
    QTRY_COMPARE(QApplication::activeWindow(), frame());
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
