/*
 * Tests the server output window two ways: alone, built on a log file in a per-test temporary
 * folder, and inside the whole program through ProgramFixture, opened from the menu, a command or
 * the web service's signals. The standalone tests write to the log with append() and then poll
 * with QTRY until lastLine() shows the expected line, because the window picks up new output on
 * its own schedule and not at the moment of the write. init creates only the logs folder, not the
 * log, so each test decides whether the log exists when the window opens, and cleanup deletes
 * everything. Tests that need a failing opener put a script named xdg-open first on PATH and
 * restore PATH with a scope guard.
 */
#include "app/MainFrame.h"
#include "app/ServerFailurePresenter.h"
#include "framework/FrameWindow.h"
#include "model/BrewdeckDoc.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "res/StringTableData.h"
#include "view/BrewdeckView.h"
#include "view/ServerOutputWnd.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace {

// Upper bound for each QTRY wait; every check on shown text polls, since the window reads the log
// asynchronously.
constexpr int kTimeoutMs = 30000;

// Opening for write in append mode creates the file if it is missing, so repeated calls act like a
// server writing in pieces; returns false on a failed open or a short write.
bool append(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(data) == data.size();
}

QByteArray numbered(int from, int count)
{
    QByteArray out;
    for (int i = from; i < from + count; ++i)
        out += "output line " + QByteArray::number(i) + '\n';
    return out;
}

// A trailing newline leaves an empty last block in the document, so this walks back past empty
// blocks to the last line that has text.
QString lastLine(QPlainTextEdit *text)
{
    QTextBlock block = text->document()->lastBlock();
    while (block.isValid() && block.text().isEmpty())
        block = block.previous();
    return block.text();
}

} // namespace

// The server's output window: on its own against a log the test writes, and
// in the program, opened from its menu.
class TestServerOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyStateBeforeAnyServerRan();
    void followsAndScrollsOnlyAtTheEnd();
    void keepsABoundedTail();
    void largeLogShowsItsEndAndStaysResponsive();
    void notesFollowTheLogsFirstReading();
    void copiesSelectionOrAll();
    void namedAndReadable();
    void openFolderThatCannotOpenIsTold();
    void menuOpensItBesideTheMainWindow();
    void failureIsToldInTheWindow();
    void errorsAreSetApart();
    void staysAtTheEndUnderAHorizontalScrollBar();
    void separatorsNeverMakeLines_data();
    void separatorsNeverMakeLines();
    void fastPrinterIsShownAtThePaceOfTheWindow();
    void missingJstlIsAddedInOneStep();

private:
    std::unique_ptr<CServerOutputWnd> makeWindow();

    // Owns the log for one test; deleting it in cleanup keeps output from leaking into the next
    // test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of logs/catalina.out inside m_dir; init sets the path but never writes the file.
    QString m_log;
};

void TestServerOutput::initTestCase()
{
    // The window on its own speaks the program's language too.
    res::loadStringTable();
}

void TestServerOutput::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the folder is made, so a window opened before any append faces a missing log, which
    // emptyStateBeforeAnyServerRan relies on.
    m_log = m_dir->filePath(QStringLiteral("logs/catalina.out"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("logs"))));
}

void TestServerOutput::cleanup()
{
    m_dir.reset();
}

// Builds a window on m_log and presents it; notesFollowTheLogsFirstReading constructs one directly
// when it must act before the window is presented.
std::unique_ptr<CServerOutputWnd> TestServerOutput::makeWindow()
{
    auto window = std::make_unique<CServerOutputWnd>(m_log);
    window->present();
    return window;
}

