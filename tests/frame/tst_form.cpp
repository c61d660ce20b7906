/*
 * Checks the document view's workspace form against its dialog-template numbers: each control's
 * class, caption, geometry in dialog units, alignment and focus policy, as well as the form's font
 * and size, the Tab order and which controls an id finds. It also checks how the record and the
 * page folders fill the controls. One fixture, built once in initTestCase, serves every test, so a
 * test that changes the home page or writes files into the page folders puts them back before it
 * ends. The later tests drive the JSP list by keys and the H button, and check that only what the
 * keys selected becomes the home page.
 */
#include "app/MainFrame.h"
#include "framework/CommandIds.h"
#include "model/BrewdeckDoc.h"
#include "model/WebApp.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "view/BrewdeckView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

// The workspace form: every control of its table, the tab order, the data
// exchange and the commands that the view takes.
class TestForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole class, before the first test function.
    void initTestCase();

    void controls_data();
    void controls();
    void formFontAndSize();
    void tabOrder_data();
    void tabOrder();
    void dataExchange();
    void controlsFoundById_data();
    void controlsFoundById();
    void eachNewShowsItsOwnRecord();
    void viewTakesItsCommands_data();
    void viewTakesItsCommands();
    void listKeyboardSelectsWhatShowsFocus_data();
    void listKeyboardSelectsWhatShowsFocus();
    void emptyListShowsFocus();

private:
    CBrewdeckView *view() const { return m_fixture.view(); }

    // A plain member, so the document, view and frame it owns live as long as the test object and
    // are shared by every test function.
    testsupport::ProgramFixture m_fixture;
};

void TestForm::initTestCase()
{
    QVERIFY(m_fixture.newDocument());
    QVERIFY(m_fixture.activateFrame());
}

void TestForm::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("units");

    // In template order.
    QTest::newRow("group WEB 应用") << "groupWebApp" << "QGroupBox" << "WEB 应用" << QRect(7, 7, 299, 54);
    // Rectangles are in dialog units, as the template gives them; controls() converts them with
    // the view's units. Rows for addressed controls start with the control's id.
    QTest::newRow("label name") << "labelAppName" << "QLabel" << "WEB应用名称" << QRect(13, 22, 53, 11);
    QTest::newRow("1000 name") << "IDC_APP_NAME" << "QLineEdit" << "" << QRect(74, 22, 192, 12);
    QTest::newRow("label home page") << "labelHomePage" << "QLabel" << "主页" << QRect(13, 39, 53, 11);
    QTest::newRow("1003 home page") << "IDC_HOME_PAGE" << "QLineEdit" << "" << QRect(74, 39, 192, 12);
    QTest::newRow("1005 CLASS list") << "IDC_LIST_CLASS" << "fw::ListBox" << "" << QRect(91, 95, 75, 85);
    QTest::newRow("1009 JAR list") << "IDC_LIST_JAR" << "fw::ListBox" << "" << QRect(168, 95, 75, 85);
    QTest::newRow("1010 JSP list") << "IDC_LIST_JSP" << "fw::ListBox" << "" << QRect(14, 95, 75, 85);
    QTest::newRow("label JSP") << "labelJsp" << "QLabel" << "-JSP 文件" << QRect(18, 81, 58, 11);
    QTest::newRow("label CLASS") << "labelClass" << "QLabel" << "-CLASS 文件" << QRect(95, 81, 58, 11);
    QTest::newRow("label JAR") << "labelJar" << "QLabel" << "-JAR 文件" << QRect(172, 81, 58, 11);
    QTest::newRow("1006 add JSP") << "IDC_ADD_JSP" << "QPushButton" << "+" << QRect(14, 183, 14, 14);
    QTest::newRow("1011 add CLASS") << "IDC_ADD_CLASS" << "QPushButton" << "+" << QRect(90, 183, 14, 14);
    QTest::newRow("1012 add JAR") << "IDC_ADD_JAR" << "QPushButton" << "+" << QRect(168, 183, 14, 14);
    QTest::newRow("group 页面") << "groupPages" << "QGroupBox" << "页面" << QRect(7, 67, 248, 137);
    QTest::newRow("1007 run") << "IDC_RUN" << "QPushButton" << "运行" << QRect(271, 22, 24, 14);
    // A group box without a title: its caption compares as empty.
    QTest::newRow("untitled group") << "groupSide" << "QGroupBox" << "" << QRect(264, 67, 42, 137);
    QTest::newRow("1008 set home") << "IDC_SET_HOME" << "QPushButton" << "H" << QRect(27, 183, 14, 14);
}

