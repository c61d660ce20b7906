/*
 * Runs the framework's application object with a start-up of the test's own and looks at what is
 * left afterwards. ProbeApp swaps start-up for a callback and returns false, so run returns
 * without entering the event loop. runWith builds an argv the way main receives it. observe
 * records the style, style sheet, layout direction, platform, session state and a shown window's
 * title and geometry. initTestCase records a baseline with no arguments, and each Qt option row is
 * compared with it. The counted frame and document classes show whether the template's objects are
 * gone once run has returned.
 */
#include "framework/Application.h"
#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/SingleDocTemplate.h"
#include "framework/View.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QTest>

#include <functional>
#include <vector>

namespace {

// An application whose start-up is the test's; it never enters the event
// loop, as a start-up that returns false does not.
class ProbeApp : public fw::Application
{
public:
    // Called from initInstance with the application itself; if it is empty, start-up does nothing.
    std::function<void(ProbeApp &)> start;
    bool initInstance() override
    {
        if (start)
            start(*this);
        // Returning false makes run end before the event loop, so each test gets control back from
        // run.
        return false;
    }
};

// Runs the application as main would, with these arguments after the name.
int runWith(ProbeApp &app, const QStringList &arguments)
{
    // The storage owns the bytes. argv is filled only after every push, so the pointers into
    // storage stay valid through the run call.
    std::vector<QByteArray> storage{QByteArrayLiteral("brewdeck")};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    // A trailing null ends the array as in main's argv, and argc does not count it: {"-reverse",
    // "a.bdk"} gives argc 3.
    argv.push_back(nullptr);
    int argc = int(storage.size());
    return app.run(argc, argv.data());
}

// What Qt itself made of a start-up.
struct QtState
{
    QString style;
    QString styleSheet;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QString platform;
    bool sessionRestored = false;
    QString windowTitle;
    QRect windowGeometry;
};

QtState observe()
{
    QtState state;
    state.style = QApplication::style()->name();
    state.styleSheet = qApp->styleSheet();
    state.direction = QGuiApplication::layoutDirection();
    state.platform = QGuiApplication::platformName();
    state.sessionRestored = qApp->isSessionRestored();
    // A real shown window, so that a title or geometry Qt took from -qwindowtitle,
    // -qwindowgeometry or -geometry would show here.
    QWidget window;
    window.resize(200, 100);
    window.show();
    // With no native window there is no title to read, so it is recorded as empty.
    state.windowTitle = window.windowHandle() ? window.windowHandle()->title() : QString();
    state.windowGeometry = window.geometry();
    return state;
}

// Each constructor adds one and each destructor takes one away, so zero means every counted object
// has been destroyed.
int g_framesAlive = 0;
int g_documentsAlive = 0;

class CountedFrame : public fw::FrameWindow
{
public:
    CountedFrame() { ++g_framesAlive; }
    ~CountedFrame() override { --g_framesAlive; }
};

class CountedDocument : public fw::Document
{
public:
    CountedDocument() { ++g_documentsAlive; }
    ~CountedDocument() override { --g_documentsAlive; }
};

} // namespace

// The application object's run: which arguments the program gets, what Qt
// takes from them, and what is left once it ends.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void qtTakesNoArgument_data();
    void qtTakesNoArgument();
    void endingTearsDownTheTemplatesFrame_data();
    void endingTearsDownTheTemplatesFrame();

private:
    // Qt's state after a run with no arguments, the reference for every row of qtTakesNoArgument.
    QtState m_plain;
};

void TestApplication::initTestCase()
{
    ProbeApp app;
    // observe is called inside start-up because the Qt application exists only while run is going.
    app.start = [this](ProbeApp &) { m_plain = observe(); };
    runWith(app, {});
    QCOMPARE(m_plain.direction, Qt::LeftToRight);
}