void TestServerOutput::emptyStateBeforeAnyServerRan()
{
    auto window = makeWindow();
    QPlainTextEdit *text = window->textView();
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QLabel *>(QStringLiteral("serverOutputState"))->text().contains(
                                 QStringLiteral("还不存在")),
                             kTimeoutMs);
    // Said plainly where the output would be, and nothing else.
    QVERIFY(text->toPlainText().isEmpty());
    QVERIFY(text->placeholderText().startsWith(QStringLiteral("还没有服务器输出。")));
    QVERIFY(text->placeholderText().contains(m_log));
    // A missing log must not raise a modal dialog; it is reported only in the label and the
    // placeholder.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // The first start writes the log: it shows.
    QVERIFY(append(m_log, "first words\n"));
    // This append creates the log, and the window must show it without being reopened.
    QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), QStringLiteral("first words\n"), kTimeoutMs);
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("serverOutputState"))->text().contains(m_log));
}

void TestServerOutput::followsAndScrollsOnlyAtTheEnd()
{
    // The 300 lines are written before the window opens so the text overflows and the vertical
    // scroll bar gets a range, which the next check confirms.
    QVERIFY(append(m_log, numbered(0, 300)));
    auto window = makeWindow();
    QPlainTextEdit *text = window->textView();
    QScrollBar *bar = text->verticalScrollBar();
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 299"), kTimeoutMs);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // At the end, the view goes along with new output.
    QVERIFY(append(m_log, numbered(300, 50)));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 349"), kTimeoutMs);
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolled up to read: it stays where the user is.
    bar->setValue(10);
    // New lines arrive while the user sits at value 10; the check after them shows the position
    // was not moved to the end.
    QVERIFY(append(m_log, numbered(350, 50)));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 399"), kTimeoutMs);
    QCOMPARE(bar->value(), 10);

    // Back at the end, it follows again.
    bar->setValue(bar->maximum());
    QVERIFY(append(m_log, numbered(400, 50)));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 449"), kTimeoutMs);
    QCOMPARE(bar->value(), bar->maximum());
}

// Writes 25000 lines in five batches of 5000 and checks the block count never passes kMaxLines
// after any batch.
void TestServerOutput::keepsABoundedTail()
{
    auto window = makeWindow();
    QPlainTextEdit *text = window->textView();
    // Output that keeps coming, far past what the window keeps.
    for (int from = 0; from < 25000; from += 5000) {
        QVERIFY(append(m_log, numbered(from, 5000)));
        QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line %1").arg(from + 4999), kTimeoutMs);
        QVERIFY(text->document()->blockCount() <= CServerOutputWnd::kMaxLines);
    }
    QCOMPARE(text->document()->blockCount(), CServerOutputWnd::kMaxLines);
    // The newest lines are the ones kept, in order.
    QCOMPARE(text->document()->findBlockByNumber(0).text(),
             QStringLiteral("output line %1").arg(25000 - CServerOutputWnd::kMaxLines + 1));
}