void TestForm::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, caption);
    QFETCH(QRect, units);

    // Every control is a direct child of the form, not of the group box drawn around it.
    auto *control = view()->form()->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(control);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    QVERIFY(control->isVisible());
    // The template rectangle is converted to pixels by the view's own dialog units before it is
    // compared.
    QCOMPARE(control->geometry(), view()->units().rect(units.x(), units.y(), units.width(), units.height()));

    if (auto *box = qobject_cast<QGroupBox *>(control)) {
        QCOMPARE(box->title(), caption);
        // Group boxes only frame other controls and never take the focus.
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        QCOMPARE(label->text(), caption);
        // Name and home page labels are right-aligned, the list captions
        // left-aligned; all are centred vertically.
        const Qt::Alignment horizontal = name.startsWith(QLatin1String("labelApp")) || name == QLatin1String("labelHomePage")
            ? Qt::AlignRight
            : Qt::AlignLeft;
        // Compared whole, so both the horizontal and the vertical part must match.
        QCOMPARE(label->alignment(), horizontal | Qt::AlignVCenter);
        // The caption must fit the label's width.
        QVERIFY2(label->fontMetrics().horizontalAdvance(caption) <= label->width(), "the caption is clipped");
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        QVERIFY(edit->isReadOnly());
        QVERIFY(edit->hasFrame());
        // Only the horizontal part is compared, so any vertical alignment passes.
        QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(edit->focusPolicy(), Qt::StrongFocus);
    } else if (auto *list = qobject_cast<QListWidget *>(control)) {
        QVERIFY(!list->isSortingEnabled());
        // Extended selection is what lets Ctrl and Shift keys change a selection, which
        // listKeyboardSelectsWhatShowsFocus drives.
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(list->focusPolicy(), Qt::StrongFocus);
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), caption);
        // No button of the form is a default button.
        QVERIFY(!button->isDefault());
        // autoDefault is checked as well, because a button with it set can become the default
        // while it has the focus.
        QVERIFY(!button->autoDefault());
        // Strictly narrower than the button, not merely as wide.
        QVERIFY2(button->fontMetrics().horizontalAdvance(caption) < button->width(), "the caption is clipped");
    }
}

void TestForm::formFontAndSize()
{
    // The template's family where it is installed; else the application's,
    // never a family that would send every text through a fallback search.
    const QFont font = view()->form()->font();
    // The family the template names.
    const QString templateFamily = QStringLiteral("Microsoft Sans Serif");
    // Where that family is not installed, the form must fall back to the application font's family
    // rather than keep the missing name.
    QCOMPARE(font.family(), QFontDatabase::families().contains(templateFamily, Qt::CaseInsensitive)
                                ? templateFamily
                                : QApplication::font().family());
    QCOMPARE(font.pointSize(), 8);
    // The form's size is the template's 313 by 211 dialog units.
    QCOMPARE(view()->formSize(), view()->units().size(313, 211));
    // The group boxes never cover a control drawn inside them.
    const QList<QWidget *> stack = view()->form()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Once a control that is not a group box is met, no group box may follow it, so every group
    // box is drawn beneath every other control.
    for (qsizetype i = 0; i < stack.size(); ++i) {
        if (qobject_cast<QGroupBox *>(stack.at(i)))
            continue;
        for (qsizetype j = i + 1; j < stack.size(); ++j)
            QVERIFY2(!qobject_cast<QGroupBox *>(stack.at(j)), qPrintable(stack.at(j)->objectName()));
    }
}

void TestForm::tabOrder_data()
{
    QTest::addColumn<bool>("backwards");

    QTest::newRow("Tab") << false;
    QTest::newRow("Shift+Tab") << true;
}