void TestApplication::qtTakesNoArgument_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("-reverse") << QStringList{"-reverse", "a.bdk"};
    QTest::newRow("-style NAME") << QStringList{"-style", "windows", "a.bdk"};
    QTest::newRow("-style=NAME") << QStringList{"-style=windows", "a.bdk"};
    // The file name must stay an argument and must not be read as the style's value.
    QTest::newRow("-style FILE swallows nothing") << QStringList{"-style", "lesson.bdk"};
    QTest::newRow("-stylesheet") << QStringList{"-stylesheet", "/tmp/no.qss", "a.bdk"};
    QTest::newRow("-platform") << QStringList{"-platform", "minimal", "a.bdk"};
    QTest::newRow("-session") << QStringList{"-session", "abc_1", "a.bdk"};
    QTest::newRow("-qwindowtitle") << QStringList{"-qwindowtitle", "Hijacked", "a.bdk"};
    QTest::newRow("-qwindowgeometry") << QStringList{"-qwindowgeometry", "40x30+5+5", "a.bdk"};
    QTest::newRow("-geometry") << QStringList{"-geometry", "40x30+5+5", "a.bdk"};
    QTest::newRow("-display and -name") << QStringList{"-display", ":99", "-name", "other", "a.bdk"};
    QTest::newRow("-platformtheme, -plugin") << QStringList{"-platformtheme", "gtk3", "-plugin", "evdevmouse", "a.bdk"};
    QTest::newRow("-nograb -dograb -sync -widgetcount")
        << QStringList{"-nograb", "-dograb", "-sync", "-widgetcount", "a.bdk"};
    QTest::newRow("-qmljsdebugger=") << QStringList{"-qmljsdebugger=port:1234", "a.bdk"};
    QTest::newRow("names with spaces, quotes and $( )")
        << QStringList{"-style", "a b.bdk", "it's \"q\".bdk", "$(touch x)"};
}

void TestApplication::qtTakesNoArgument()
{
    QFETCH(QStringList, arguments);

    ProbeApp app;
    QStringList seen;
    QtState state;
    app.start = [&](ProbeApp &self) {
        seen = self.arguments();
        state = observe();
    };
    runWith(app, arguments);

    // The program gets every argument, in order, and Qt acts on none.
    QCOMPARE(seen, arguments);
    QCOMPARE(state.direction, Qt::LeftToRight);
    QCOMPARE(state.style, m_plain.style);
    QCOMPARE(state.styleSheet, QString());
    QCOMPARE(state.platform, m_plain.platform);
    QVERIFY(!state.sessionRestored);
    QCOMPARE(state.windowTitle, m_plain.windowTitle);
    // Had Qt acted on a 40x30 geometry, the size would be 40x30 and not the baseline's.
    QCOMPARE(state.windowGeometry.size(), m_plain.windowGeometry.size());
}

void TestApplication::endingTearsDownTheTemplatesFrame_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("mainWindowGoesFirst");

    // As a print run leaves it: the document open in a hidden frame.
    QTest::newRow("hidden frame, document open") << false << false;
    QTest::newRow("shown frame, document open") << true << false;
    QTest::newRow("frame destroyed by someone else first") << false << true;
}

void TestApplication::endingTearsDownTheTemplatesFrame()
{
    QFETCH(bool, visible);
    QFETCH(bool, mainWindowGoesFirst);

    // Reset for each row, because an earlier row's leftovers would hide or fake a leak.
    g_framesAlive = 0;
    g_documentsAlive = 0;
    QPointer<fw::FrameWindow> frame;
    {
        ProbeApp app;
        app.start = [&](ProbeApp &self) {
            // The factories make the counted document and frame, so the counters follow everything
            // this template creates.
            auto *docTemplate = new fw::SingleDocTemplate(
                fw::DocumentType{}, [] { return new CountedDocument; }, [] { return new CountedFrame; },
                [] { return new fw::View; });
            self.addDocTemplate(docTemplate);
            // The second argument chooses whether the frame is shown; the hidden case is the one a
            // print run leaves.
            QVERIFY(docTemplate->openDocumentFile(QString(), visible));
            frame = self.mainWindow();
            QVERIFY(frame);
            if (mainWindowGoesFirst) {
                // Deleting through the QPointer nulls it, and the template has to drop its own
                // pointer to the frame, as the next check requires.
                delete frame.data();
                QCOMPARE(docTemplate->frame(), nullptr);
            }
        };
        // Even though start-up returned false, run must report 0.
        QCOMPARE(runWith(app, {}), 0);
        // Everything the template made went with the Qt application.
        QCOMPARE(g_framesAlive, 0);
        QCOMPARE(g_documentsAlive, 0);
    }
    // Once the application's scope has ended, a null QPointer shows the frame was destroyed in
    // every row.
    QVERIFY(!frame);
}

QTEST_APPLESS_MAIN(TestApplication)
#include "tst_application.moc"
