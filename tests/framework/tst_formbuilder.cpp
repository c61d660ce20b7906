/*
 * Checks that buildForm turns a dialog template into widgets on a form. Before each test, init
 * builds a fresh form from the shared sample template with two callbacks: one records the icon ids
 * it is asked for and returns a 64 by 64 red icon, and the other records the ids of clicked
 * buttons. cleanup deletes the form. The tests cover lookup by id through FormControls, placement
 * in dialog units measured from the form's font, tab order and stacking, default buttons, icon
 * size, screen-reader names and label buddies. They also cover the family dialogFont picks and how
 * elidePath shortens a path to a width.
 */
#include "framework/DialogUnits.h"
#include "framework/FormBuilder.h"
#include "framework/ListBox.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

namespace {

// Id for controls that are never looked up; several entries carry it, yet byId finds nothing under
// it.
constexpr int IDC_STATIC = -1;
constexpr int kEdit = 2001;
constexpr int kList = 2002;
constexpr int kPlain = 2003;
constexpr int kDefault = 2004;
// Resource id the icon entry asks for; the icon callback receives this and not the control's own
// id.
constexpr int kIconResource = 77;

// A small template of every kind. The frame comes after the controls it
// surrounds, so only lowering it keeps it behind them; labels and frames sit
// between the tab stops and take no part in the tab order.
const fw::DialogResource &sample()
{
    using fw::ControlKind;
    // Each entry gives, by position, the kind, id, object name, text and a rectangle in dialog
    // units, then optionally a style, a resource id, the id a label names, an accessible name and
    // a description. The header gives the template id, title, font family, point size and size.
    static const fw::DialogResource dialog = {
        42, "Sample", "DejaVu Sans", 9, 200, 100,
        {
            {ControlKind::Icon, IDC_STATIC, "icon", nullptr, 4, 4, 20, 20, fw::NoStyle, kIconResource},
            {ControlKind::Label, IDC_STATIC, "right", "名称", 30, 4, 40, 10, fw::AlignRight, 0, kEdit},
            {ControlKind::ListBox, kList, "list", nullptr, 30, 20, 60, 50},
            // Names the list above it, and says so without its dash.
            {ControlKind::Label, IDC_STATIC, "listLabel", "-文件", 30, 72, 40, 8, fw::NoStyle, 0, kList, "文件"},
            {ControlKind::ReadOnlyEdit, kEdit, "edit", "", 74, 4, 100, 12},
            {ControlKind::PushButton, kPlain, "plain", "+", 100, 80, 14, 14, fw::NoStyle, 0, 0, "添加", "加一个文件"},
            {ControlKind::PushButton, kDefault, "default", "确定", 140, 80, 50, 14, fw::DefaultButton},
            {ControlKind::GroupBox, IDC_STATIC, "frame", "框", 2, 2, 196, 96},
        },
    };
    // A function-local static, built once and shared by every test, so all tests see the same
    // template.
    return dialog;
}

} // namespace

// A form made from its dialog template: every control where the template puts
// it, in its tab order, found by its id, and its buttons reporting their ids.
class TestFormBuilder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsByIdAndGeometry_data();
    void controlsByIdAndGeometry();
    void tabOrderFollowsTemplateAndFramesStayBehind();
    void buttonsReportTheirIds();
    void iconIsDrawnAtItsOwnSize();
    void screenReaderNames_data();
    void screenReaderNames();
    void fontNamesOnlyInstalledFamilies_data();
    void fontNamesOnlyInstalledFamilies();
    void longPathsKeepTheirName_data();
    void longPathsKeepTheirName();

private:
    // Owned by the test and the parent of every built control; deleting it in cleanup takes the
    // controls with it.
    QWidget *m_form = nullptr;
    // Holds pointers into the current form; after cleanup they dangle until the next init replaces
    // them.
    fw::FormControls m_controls;
    // Ids passed to the click callback, in the order the clicks arrived.
    QList<int> m_clicked;
    QList<int> m_iconsAsked;
};

void TestFormBuilder::init()
{
    m_clicked.clear();
    m_iconsAsked.clear();
    m_form = new QWidget;
    // The font is set before the units are measured from it; the tests measure again from
    // m_form->font() and expect the same pixel rectangles.
    m_form->setFont(fw::dialogFont(sample()));
    const fw::DialogUnits units(m_form->font());
    m_controls = fw::buildForm(
        m_form, units, sample(),
        [this](int id) {
            m_iconsAsked << id;
            // Larger than the 32 pixels the icon is shown at, so the size test can tell scaling
            // apart from copying the image's size.
            QPixmap image(64, 64);
            image.fill(Qt::red);
            return QIcon(image);
        },
        [this](int id) { m_clicked << id; });
    // Shown and exposed so that focus, key clicks and accessibility queries reach the controls.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TestFormBuilder::cleanup()
{
    // Deleting the parent deletes every control built on it.
    delete m_form;
    m_form = nullptr;
}

// Only controls with their own id appear here; the icon, labels and frame carry IDC_STATIC.
void TestFormBuilder::controlsByIdAndGeometry_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("units");

    QTest::newRow("edit") << kEdit << "edit" << "QLineEdit" << QRect(74, 4, 100, 12);
    // The meta-object's class name is fully qualified, so the namespace is part of the expected
    // name.
    QTest::newRow("list") << kList << "list" << "fw::ListBox" << QRect(30, 20, 60, 50);
    QTest::newRow("plain button") << kPlain << "plain" << "QPushButton" << QRect(100, 80, 14, 14);
    QTest::newRow("default button") << kDefault << "default" << "QPushButton" << QRect(140, 80, 50, 14);
}