// The loop writes 50000-line chunks until the file reaches 100 MiB; block times 50000 keeps the
// line numbers continuous across chunks.
void TestServerOutput::largeLogShowsItsEndAndStaysResponsive()
{
    // A log of 100 MB, as a server left running for weeks writes.
    {
        QFile file(m_log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int block = 0; file.size() < 100 * 1024 * 1024; ++block)
            QVERIFY(file.write(numbered(block * 50000, 50000)) > 0);
    }
    auto window = makeWindow();
    QPlainTextEdit *text = window->textView();
    // Only its tail is read and shown.
    QTRY_VERIFY_WITH_TIMEOUT(lastLine(text).startsWith(QLatin1String("output line ")), kTimeoutMs);
    QVERIFY(text->document()->blockCount() <= CServerOutputWnd::kMaxLines);
    // QTextDocument::characterCount counts the final paragraph separator, so the +1 allows exactly
    // 1 MiB of shown text.
    QVERIFY(text->document()->characterCount() <= 1024 * 1024 + 1);
    // It goes on following.
    QVERIFY(append(m_log, "after the big log\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("after the big log"), kTimeoutMs);
}

void TestServerOutput::notesFollowTheLogsFirstReading()
{
    QVERIFY(append(m_log, "an earlier line\n"));
    // Built without present(), so the note below is added before the window has read the log.
    auto window = std::make_unique<CServerOutputWnd>(m_log);
    // Told before the log was read: it still comes after the log's lines.
    window->addNote(QStringLiteral("服务器没有启动"));
    QTRY_VERIFY_WITH_TIMEOUT(window->textView()->toPlainText().contains(QStringLiteral("服务器没有启动")), kTimeoutMs);
    // The note comes after the log's existing line, marked with the program's prefix and ending in
    // its own newline.
    QCOMPARE(window->textView()->toPlainText(), QStringLiteral("an earlier line\n【Brewdeck】服务器没有启动\n"));
    // Later lines come after the note.
    QVERIFY(append(m_log, "a later line\n"));
    QTRY_COMPARE_WITH_TIMEOUT(window->textView()->toPlainText(),
                              QStringLiteral("an earlier line\n【Brewdeck】服务器没有启动\na later line\n"), kTimeoutMs);
}

void TestServerOutput::copiesSelectionOrAll()
{
    QVERIFY(append(m_log, "java.lang.NullPointerException\n\tat Hello.doGet(Hello.java:12)\n"));
    auto window = makeWindow();
    QPlainTextEdit *text = window->textView();
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("\tat Hello.doGet(Hello.java:12)"), kTimeoutMs);
    auto *copy = window->findChild<QPushButton *>(QStringLiteral("serverOutputCopy"));
    QVERIFY(copy);

    QGuiApplication::clipboard()->clear();
    // With nothing selected, the copy button copies the whole text, including its trailing
    // newline.
    copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("java.lang.NullPointerException\n\tat Hello.doGet(Hello.java:12)\n"));

    // The user selects with the keyboard, as in any read-only text.
    text->setFocus();
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::Start);
    text->setTextCursor(cursor);
    // From the start of the text, Shift+End selects up to the end of the first line, so copying
    // now gives only that line.
    QTest::keyClick(text, Qt::Key_End, Qt::ShiftModifier);
    copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("java.lang.NullPointerException"));
    // Ctrl+C does the same, the text's own way.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("java.lang.NullPointerException"));
}

void TestServerOutput::namedAndReadable()
{
    QVERIFY(append(m_log, "Server startup in [812] milliseconds\n"));
    auto window = makeWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("服务器输出"));
    QCOMPARE(window->accessibleName(), QStringLiteral("服务器输出"));
    QPlainTextEdit *text = window->textView();
    QCOMPARE(text->accessibleName(), QStringLiteral("服务器输出内容"));
    QVERIFY(text->isReadOnly());
    QVERIFY(QFontInfo(text->font()).fixedPitch());
    // Each button, label and the text view must carry an accessible name; a failure reports the
    // widget's objectName.
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (qobject_cast<QPushButton *>(control) || qobject_cast<QLabel *>(control) || control == text)
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    // A screen reader reads the text as the window holds it.
    QTRY_VERIFY_WITH_TIMEOUT(!text->toPlainText().isEmpty(), kTimeoutMs);
    QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(text);
    QVERIFY(readable && readable->textInterface());
    QCOMPARE(readable->textInterface()->text(0, readable->textInterface()->characterCount()),
             text->toPlainText());
}