void TestForm::tabOrder()
{
    QFETCH(bool, backwards);

    QStringList expected = {"IDC_APP_NAME", "IDC_HOME_PAGE", "IDC_LIST_CLASS", "IDC_LIST_JAR", "IDC_LIST_JSP",
                            "IDC_ADD_JSP", "IDC_ADD_CLASS", "IDC_ADD_JAR", "IDC_RUN", "IDC_SET_HOME"};
    // Reversing all but the first keeps the name edit as the start: Shift+Tab from it goes to
    // IDC_SET_HOME, then back down to IDC_HOME_PAGE.
    if (backwards)
        std::reverse(expected.begin() + 1, expected.end());
    auto *first = view()->form()->findChild<QWidget *>(expected.constFirst());
    first->setFocus(Qt::OtherFocusReason);
    // QTRY_ waits, because the focus may settle only after the event loop runs.
    QTRY_COMPARE(QApplication::focusWidget(), first);

    // Once round the form and back to the name edit; nothing else of the
    // window takes the focus on the way.
    QStringList visited;
    // Ten presses for ten controls, each name noted before its widget passes the focus on, so the
    // last press should come back to the name edit.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    QCOMPARE(visited, expected);
    QCOMPARE(QApplication::focusWidget(), first);
}

void TestForm::dataExchange()
{
    auto *name = view()->form()->findChild<QLineEdit *>(QStringLiteral("IDC_APP_NAME"));
    auto *home = view()->form()->findChild<QLineEdit *>(QStringLiteral("IDC_HOME_PAGE"));

    // The record to the controls, the whole text, spaces and all.
    QVERIFY(m_fixture.document()->SetHomePage(QStringLiteral(" a b 页面.jsp ")));
    QCOMPARE(name->text(), QStringLiteral("brewdeck"));
    QCOMPARE(home->text(), QStringLiteral(" a b 页面.jsp "));

    // What the controls hold never flows back: an update shows the record
    // again.
    name->setText(QStringLiteral("  other  "));
    home->setText(QString());
    // updateAllViews with no sender refreshes every view, writing the record back over what was
    // typed into the controls.
    m_fixture.document()->updateAllViews(nullptr);
    QCOMPARE(name->text(), QStringLiteral("brewdeck"));
    QCOMPARE(home->text(), QStringLiteral(" a b 页面.jsp "));
    // The record itself still holds the home page set above.
    QCOMPARE(m_fixture.document()->webApp()->GetHomePage(), QStringLiteral(" a b 页面.jsp "));

    // The lists the view fills are the form's list boxes.
    const CWebApp *app = m_fixture.document()->webApp();
    // The page folders may not exist yet; mkpath also succeeds when they already do.
    for (const QString &folder : {app->GetJspDir(), app->GetClassesDir(), app->GetLibDir()})
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(testsupport::writeFile(app->GetJspDir() + QStringLiteral("/shown.jsp"), {}));
    QVERIFY(testsupport::writeFile(app->GetClassesDir() + QStringLiteral("/Shown.class"), {}));
    QVERIFY(testsupport::writeFile(app->GetLibDir() + QStringLiteral("/shown.jar"), {}));
    // The refresh reads the folders again and fills each list with their file names.
    m_fixture.document()->updateAllViews(nullptr);
    QCOMPARE(m_fixture.items("IDC_LIST_JSP"), QStringList{"shown.jsp"});
    QCOMPARE(m_fixture.items("IDC_LIST_CLASS"), QStringList{"Shown.class"});
    QCOMPARE(m_fixture.items("IDC_LIST_JAR"), QStringList{"shown.jar"});
    // Removes the files again, so that later tests, such as emptyListShowsFocus, find the lists
    // empty.
    for (const QString &file : {app->GetJspDir() + QStringLiteral("/shown.jsp"),
                                app->GetClassesDir() + QStringLiteral("/Shown.class"),
                                app->GetLibDir() + QStringLiteral("/shown.jar")})
        QVERIFY(QFile::remove(file));
    // Puts back index.jsp, the home page a new document starts with.
    QVERIFY(m_fixture.document()->SetHomePage(QStringLiteral("index.jsp")));
}