void TestFormBuilder::controlsByIdAndGeometry()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, units);

    QWidget *control = m_controls.byId(id);
    QVERIFY(control);
    QCOMPARE(control->objectName(), name);
    QCOMPARE(control->parentWidget(), m_form);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    const fw::DialogUnits du(m_form->font());
    // Converted by the same DialogUnits as the form's font gives, so this fails if the builder
    // measured with another font or used the numbers as pixels.
    QCOMPARE(control->geometry(), du.rect(units.x(), units.y(), units.width(), units.height()));
    // Nothing else answers to the id; the unaddressed ones answer to none.
    QVERIFY(!m_controls.byId(IDC_STATIC));
    QVERIFY(!m_controls.byId(12345));
    // None of the four ids belongs to a label, so the typed lookup returns null when the control
    // is of another type rather than casting it.
    QVERIFY(!m_controls.byId<QLabel>(id));
}

void TestFormBuilder::tabOrderFollowsTemplateAndFramesStayBehind()
{
    // The list comes first among the controls that take focus; the icon and the label before it in
    // the template take none.
    QWidget *first = m_controls.byId(kList);
    first->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QStringList visited;
    // Four presses visit the four focusable controls, in template order rather than screen order;
    // the edit is placed to the right of the list.
    for (int i = 0; i < 4; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, (QStringList{"list", "edit", "plain", "default"}));

    // The frame, made last, is at the bottom of the stack.
    const QList<QWidget *> stack = m_form->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // lower() moves a widget to the start of its parent's child list, so the frame being first
    // although made last shows it was lowered.
    QCOMPARE(stack.constFirst()->objectName(), QStringLiteral("frame"));
    auto *frame = m_form->findChild<QGroupBox *>(QStringLiteral("frame"));
    QCOMPARE(frame->focusPolicy(), Qt::NoFocus);
    auto *label = m_form->findChild<QLabel *>(QStringLiteral("right"));
    // The right-aligned style also centres vertically; plain text keeps the template's text from
    // being read as rich text.
    QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(m_controls.byId<QLineEdit>(kEdit)->isReadOnly());
}

void TestFormBuilder::buttonsReportTheirIds()
{
    auto *plain = m_controls.byId<QPushButton>(kPlain);
    auto *byDefault = m_controls.byId<QPushButton>(kDefault);
    // Without autoDefault the glyph button never becomes default by taking focus; only the
    // DefaultButton style makes a button the default.
    QVERIFY(!plain->isDefault());
    QVERIFY(!plain->autoDefault());
    QVERIFY(byDefault->isDefault());

    QTest::mouseClick(plain, Qt::LeftButton);
    QTest::mouseClick(byDefault, Qt::LeftButton);
    QTest::mouseClick(plain, Qt::LeftButton);
    // Each click is reported once, in order, with the clicked button's template id.
    QCOMPARE(m_clicked, (QList<int>{kPlain, kDefault, kPlain}));
}

void TestFormBuilder::iconIsDrawnAtItsOwnSize()
{
    // Exactly one request, made while the form was built, with the resource id rather than the
    // control's id.
    QCOMPARE(m_iconsAsked, QList<int>{kIconResource});
    auto *icon = m_form->findChild<QLabel *>(QStringLiteral("icon"));
    QVERIFY(icon);
    const fw::DialogUnits du(m_form->font());
    // Placed by the template, sized by the icon: 32 pixels, not 20 units.
    QCOMPARE(icon->geometry(), QRect(du.x(4), du.y(4), 32, 32));
    QVERIFY(!icon->pixmap().isNull());
    // deviceIndependentSize divides by the device pixel ratio, so the check holds on high-density
    // screens too.
    QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
}

void TestFormBuilder::screenReaderNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("label");

    // The last column names the label expected to point at the control, or is empty where none
    // does.
    QTest::newRow("edit, by the label before it") << "edit" << "名称" << "" << "right";
    QTest::newRow("list, by the label after it") << "list" << "文件" << "" << "listLabel";
    QTest::newRow("glyph button, by the table") << "plain" << "添加" << "加一个文件" << "";
    QTest::newRow("button with a text") << "default" << "确定" << "" << "";
}