void TestServerOutput::openFolderThatCannotOpenIsTold()
{
    QTemporaryDir tools;
    QVERIFY(tools.isValid());
    const QString opener = tools.filePath(QStringLiteral("xdg-open"));
    QVERIFY(testsupport::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.opened\"\nexit 3\n"));
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // The tools folder goes first on PATH so this script is found before any real xdg-open; the
    // guard puts PATH back even when a check returns early.
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    const auto restore = qScopeGuard([path] { qputenv("PATH", path); });

    auto window = makeWindow();
    testsupport::DialogDriver dialogs;
    QString told;
    dialogs.expect(testsupport::answerMessage(QMessageBox::Ok, &told));
    window->findChild<QPushButton *>(QStringLiteral("serverOutputOpenFolder"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.pendingAnswers(), 0, kTimeoutMs);
    // The opener must have received the logs folder as one encoded file URL; the trailing newline
    // comes from the script's printf.
    QCOMPARE(testsupport::readFile(opener + QStringLiteral(".opened")),
             QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("logs"))).toEncoded() + '\n');
    QVERIFY2(told.startsWith(QStringLiteral("无法打开日志文件夹（xdg-open 的退出码为 3）。")), qPrintable(told));
    // The message names the exit code at its start and ends with the folder path, so the user can
    // open it by hand.
    QVERIFY(told.endsWith(m_dir->filePath(QStringLiteral("logs"))));
}

void TestServerOutput::menuOpensItBesideTheMainWindow()
{
    testsupport::ProgramFixture program;
    QVERIFY(program.newDocument());
    QVERIFY(program.activateFrame());
    CMainFrame *frame = program.frame();
    QVERIFY(!frame->findChild<CServerOutputWnd *>());

    // Alt+V, then O.
    QTest::keyClick(frame, Qt::Key_V, Qt::AltModifier);
    // Alt+V must have opened the second menu of the menu bar; O then triggers its entry for the
    // output window.
    QMenu *view = frame->menuBar()->actions().at(1)->menu();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kTimeoutMs);
    QTest::keyClick(view, Qt::Key_O);
    auto *window = frame->findChild<CServerOutputWnd *>();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kTimeoutMs);
    // The window is a child of the frame yet a top-level window of its own, and it follows the web
    // service's log in the Tomcat logs folder.
    QVERIFY(window->isWindow());
    QCOMPARE(window->logFile(), program.document()->webService().serverLog());
    QCOMPARE(window->logFile(), program.tomcatHome() + QStringLiteral("/logs/catalina.out"));

    // Never modal: the main window's commands go on.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(frame->isEnabled());
    // Running the command while the window is open must not make a second window.
    QVERIFY(frame->executeCommand(ID_VIEW_SERVER_OUTPUT));
    // Opened again, it is the same window.
    QCOMPARE(frame->findChildren<CServerOutputWnd *>().size(), 1);
    window->close();
    // After a close, the same command shows the same object again, which is why the earlier
    // pointer is still valid here.
    QVERIFY(frame->executeCommand(ID_VIEW_SERVER_OUTPUT));
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kTimeoutMs);
    program.end();
}

void TestServerOutput::failureIsToldInTheWindow()
{
    testsupport::ProgramFixture program;
    QVERIFY(program.newDocument());
    WebService &service = program.document()->webService();
    QVERIFY(QDir().mkpath(program.tomcatHome() + QStringLiteral("/logs")));
    QVERIFY(append(service.serverLog(), "SEVERE: Failed to initialize end point associated with ProtocolHandler\n"));

    // A failed start is noted in the window, after the server's own words ...
    emit service.startFailed(QStringLiteral("端口 8080 已被另一个程序占用。"), service.serverLog());
    auto *window = program.frame()->findChild<CServerOutputWnd *>();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->textView()->toPlainText().contains(QStringLiteral("【Brewdeck】")), kTimeoutMs);
    // Expected text: the server's own line first, then the prefixed message followed by a pointer
    // to the log path.
    QCOMPARE(window->textView()->toPlainText(),
             QStringLiteral("SEVERE: Failed to initialize end point associated with ProtocolHandler\n"
                            "【Brewdeck】端口 8080 已被另一个程序占用。 详情见日志：%1\n")
                 .arg(service.serverLog()));
    // ... and the notification's action shows it.
    QVERIFY(!window->isVisible());
    auto *presenter = program.document()->findChild<ServerFailurePresenter *>();
    QVERIFY(presenter);
    // The presenter's outputWanted signal, as sent by the notification's action, is what brings
    // the window up.
    emit presenter->outputWanted(service.serverLog());
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kTimeoutMs);
    program.end();
}