void TestForm::controlsFoundById_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");

    QTest::newRow("1000") << IDC_APP_NAME << "IDC_APP_NAME";
    QTest::newRow("1003") << IDC_HOME_PAGE << "IDC_HOME_PAGE";
    QTest::newRow("1005") << IDC_LIST_CLASS << "IDC_LIST_CLASS";
    QTest::newRow("1006") << IDC_ADD_JSP << "IDC_ADD_JSP";
    QTest::newRow("1007") << IDC_RUN << "IDC_RUN";
    QTest::newRow("1008") << IDC_SET_HOME << "IDC_SET_HOME";
    QTest::newRow("1009") << IDC_LIST_JAR << "IDC_LIST_JAR";
    QTest::newRow("1010") << IDC_LIST_JSP << "IDC_LIST_JSP";
    QTest::newRow("1011") << IDC_ADD_CLASS << "IDC_ADD_CLASS";
    QTest::newRow("1012") << IDC_ADD_JAR << "IDC_ADD_JAR";
    // Labels and frames share -1: none of them is addressed.
    QTest::newRow("-1 static") << -1 << "";
    // The about box's id belongs to another template, so nothing on this form answers it.
    QTest::newRow("100 not on this form") << IDD_ABOUTBOX << "";
}

void TestForm::controlsFoundById()
{
    QFETCH(int, id);
    QFETCH(QString, name);

    // control(id) gives null for an id that no control of the form has.
    QWidget *control = view()->control(id);
    if (name.isEmpty()) {
        QVERIFY(!control);
        return;
    }
    QVERIFY(control);
    // The lookup by id must return the very widget that carries the name.
    QCOMPARE(control, view()->form()->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly));
}

void TestForm::eachNewShowsItsOwnRecord()
{
    // The one view serves every new document, showing the record that new
    // document built afresh from the install folder.
    QVERIFY(m_fixture.document()->SetHomePage(QStringLiteral("hello.jsp")));
    // The home edit shows the new home page right away.
    QCOMPARE(view()->control<QLineEdit>(IDC_HOME_PAGE)->text(), QStringLiteral("hello.jsp"));

    // Replaces the document while the same view stays in place.
    m_fixture.app().onFileNew();

    // The new document's record starts from index.jsp again and does not carry over hello.jsp.
    QCOMPARE(m_fixture.document()->webApp()->GetHomePage(), QStringLiteral("index.jsp"));
    QCOMPARE(view()->control<QLineEdit>(IDC_APP_NAME)->text(), QStringLiteral("brewdeck"));
    QCOMPARE(view()->control<QLineEdit>(IDC_HOME_PAGE)->text(), QStringLiteral("index.jsp"));
}

void TestForm::viewTakesItsCommands_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("hasUpdate");

    QTest::newRow("1006 add JSP") << IDC_ADD_JSP << false;
    QTest::newRow("1011 add CLASS") << IDC_ADD_CLASS << false;
    QTest::newRow("1012 add JAR") << IDC_ADD_JAR << false;
    // Only the menu commands among these rows have update handlers; the ids of the form's buttons
    // have none.
    QTest::newRow("32772 start") << ID_WEB_START << true;
    QTest::newRow("32773 stop") << ID_WEB_STOP << true;
    QTest::newRow("1007 run") << IDC_RUN << false;
    QTest::newRow("1008 set home") << IDC_SET_HOME << false;
    QTest::newRow("32775 remove files") << ID_FILE_REMOVE << true;
}

void TestForm::viewTakesItsCommands()
{
    QFETCH(int, id);
    QFETCH(bool, hasUpdate);

    // The view, first along the routing, is the one target that handles it.
    QVERIFY(view()->handlesCommand(id));
    QCOMPARE(view()->handlesUpdate(id), hasUpdate);
    // None of the document, frame or application handles the id, so along the route only the view
    // takes it.
    QVERIFY(!m_fixture.document()->handlesCommand(id));
    QVERIFY(!m_fixture.frame()->handlesCommand(id));
    QVERIFY(!m_fixture.app().handlesCommand(id));
}