void TestFormBuilder::screenReaderNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, label);

    auto *widget = m_form->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(spoken);
    QCOMPARE(spoken->text(QAccessible::Name), name);
    // An empty description is expected wherever the template gives none.
    QCOMPARE(spoken->text(QAccessible::Description), description);
    if (!label.isEmpty()) {
        auto *labelWidget = m_form->findChild<QLabel *>(label);
        QVERIFY(labelWidget);
        // The buddy comes from the id in the label's template entry; the list's label follows the
        // list and still names it.
        QCOMPARE(labelWidget->buddy(), widget);
        // The label says which control it names.
        const auto named = QAccessible::queryAccessibleInterface(labelWidget)->relations(QAccessible::Labelled);
        // Exactly one control is named by each label.
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.first().first->object(), widget);
    }
    // Nothing of it is visible: the button still shows its glyph.
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), control == QLatin1String("plain") ? QStringLiteral("+") : name);
}

void TestFormBuilder::fontNamesOnlyInstalledFamilies_data()
{
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<bool>("named");
    QTest::newRow("installed") << QByteArray("DejaVu Sans") << true;
    // The family is matched without regard to case.
    QTest::newRow("installed, other case") << QByteArray("dejavu sans") << true;
    QTest::newRow("not installed") << QByteArray("Microsoft Sans Serif") << false;
    // An empty family names nothing, as a family that is not installed does.
    QTest::newRow("none") << QByteArray() << false;
}

// A family that is not installed is left out (naming it first sends every
// text through a search of all fonts); the application's follow either way.
void TestFormBuilder::fontNamesOnlyInstalledFamilies()
{
    QFETCH(QByteArray, family);
    QFETCH(bool, named);
    // A template with no controls; only its family and the point size 11 matter here.
    const fw::DialogResource dialog = {43, "", family.constData(), 11, 10, 10, {}};
    const QFont font = fw::dialogFont(dialog);
    const QStringList appFamilies = QApplication::font().families();
    // When named, the template's family comes first, ahead of all the application font's families.
    QCOMPARE(font.families(), named ? QStringList{QString::fromLatin1(family)} + appFamilies : appFamilies);
    // The template's point size is kept whether or not its family was used.
    QCOMPARE(font.pointSize(), 11);
}

void TestFormBuilder::longPathsKeepTheirName_data()
{
    QTest::addColumn<QString>("path");
    // Only its width matters: the width elidePath is given is this text's advance in the
    // application font.
    QTest::addColumn<QString>("room"); // a text exactly as wide as the room
    QTest::addColumn<QString>("shown");

    // Four folders and a file name, so each case can drop folders one at a time.
    const QString deep = QStringLiteral("com/example/courses/servlets/HelloServlet.class");
    QTest::newRow("fits") << deep << deep << deep;
    QTest::newRow("all but one folder") << deep << QStringLiteral("com/…/courses/servlets/HelloServlet.class")
                                        << QStringLiteral("com/…/courses/servlets/HelloServlet.class");
    QTest::newRow("the last folder") << deep << QStringLiteral("com/…/servlets/HelloServlet.class")
                                     << QStringLiteral("com/…/servlets/HelloServlet.class");
    // The trailing X widens the room a little past the last-folder form, but not enough for
    // courses/ too; the result stays the last-folder form, so whole folders are dropped and none
    // is cut partway.
    QTest::newRow("room between two") << deep << QStringLiteral("com/…/servlets/HelloServlet.classX")
                                      << QStringLiteral("com/…/servlets/HelloServlet.class");
    QTest::newRow("first folder and name") << deep << QStringLiteral("com/…/HelloServlet.class")
                                           << QStringLiteral("com/…/HelloServlet.class");
    QTest::newRow("the name alone") << deep << QStringLiteral("…/HelloServlet.class")
                                    << QStringLiteral("…/HelloServlet.class");
    // With room for only the ellipsis and the name, even the first folder gives way.
    QTest::newRow("one folder") << QStringLiteral("第一课/作业-提交.jsp") << QStringLiteral("…/作业-提交.jsp")
                                << QStringLiteral("…/作业-提交.jsp");
    // A file name with no folders, cut in its middle; the exact result depends on the font, so
    // only its shape is checked below.
    QTest::newRow("a long name") << QStringLiteral("taglibs-standard-impl-1.2.5.jar") << QStringLiteral("taglibs-sta")
                                 << QString();
}

// A path too long for its list keeps its file's name, and its first folder
// when there is room, cutting the folders between; a name alone is cut in
// its middle.
void TestFormBuilder::longPathsKeepTheirName()
{
    QFETCH(QString, path);
    QFETCH(QString, room);
    QFETCH(QString, shown);
    const QFontMetrics metrics(QApplication::font());
    // The width is exactly the room text's advance, so the fits row tests the boundary where equal
    // width still counts as fitting.
    const int width = metrics.horizontalAdvance(room);
    const QString elided = fw::elidePath(path, metrics, width);
    // Checked in every row: the result never exceeds the width.
    QVERIFY2(metrics.horizontalAdvance(elided) <= width, qPrintable(elided));
    if (!shown.isEmpty()) {
        QCOMPARE(elided, shown);
    } else {
        // U+2026 is the horizontal ellipsis; the first three and last three characters of the name
        // must survive the cut.
        QVERIFY2(elided.contains(QChar(0x2026)) && elided.startsWith(path.left(3)) && elided.endsWith(path.right(3)),
                 qPrintable(elided));
    }
}

QTEST_MAIN(TestFormBuilder)
#include "tst_formbuilder.moc"