void TestServerOutput::errorsAreSetApart()
{
    // The log mixes plain lines, a SEVERE line with tab-indented trace lines, and a bare exception
    // line with its own trace, so both ways an error can start are covered.
    const QByteArray log = "14-Dec-2026 03:10:00.001 INFO [main] Server startup in [812] milliseconds\n"
                           "hello from doGet\n"
                           "14-Dec-2026 03:10:01.002 SEVERE [http-nio-8080-exec-1] org.apache.catalina.core."
                           "StandardWrapperValve.invoke Servlet.service() for servlet [hello] threw exception\n"
                           "\tjava.lang.NullPointerException: name\n"
                           "\t\tat shop.Hello.doGet(Hello.java:12)\n"
                           "14-Dec-2026 03:10:02.003 INFO [main] later\n"
                           "java.sql.SQLException: Access denied\n"
                           "\tat shop.Db.open(Db.java:8)\n"
                           "back to normal\n";
    QVERIFY(append(m_log, log));
    auto window = makeWindow();
    QPlainTextEdit *text = window->textView();
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("back to normal"), kTimeoutMs);
    // The text is the log's own, with nothing added to it.
    QCOMPARE(text->toPlainText(), QString::fromUtf8(log));

    using W = CServerOutputWnd;
    // Error starts are the SEVERE line and the exception line; the tab-indented lines continue
    // them; the first line that is not indented ends the error again.
    const QList<int> expected = {W::PlainLine, W::PlainLine, W::ErrorStartLine, W::ErrorMoreLine, W::ErrorMoreLine,
                                 W::PlainLine, W::ErrorStartLine, W::ErrorMoreLine, W::PlainLine};
    QList<int> states;
    for (int i = 0; i < expected.size(); ++i) {
        const QTextBlock block = text->document()->findBlockByNumber(i);
        states << block.userState();
        // Set apart where the eye sees it: an error's lines on a band of
        // their own colour, its first line bold.
        const bool error = block.userState() != W::PlainLine;
        // A background brush is set exactly on error lines; bold is checked on each block's first
        // fragment and must appear only on start lines.
        QCOMPARE(block.blockFormat().background().style() != Qt::NoBrush, error);
        QCOMPARE(block.begin().fragment().charFormat().fontWeight() == QFont::Bold,
                 block.userState() == W::ErrorStartLine);
    }
    QCOMPARE(states, expected);

    // Counted, and reached one by one from the keyboard: each error's first
    // line selected, so a screen reader reads it.
    auto *errors = window->findChild<QLabel *>(QStringLiteral("serverOutputErrors"));
    // Two errors, one per start line; continuation lines are not counted.
    QCOMPARE(errors->text(), QStringLiteral("2 处错误"));
    auto *next = window->findChild<QPushButton *>(QStringLiteral("serverOutputNextError"));
    QVERIFY(next->isEnabled());
    QTextCursor top = text->textCursor();
    top.movePosition(QTextCursor::Start);
    text->setTextCursor(top);
    // From the top, the button visits the first error, then the second, and a third press wraps
    // around to the first.
    next->click();
    QVERIFY(text->textCursor().selectedText().contains(QStringLiteral("threw exception")));
    next->click();
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("java.sql.SQLException: Access denied"));
    next->click();
    QVERIFY(text->textCursor().selectedText().contains(QStringLiteral("threw exception")));

    // The program's own failure notes are errors too.
    window->addNote(QStringLiteral("服务器没有启动"), true);
    // The last block is the empty one after the note's newline, so the note itself is the block
    // before it; flagged as an error, it raises the count to 3.
    QCOMPARE(text->document()->lastBlock().previous().userState(), int(W::ErrorStartLine));
    QCOMPARE(errors->text(), QStringLiteral("3 处错误"));
}

