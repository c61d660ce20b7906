#include "app/MainFrame.h"
#include "framework/CommandIds.h"
#include "framework/StatusBar.h"
#include "model/BrewdeckDoc.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "view/BrewdeckView.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>

using namespace fw::ids;

// The program on a Wayland compositor (a headless Weston that the test's
// script starts): it comes up, opens its About box, makes a new document,
// takes the form's keys and ends, without a protocol error, which would end
// the process at once. File dialogs stay out: Qt 6.4's file dialog crashes
// on a compositor without a seat, and the headless one has none.
class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aboutBoxOpensAndCloses();
    void ctrlNMakesTheDocumentNew();
    void tabGoesRoundTheForm();
    void maximiseRequestLeavesTheWindowAsItIs();
    void lockKeyPanesStayBlank();
    void cleanupTestCase();

private:
    CMainFrame *frame() const { return m_fixture.frame(); }
    QWidget *focused() const { return frame()->focusWidget(); }

    testsupport::ProgramFixture m_fixture;
};

void TestWayland::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QVERIFY(m_fixture.newDocument());
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    // A compositor without a seat gives no window the keyboard; the frame is
    // made active as a keyboard focus would make it, so its keys reach it.
    QApplication::setActiveWindow(frame());
    QTRY_COMPARE(QApplication::activeWindow(), frame());
}

void TestWayland::aboutBoxOpensAndCloses()
{
    QPointer<QDialog> shown;
    QString title;
    m_fixture.dialogs().expect([&](QDialog *modal) {
        shown = modal;
        title = modal->windowTitle();
        QVERIFY(QTest::qWaitForWindowExposed(modal));
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    frame()->routeCommand(ID_APP_ABOUT);
    QCOMPARE(title, QStringLiteral("关于 Brewdeck"));
    QCOMPARE(m_fixture.dialogs().pendingAnswers(), 0);
    QTRY_VERIFY(!shown || !shown->isVisible());
}

void TestWayland::ctrlNMakesTheDocumentNew()
{
    // A file put in place meanwhile shows once the new document refills the form.
    QFile page(m_fixture.appDir() + QStringLiteral("/fresh.jsp"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    QVERIFY(!m_fixture.items("IDC_LIST_JSP").contains(QStringLiteral("fresh.jsp")));
    const QSize size = frame()->size();
    QTest::keyClick(frame(), Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(m_fixture.items("IDC_LIST_JSP").contains(QStringLiteral("fresh.jsp")));
    QVERIFY(m_fixture.document());
    QCOMPARE(m_fixture.editText("IDC_APP_NAME"), QStringLiteral("brewdeck"));
    QCOMPARE(frame()->size(), size);
    QVERIFY(m_fixture.dialogs().unexpected().isEmpty());
}

void TestWayland::tabGoesRoundTheForm()
{
    const QStringList expected = {"IDC_APP_NAME", "IDC_HOME_PAGE", "IDC_LIST_CLASS", "IDC_LIST_JAR", "IDC_LIST_JSP",
                                  "IDC_ADD_JSP", "IDC_ADD_CLASS", "IDC_ADD_JAR", "IDC_RUN", "IDC_SET_HOME"};
    auto *first = m_fixture.view()->form()->findChild<QWidget *>(expected.constFirst());
    QVERIFY(first);
    first->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focused(), first);
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        visited << focused()->objectName();
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
    QCOMPARE(focused(), first);
}

void TestWayland::maximiseRequestLeavesTheWindowAsItIs()
{
    // What the title bar's maximise button does in Qt's own decoration,
    // which draws that button whatever the window's flags say.
    const QSize size = frame()->size();
    frame()->windowHandle()->setWindowState(Qt::WindowMaximized);
    // Time for the compositor to answer and for the program to commit a frame.
    QTest::qWait(1000);
    frame()->update();
    QTest::qWait(500);
    QCOMPARE(frame()->size(), size);
    QVERIFY(!(frame()->windowHandle()->windowStates() & Qt::WindowMaximized));
    // Shown anew, and it still takes its keys.
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    QApplication::setActiveWindow(frame());
    QFile page(m_fixture.appDir() + QStringLiteral("/again.jsp"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    QTest::keyClick(frame(), Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(m_fixture.items("IDC_LIST_JSP").contains(QStringLiteral("again.jsp")));
    QCOMPARE(frame()->size(), size);
}

void TestWayland::lockKeyPanesStayBlank()
{
    // Wayland tells a client no lock-key state; the panes stay empty and a
    // screen reader hears that the platform does not tell.
    fw::StatusBar *bar = frame()->m_wndStatusBar;
    for (int id : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}) {
        const int index = bar->commandToIndex(id);
        QVERIFY(index > 0);
        QVERIFY(bar->paneText(index).isEmpty());
        QVERIFY(bar->findChild<QWidget *>(QStringLiteral("pane_%1").arg(id))->accessibleName().contains(QStringLiteral("本平台不提供")));
    }
}

void TestWayland::cleanupTestCase()
{
    m_fixture.end();
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
