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
#include <QTextBlock>

#include <memory>

namespace {

constexpr int kTimeoutMs = 30000;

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

private:
    std::unique_ptr<CServerOutputWnd> makeWindow();

    std::unique_ptr<QTemporaryDir> m_dir;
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
    m_log = m_dir->filePath(QStringLiteral("logs/catalina.out"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("logs"))));
}

void TestServerOutput::cleanup()
{
    m_dir.reset();
}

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
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // The first start writes the log: it shows.
    QVERIFY(append(m_log, "first words\n"));
    QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), QStringLiteral("first words\n"), kTimeoutMs);
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("serverOutputState"))->text().contains(m_log));
}

void TestServerOutput::followsAndScrollsOnlyAtTheEnd()
{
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
    QVERIFY(append(m_log, numbered(350, 50)));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 399"), kTimeoutMs);
    QCOMPARE(bar->value(), 10);

    // Back at the end, it follows again.
    bar->setValue(bar->maximum());
    QVERIFY(append(m_log, numbered(400, 50)));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("output line 449"), kTimeoutMs);
    QCOMPARE(bar->value(), bar->maximum());
}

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
    QVERIFY(text->document()->characterCount() <= 1024 * 1024 + 1);
    // It goes on following.
    QVERIFY(append(m_log, "after the big log\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(text), QStringLiteral("after the big log"), kTimeoutMs);
}

void TestServerOutput::notesFollowTheLogsFirstReading()
{
    QVERIFY(append(m_log, "an earlier line\n"));
    auto window = std::make_unique<CServerOutputWnd>(m_log);
    // Told before the log was read: it still comes after the log's lines.
    window->addNote(QStringLiteral("服务器没有启动"));
    QTRY_VERIFY_WITH_TIMEOUT(window->textView()->toPlainText().contains(QStringLiteral("服务器没有启动")), kTimeoutMs);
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
    copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("java.lang.NullPointerException\n\tat Hello.doGet(Hello.java:12)\n"));

    // The user selects with the keyboard, as in any read-only text.
    text->setFocus();
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::Start);
    text->setTextCursor(cursor);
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
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    const auto restore = qScopeGuard([path] { qputenv("PATH", path); });

    auto window = makeWindow();
    testsupport::DialogDriver dialogs;
    QString told;
    dialogs.expect(testsupport::answerMessage(QMessageBox::Ok, &told));
    window->findChild<QPushButton *>(QStringLiteral("serverOutputOpenFolder"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.pendingAnswers(), 0, kTimeoutMs);
    QCOMPARE(testsupport::readFile(opener + QStringLiteral(".opened")),
             QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("logs"))).toEncoded() + '\n');
    QVERIFY2(told.startsWith(QStringLiteral("无法打开日志文件夹（xdg-open 的退出码为 3）。")), qPrintable(told));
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
    QMenu *view = frame->menuBar()->actions().at(1)->menu();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kTimeoutMs);
    QTest::keyClick(view, Qt::Key_O);
    auto *window = frame->findChild<CServerOutputWnd *>();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kTimeoutMs);
    QVERIFY(window->isWindow());
    QCOMPARE(window->logFile(), program.document()->webService().serverLog());
    QCOMPARE(window->logFile(), program.tomcatHome() + QStringLiteral("/logs/catalina.out"));

    // Never modal: the main window's commands go on.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(frame->isEnabled());
    QVERIFY(frame->executeCommand(ID_VIEW_SERVER_OUTPUT));
    // Opened again, it is the same window.
    QCOMPARE(frame->findChildren<CServerOutputWnd *>().size(), 1);
    window->close();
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
    QCOMPARE(window->textView()->toPlainText(),
             QStringLiteral("SEVERE: Failed to initialize end point associated with ProtocolHandler\n"
                            "【Brewdeck】端口 8080 已被另一个程序占用。 详情见日志：%1\n")
                 .arg(service.serverLog()));
    // ... and the notification's action shows it.
    QVERIFY(!window->isVisible());
    auto *presenter = program.document()->findChild<ServerFailurePresenter *>();
    QVERIFY(presenter);
    emit presenter->outputWanted(service.serverLog());
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kTimeoutMs);
    program.end();
}

QTEST_MAIN(TestServerOutput)
#include "tst_serveroutput.moc"