void TestForm::listKeyboardSelectsWhatShowsFocus_data()
{
    // The keys pressed once Tab has brought the focus into the JSP list
    // (holding a.jsp to e.jsp), whether the lists are refilled first while
    // it keeps the focus, the rows then selected, the row showing the focus
    // (-1: none) and the page "H" then makes the home page (none: it changes
    // nothing).
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("refill");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("home");

    using Rows = QList<int>;
    // Focus that arrives by Tab alone selects nothing and sets no current row.
    QTest::newRow("Tab alone selects nothing") << QStringList{} << false << Rows{} << -1 << QString();
    QTest::newRow("Home") << QStringList{"Home"} << false << Rows{0} << 0 << "a.jsp";
    QTest::newRow("Up") << QStringList{"Up"} << false << Rows{0} << 0 << "a.jsp";
    QTest::newRow("PgUp") << QStringList{"PgUp"} << false << Rows{0} << 0 << "a.jsp";
    // With no current row yet, Down lands on the first item rather than the second.
    QTest::newRow("the first Down lands on the first item") << QStringList{"Down"} << false << Rows{0} << 0 << "a.jsp";
    QTest::newRow("Down twice") << QStringList{"Down", "Down"} << false << Rows{1} << 1 << "b.jsp";
    QTest::newRow("End") << QStringList{"End"} << false << Rows{4} << 4 << "e.jsp";
    QTest::newRow("End on the last item") << QStringList{"End", "End"} << false << Rows{4} << 4 << "e.jsp";
    QTest::newRow("Down on the last item") << QStringList{"End", "Down"} << false << Rows{4} << 4 << "e.jsp";
    // Two PgDown presses run past the end of a five-item list and stop on the last item.
    QTest::newRow("PgDn") << QStringList{"PgDown", "PgDown"} << false << Rows{4} << 4 << "e.jsp";
    QTest::newRow("Home after End") << QStringList{"End", "Home"} << false << Rows{0} << 0 << "a.jsp";
    // Ctrl+Space toggles the current row, here unselecting b.jsp; the current row stays at 1 and H
    // changes nothing.
    QTest::newRow("Ctrl+Space takes it away")
        << QStringList{"Down", "Down", "Ctrl+Space"} << false << Rows{} << 1 << QString();
    // Ctrl+Down moves the current row from none to row 0 without selecting it.
    QTest::newRow("Ctrl+Down moves the focus alone") << QStringList{"Ctrl+Down"} << false << Rows{} << 0 << QString();
    // Down selects row 0, two Ctrl+Down presses move the focus to row 2 and Ctrl+Space adds it:
    // rows 0 and 2 are selected, and H takes c.jsp, the current one.
    QTest::newRow("Ctrl+Down and Ctrl+Space add one")
        << QStringList{"Down", "Ctrl+Down", "Ctrl+Down", "Ctrl+Space"} << false << Rows{0, 2} << 2 << "c.jsp";
    QTest::newRow("Shift+Down extends") << QStringList{"Down", "Shift+Down", "Shift+Down"} << false << Rows{0, 1, 2} << 2
                                        << "c.jsp";
    // A plain Down after a Shift extension drops the extension and selects the single next row.
    QTest::newRow("Down after Shift+Down selects one")
        << QStringList{"Down", "Shift+Down", "Down"} << false << Rows{2} << 2 << "c.jsp";
    // Ctrl+A selects all five items without setting a current row; H then takes a.jsp, the first
    // of them.
    QTest::newRow("Ctrl+A selects all") << QStringList{"Ctrl+A"} << false << Rows{0, 1, 2, 3, 4} << -1 << "a.jsp";
    // The refill happens while the list has the focus; it must leave nothing selected and no
    // current row, so Down still lands on row 0.
    QTest::newRow("refilled, then Down") << QStringList{"Down"} << true << Rows{0} << 0 << "a.jsp";
    QTest::newRow("refilled, then Home") << QStringList{"Home"} << true << Rows{0} << 0 << "a.jsp";
    QTest::newRow("refilled, then End") << QStringList{"End"} << true << Rows{4} << 4 << "e.jsp";
    QTest::newRow("refilled, then PgDn") << QStringList{"PgDown"} << true << Rows{4} << 4 << "e.jsp";
    // After a refill, moving the focus away and back still selects nothing.
    QTest::newRow("refilled, Tab away and back") << QStringList{"Shift+Tab", "Tab"} << true << Rows{} << -1 << QString();
    // A selection made by keys survives the focus leaving the list and coming back.
    QTest::newRow("a choice survives Tab away and back")
        << QStringList{"Down", "Down", "Shift+Tab", "Tab"} << false << Rows{1} << 1 << "b.jsp";
}

