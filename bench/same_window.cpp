// The fair yardstick of the start-up benchmark: Brewdeck's main window written
// the plain way in Qt Widgets, with nothing of Brewdeck's own code. The same
// menus, keys, toolbar, status bar panes, the 18 controls of the form at the
// pixels the program lays them out at (WenQuanYi Micro Hei 8 pt: a dialog
// unit is 1.5 px wide and 1.625 px high), the same icons (PNG renderings in
// its own resources), font and window size.
#include <QAction>
#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Set both on the form and on the application font, so the form and the window's bars use the same
// face.
const char kFamily[] = "WenQuanYi Micro Hei";

// Adds one PNG per listed size, named as in :/bench/about-16.png, so Qt can pick the rendering
// closest to the size it draws at.
QIcon icon(const char *name, std::initializer_list<int> sizes)
{
    QIcon result;
    for (int size : sizes)
        result.addFile(QStringLiteral(":/bench/%1-%2.png").arg(QLatin1String(name)).arg(size), QSize(size, size));
    return result;
}

// Each control helper parents the new widget to the form and places it at absolute pixels, so the
// form needs no layout. The given horizontal alignment is always combined with vertical centring.
QLabel *label(const char *text, QWidget *form, const QRect &at, Qt::Alignment align = Qt::AlignLeft)
{
    auto *result = new QLabel(QString::fromUtf8(text), form);
    result->setAlignment(align | Qt::AlignVCenter);
    result->setGeometry(at);
    return result;
}

QLineEdit *field(QWidget *form, const QRect &at)
{
    auto *result = new QLineEdit(form);
    result->setReadOnly(true);
    result->setGeometry(at);
    return result;
}

// The list never shows a horizontal scroll bar, only a vertical one when its items overflow.
QListWidget *list(QWidget *form, const QRect &at)
{
    auto *result = new QListWidget(form);
    result->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    result->setGeometry(at);
    return result;
}

QPushButton *button(const char *text, QWidget *form, const QRect &at)
{
    // Without autoDefault(false), a button that takes focus would become the default button that
    // Enter presses.
    auto *result = new QPushButton(QString::fromUtf8(text), form);
    result->setAutoDefault(false);
    result->setGeometry(at);
    return result;
}

QGroupBox *group(const char *text, QWidget *form, const QRect &at)
{
    auto *result = new QGroupBox(QString::fromUtf8(text), form);
    result->setGeometry(at);
    // lower() puts the frame beneath its siblings, so a group made after the controls it surrounds
    // (as 页面 and the untitled one are) does not cover them.
    result->lower();
    return result;
}