void TestServerOutput::staysAtTheEndUnderAHorizontalScrollBar()
{
    auto window = makeWindow();
    // Scroll and viewport geometry are only real once the window is exposed, so the checks below
    // wait for it.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QPlainTextEdit *text = window->textView();
    // A screen reader meets it as a window of its own.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Window);

    const auto lastLineShown = [text] {
        QTextCursor end(text->document());
        end.movePosition(QTextCursor::End);
        // End then PreviousBlock lands on the last line with text, since the document ends in an
        // empty block after the final newline.
        end.movePosition(QTextCursor::PreviousBlock);
        return text->viewport()->rect().contains(text->cursorRect(end));
    };
    QVERIFY(append(m_log, numbered(0, 200)));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 199"), kTimeoutMs);
    QVERIFY(lastLineShown());
    // A line wider than the window brings a horizontal scroll bar: the last
    // line is still in view, above it, and stays so as lines come.
    QVERIFY(append(m_log, QByteArray(2000, 'w') + '\n' + numbered(200, 3)));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 202"), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(text->horizontalScrollBar()->isVisible(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(lastLineShown(), kTimeoutMs);
    QVERIFY(append(m_log, numbered(203, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 203"), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(lastLineShown(), kTimeoutMs);

    // Scrolled up with the wheel, the user stays there.
    QScrollBar *bar = text->verticalScrollBar();
    // A positive vertical angle delta of 360 turns the wheel away from the user, which scrolls the
    // view up from the end.
    QWheelEvent wheel(QPointF(10, 10), text->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(text->viewport(), &wheel);
    const int where = bar->value();
    QVERIFY(where < bar->maximum());
    QVERIFY(append(m_log, numbered(204, 20)));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 223"), kTimeoutMs);
    QCOMPARE(bar->value(), where);
}

void TestServerOutput::separatorsNeverMakeLines_data()
{
    // Each row holds a byte sequence that must never split a log line; the row names say what each
    // one is.
    QTest::addColumn<QByteArray>("unit");
    QTest::newRow("carriage returns") << QByteArray("\r");
    QTest::newRow("paragraph separators") << QByteArray("\xe2\x80\xa9");
    QTest::newRow("line separators") << QByteArray("\xe2\x80\xa8");
    QTest::newRow("NUL bytes") << QByteArray(1, '\0');
}

void TestServerOutput::separatorsNeverMakeLines()
{
    QFETCH(QByteArray, unit);
    auto window = makeWindow();
    QPlainTextEdit *text = window->textView();
    // Waiting for the shown signal makes sure the window has finished its first reading before the
    // large writes begin.
    QSignalSpy shown(window.get(), &CServerOutputWnd::shown);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() > 0, kTimeoutMs);
    // 4 MB of lines made of nothing else, then a last line.
    const QByteArray line = "p" + unit.repeated(1000) + "q\n";
    for (int i = 0; i < 4; ++i)
        QVERIFY(append(m_log, line.repeated(1024 * 1024 / line.size())));
    QVERIFY(append(m_log, "last\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("last"), kTimeoutMs);
    // Each block is a line of the log, or the program's own mark.
    for (QTextBlock block = text->document()->firstBlock(); block.isValid(); block = block.next()) {
        const QString shownLine = block.text();
        // A block may be empty, the final "last", a log line starting with "p" (possibly
        // shortened), or a line starting with "──" that the program adds itself.
        QVERIFY2(shownLine.isEmpty() || shownLine == QLatin1String("last") || shownLine.startsWith(QLatin1Char('p'))
                     || shownLine.startsWith(QStringLiteral("──")),
                 qPrintable(shownLine.left(20)));
        // Each shown line stays within ServerLogFollower::kMaxLineChars plus a margin of 100.
        QVERIFY(shownLine.size() <= ServerLogFollower::kMaxLineChars + 100);
    }
}

void TestServerOutput::fastPrinterIsShownAtThePaceOfTheWindow()
{
    auto window = makeWindow();
    QPlainTextEdit *text = window->textView();
    // A server printing as fast as it can, the window's event loop running
    // between its writes: the window keeps up (by skipping, which the
    // follower's suite checks is told) and ends at the printer's last line.
    int turns = 0;
    QTimer printer;
    // A zero-interval QTimer fires whenever the event loop is idle, so writes interleave with the
    // window's own processing; turns 1 to 199 each write 5000 lines starting at turns * 5000, and
    // turn 200 stops the timer and writes the final line.
    connect(&printer, &QTimer::timeout, this, [&] {
        if (++turns < 200) {
            QVERIFY(append(m_log, numbered(turns * 5000, 5000)));
        } else {
            printer.stop();
            QVERIFY(append(m_log, "the last line\n"));
        }
    });
    printer.start(0);
    // About a million lines are written, hence a longer timeout than kTimeoutMs.
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("the last line"), 120000);
    QVERIFY(text->document()->blockCount() <= CServerOutputWnd::kMaxLines);
}

void TestServerOutput::missingJstlIsAddedInOneStep()
{
    testsupport::ProgramFixture program;
    QVERIFY(program.newDocument());
    WebService &service = program.document()->webService();
    QVERIFY(QDir().mkpath(QFileInfo(service.serverLog()).absolutePath()));
    // The window is opened by command before the log holds anything, so the fix widget starts
    // hidden.
    QVERIFY(program.frame()->executeCommand(ID_VIEW_SERVER_OUTPUT));
    auto *window = program.frame()->findChild<CServerOutputWnd *>();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QLabel *>(QStringLiteral("serverOutputState"))->isVisible(), kTimeoutMs);
    auto *cure = window->findChild<QWidget *>(QStringLiteral("serverOutputCure"));
    QVERIFY(!cure->isVisible());

    // A Jasper error saying the JSTL core URI cannot be resolved is what brings up the fix widget.
    QVERIFY(append(service.serverLog(),
                   "org.apache.jasper.JasperException: /index.jsp (line: [2], column: [1]) The absolute uri: "
                   "[http://java.sun.com/jsp/jstl/core] cannot be resolved in either web.xml or the jar files "
                   "deployed with this application\n"));
    QTRY_VERIFY_WITH_TIMEOUT(cure->isVisible(), kTimeoutMs);
    auto *add = window->findChild<QPushButton *>(QStringLiteral("serverOutputAddJstl"));
    QCOMPARE(add->text(), QStringLiteral("添加 JSTL 库(&J)"));
    add->click();
    // Copied the program's way into the application's library folder.
    for (const QString &jar : {QStringLiteral("taglibs-standard-impl.jar"), QStringLiteral("taglibs-standard-spec.jar")}) {
        const QString copied = program.libDir() + QLatin1Char('/') + jar;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(copied).isFile(), kTimeoutMs);
        QCOMPARE(testsupport::readFile(copied), testsupport::readFile(QStringLiteral("/usr/share/java/") + jar));
    }
    // The main view's JAR list must show the copied library, and the fix widget is hidden once it
    // is added.
    QTRY_VERIFY_WITH_TIMEOUT(program.items("IDC_LIST_JAR").contains(QStringLiteral("taglibs-standard-impl.jar")),
                             kTimeoutMs);
    QVERIFY(!cure->isVisible());
    // The same error in the log again (a window opened anew reads the old
    // lines) offers nothing once the JARs are there.
    QVERIFY(append(service.serverLog(),
                   "The absolute uri: [http://java.sun.com/jsp/jstl/core] cannot be resolved in either web.xml or "
                   "the jar files deployed with this application\nafter\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(window->textView()), QStringLiteral("after"), kTimeoutMs);
    QVERIFY(!cure->isVisible());
    program.end();
}

// QTEST_MAIN builds the application object and runs every private slot in order; the moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestServerOutput)
#include "tst_serveroutput.moc"