void TestForm::listKeyboardSelectsWhatShowsFocus()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, refill);
    QFETCH(QList<int>, rows);
    QFETCH(int, current);
    QFETCH(QString, home);

    // Five pages, giving rows 0 to 4 in the data's expectations.
    const QStringList pages = {"a.jsp", "b.jsp", "c.jsp", "d.jsp", "e.jsp"};
    const CWebApp *app = m_fixture.document()->webApp();
    QVERIFY(app);
    QVERIFY(QDir().mkpath(app->GetJspDir()));
    for (const QString &page : pages)
        QVERIFY(testsupport::writeFile(app->GetJspDir() + QLatin1Char('/') + page, {}));
    m_fixture.document()->updateAllViews(nullptr);
    auto *homeEdit = view()->form()->findChild<QLineEdit *>(QStringLiteral("IDC_HOME_PAGE"));
    // What H must leave in place when the keys selected nothing.
    const QString homeBefore = homeEdit->text();

    auto *jars = view()->form()->findChild<QListWidget *>(QStringLiteral("IDC_LIST_JAR"));
    // The focus reaches the JSP list by Tab from the JAR list, the control just before it in the
    // tab order, just as a user's focus would.
    jars->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), jars);
    QTest::keyClick(jars, Qt::Key_Tab);
    QListWidget *list = m_fixture.list("IDC_LIST_JSP");
    QCOMPARE(QApplication::focusWidget(), list);
    if (refill) {
        // Refilled while the list keeps the focus, which is the case the refill rows cover.
        m_fixture.document()->updateAllViews(nullptr);
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(list->selectedItems().isEmpty());
    }
    for (const QString &key : keys) {
        // QKeySequence::fromString turns names such as Ctrl+Space or PgDown into a key with its
        // modifiers; only the first combination of the sequence is used.
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        // Each key goes to whichever widget has the focus at that moment, so Shift+Tab and Tab
        // reach the neighbour and then the list again.
        QTest::keyClick(QApplication::focusWidget(), combination.key(), combination.keyboardModifiers());
    }

    // Only what the keys chose is selected, and "H" takes only that.
    QCOMPARE(QApplication::focusWidget(), list);
    QList<int> selected;
    for (const QListWidgetItem *item : list->selectedItems())
        selected << list->row(item);
    // Sorted because the order of selectedItems() is not row order.
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, rows);
    QCOMPARE(list->currentRow(), current);
    QTest::mouseClick(view()->form()->findChild<QPushButton *>(QStringLiteral("IDC_SET_HOME")), Qt::LeftButton);
    // An empty expected page means H must leave the home page as it was.
    const QString expected = home.isEmpty() ? homeBefore : home;
    QCOMPARE(homeEdit->text(), expected);
    QCOMPARE(app->GetHomePage(), expected);
    // "H" leaves the list as it was.
    selected.clear();
    for (const QListWidgetItem *item : list->selectedItems())
        selected << list->row(item);
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, rows);
    // Removes the pages and puts the home page back, so the next row starts from the same state.
    for (const QString &page : pages)
        QVERIFY(QFile::remove(app->GetJspDir() + QLatin1Char('/') + page));
    QVERIFY(m_fixture.document()->SetHomePage(homeBefore));
}

void TestForm::emptyListShowsFocus()
{
    // Nothing else is drawn inside an empty list: what the focus adds is
    // the focus frame.
    QListWidget *list = m_fixture.list("IDC_LIST_JAR");
    // Empty because dataExchange removed the one JAR file it wrote.
    QCOMPARE(list->count(), 0);
    // Moves the focus elsewhere first, so that the first grab shows the unfocused list.
    view()->form()->findChild<QWidget *>(QStringLiteral("IDC_APP_NAME"))->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(!list->hasFocus());
    const QImage without = list->viewport()->grab().toImage();
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    const QImage with = list->viewport()->grab().toImage();
    // Any pixel difference counts; with no items in the list, the only difference can be the focus
    // indication.
    QVERIFY2(with != without, "the focused empty list looks the same as an unfocused one");
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