QWidget *makeForm()
{
    // The form has no parent here; the scroll area in main takes it over. Creation order also sets
    // the default tab order of the controls.
    auto *form = new QWidget;
    QFont font;
    font.setFamilies({QLatin1String(kFamily)});
    font.setPointSize(8);
    form->setFont(font);
    // The form keeps this size whatever its contents ask for.
    form->setFixedSize(470, 343);
    group("WEB 应用", form, {11, 11, 449, 88});
    label("WEB应用名称", form, {20, 36, 80, 18}, Qt::AlignRight);
    field(form, {111, 36, 288, 20});
    label("主页", form, {20, 63, 80, 18}, Qt::AlignRight);
    field(form, {111, 63, 288, 20});
    list(form, {137, 154, 113, 138});
    list(form, {252, 154, 113, 138});
    list(form, {21, 154, 113, 138});
    label("-JSP 文件", form, {27, 132, 87, 18});
    label("-CLASS 文件", form, {143, 132, 87, 18});
    label("-JAR 文件", form, {258, 132, 87, 18});
    button("+", form, {21, 297, 21, 23});
    button("+", form, {135, 297, 21, 23});
    button("+", form, {252, 297, 21, 23});
    group("页面", form, {11, 109, 372, 223});
    button("运行", form, {407, 36, 36, 23});
    group("", form, {396, 109, 63, 223});
    button("H", form, {41, 297, 21, 23});
    return form;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Setting the family on the application font as well carries it to the menus, toolbar and
    // status bar.
    QFont appFont = QApplication::font();
    appFont.setFamilies({QLatin1String(kFamily)});
    QApplication::setFont(appFont);

    QMainWindow window;
    // CustomizeWindowHint with only these hints leaves out the maximize button, which fits a
    // window of fixed size.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("Brewdeck - Brewdeck"));
    window.setWindowIcon(icon("brewdeck", {16, 32, 64, 128}));

    QMenu *file = window.menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addSeparator();
    // Closing the only window ends exec() and so the program.
    file->addAction(QStringLiteral("退出(&X)"), &window, &QWidget::close);
    QMenu *view = window.menuBar()->addMenu(QStringLiteral("视图(&V)"));
    QAction *toolBarItem = view->addAction(QStringLiteral("工具栏(&T)"));
    QAction *statusBarItem = view->addAction(QStringLiteral("状态栏(&S)"));
    toolBarItem->setCheckable(true);
    statusBarItem->setCheckable(true);
    view->addAction(QStringLiteral("服务器输出(&O)"));
    QMenu *web = window.menuBar()->addMenu(QStringLiteral("WEB服务(&W)"));
    QAction *start = web->addAction(icon("web-start", {16, 32}), QStringLiteral("启动 WEB服务"));
    QAction *stop = web->addAction(icon("web-stop", {16, 32}), QStringLiteral("停止 WEB服务"));
    QMenu *help = window.menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    QAction *about = help->addAction(icon("about", {16, 32}), QStringLiteral("关于 Brewdeck(&A)..."));
    // The icons stay on the toolbar but are hidden in the menus.
    for (QAction *action : {start, stop, about})
        action->setIconVisibleInMenu(false);
    // The server is not running yet.
    stop->setEnabled(false);

    // The accelerator table's keys.
    const QList<QKeySequence> keys = {
        Qt::CTRL | Qt::Key_N,      Qt::CTRL | Qt::Key_O,     Qt::CTRL | Qt::Key_S,         Qt::CTRL | Qt::Key_Z,
        Qt::CTRL | Qt::Key_X,      Qt::CTRL | Qt::Key_C,     Qt::CTRL | Qt::Key_V,         Qt::ALT | Qt::Key_Backspace,
        Qt::SHIFT | Qt::Key_Delete, Qt::CTRL | Qt::Key_Insert, Qt::SHIFT | Qt::Key_Insert, Qt::Key_F6,
        Qt::SHIFT | Qt::Key_F6,
    };
    for (const QKeySequence &key : keys) {
        // Each key gets an action with no handler, added to the window so that the shortcut is
        // taken anywhere in it.
        auto *action = new QAction(&window);
        action->setShortcut(key);
        window.addAction(action);
    }

    QToolBar *toolBar = window.addToolBar(QStringLiteral("工具栏"));
    toolBar->setMovable(false);
    // At 16 px, the toolbar draws the 16 px renderings of the icons.
    toolBar->setIconSize(QSize(16, 16));
    toolBar->addAction(start);
    toolBar->addAction(stop);
    toolBar->addSeparator();
    toolBar->addAction(about);

    QStatusBar *statusBar = window.statusBar();
    statusBar->setSizeGripEnabled(false);
    auto *message = new QLabel(QStringLiteral("就绪"));
    message->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A stretch of 1 gives the message pane all the width the permanent panes leave.
    statusBar->addWidget(message, 1);
    for (const char *key : {"CAP", "NUM", "SCRL"}) {
        auto *pane = new QLabel(QLatin1String(key));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // The width is the key name's text, plus both frame edges, plus one average character. It
        // is fixed before the text is cleared, so an empty pane keeps its room.
        pane->setFixedWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 2 * pane->frameWidth()
                            + pane->fontMetrics().averageCharWidth());
        // Shown only while its key is locked.
        pane->clear();
        statusBar->addPermanentWidget(pane);
    }

    auto *scroll = new QScrollArea;
    // The frameless scroll area holds the fixed-size form.
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(makeForm());
    window.setCentralWidget(scroll);
    // The form is 343 px high, so 73 px of the 416 remain for the menu bar, toolbar and status
    // bar.
    window.setFixedSize(470, 416);
    window.show();
    return QApplication::exec();
}
