#include "app/MainFrame.h"
#include "framework/CommandIds.h"
#include "framework/FileDialogs.h"
#include "model/BrewdeckDoc.h"
#include "model/WebApp.h"
#include "platform/FontPreference.h"
#include "ProgramFixture.h"
#include "res/resource.h"
#include "TestSupport.h"
#include "view/BrewdeckView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool hasHan(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    }
    return false;
}

// Every visible text of the widget's buttons and labels, with where it is.
QStringList englishTexts(QWidget *dialog)
{
    QStringList english;
    for (auto *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(dialog) && !button->text().isEmpty() && !hasHan(button->text()))
            english << QStringLiteral("button ") + button->text();
    }
    for (auto *label : dialog->findChildren<QLabel *>()) {
        // Labels that show a file's name or a folder are no words.
        if (label->isVisibleTo(dialog) && label->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}")))
            && !hasHan(label->text()))
            english << QStringLiteral("label ") + label->text();
    }
    return english;
}

} // namespace

// Qt's own texts speak the program's language whatever the user's locale:
// the suite runs once under LANG=C and once under LANG=en_US.UTF-8, and opens
// the real dialogs as the user does.
class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void fileDialogs_data();
    void fileDialogs();
    void messageBoxButtons();
    void progressDialog();
    void editContextMenu();
    void fileTypeColumn();
    void fileTimeColumn();
    void fileTimeColumnOfHostileEntries();
    void preferredFamily_data();
    void preferredFamily();
    void textIsInTheLanguagesFamily();

private:
    std::unique_ptr<testsupport::ProgramFixture> m_fixture;
    QTemporaryDir m_files;
};

void TestTranslation::initTestCase()
{
    qInfo("LANG=%s LC_ALL=%s", qgetenv("LANG").constData(), qgetenv("LC_ALL").constData());
    m_fixture = std::make_unique<testsupport::ProgramFixture>();
    QVERIFY(m_fixture->newDocument());
    QVERIFY(QTest::qWaitForWindowExposed(m_fixture->frame()));
}

void TestTranslation::cleanup()
{
    const QStringList unexpected = m_fixture->dialogs().unexpected();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(", "))));
    m_fixture->dialogs().clear();
    m_fixture->closeLeftoverWindows();
}

void TestTranslation::fileDialogs_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("title"); // empty: Qt's own default title

    QTest::newRow("Open") << int(fw::ids::ID_FILE_OPEN) << QStringLiteral("打开");
    QTest::newRow("Save As (untitled)") << int(fw::ids::ID_FILE_SAVE) << QStringLiteral("另存为");
    QTest::newRow("+ JSP") << int(IDC_ADD_JSP) << QString();
    QTest::newRow("+ CLASS") << int(IDC_ADD_CLASS) << QString();
    QTest::newRow("+ JAR") << int(IDC_ADD_JAR) << QString();
}

void TestTranslation::fileDialogs()
{
    QFETCH(int, command);
    QFETCH(QString, title);

    QString seenTitle;
    QStringList english;
    QStringList labels;
    bool timesInLanguage = false;
    m_fixture->dialogs().expect([&](QDialog *modal) {
        seenTitle = modal->windowTitle();
        if (auto *details = modal->findChild<QTreeView *>(QStringLiteral("treeView")))
            timesInLanguage = qobject_cast<fw::FileTimeDelegate *>(details->itemDelegateForColumn(3)) != nullptr;
        english = englishTexts(modal);
        for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            if (auto *label = modal->findChild<QLabel *>(QLatin1String(name)))
                labels << label->text();
        }
        modal->close();
    });
    m_fixture->frame()->routeCommand(command);

    QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(", "))));
    QCOMPARE(labels.size(), 3);
    for (const QString &label : std::as_const(labels))
        QVERIFY2(hasHan(label), qPrintable(label));
    QVERIFY(timesInLanguage);
    // The "+" dialogs have no title of the program's: Qt's own, in Chinese.
    QVERIFY2(hasHan(seenTitle), qPrintable(seenTitle));
    if (!title.isEmpty())
        QCOMPARE(seenTitle, title);
}

void TestTranslation::messageBoxButtons()
{
    // New on a modified document asks with Qt's standard buttons.
    m_fixture->document()->setModifiedFlag(true);
    QStringList buttons;
    m_fixture->dialogs().expect([&](QDialog *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        box->button(QMessageBox::Cancel)->click();
    });
    m_fixture->frame()->routeCommand(fw::ids::ID_FILE_NEW);
    m_fixture->document()->setModifiedFlag(false);

    QCOMPARE(buttons.size(), 3);
    for (const QString &text : std::as_const(buttons))
        QVERIFY2(hasHan(text), qPrintable(text));

    // The framework's own message box has Qt's OK button.
    QString ok;
    m_fixture->dialogs().expect([&](QDialog *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        ok = box->buttons().value(0) ? box->buttons().value(0)->text() : QString();
        modal->close();
    });
    fw::Application::messageBox(QStringLiteral("x"));
    QVERIFY2(hasHan(ok), qPrintable(ok));
}

void TestTranslation::progressDialog()
{
    // A file large enough to show the copy's progress.
    QVERIFY(QDir().mkpath(m_fixture->document()->webApp()->GetLibDir()));
    const QString source = m_files.filePath(QStringLiteral("big.jar"));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(40 * 1024 * 1024));
    }
    QStringList english;
    bool seen = false;
    m_fixture->dialogs().expect(testsupport::chooseFile(source));
    m_fixture->dialogs().expectProgress([&](QDialog *modal) {
        if (auto *progress = qobject_cast<QProgressDialog *>(modal); progress && progress->isVisible()) {
            seen = true;
            english = englishTexts(progress);
        }
    });
    m_fixture->frame()->routeCommand(IDC_ADD_JAR);
    QFile::remove(m_fixture->document()->webApp()->GetLibDir() + QStringLiteral("/big.jar"));

    // A failed copy says why in a message box that nobody expected.
    const QStringList unexpected = m_fixture->dialogs().unexpected();
    m_fixture->dialogs().clear();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(", "))));
    QVERIFY2(seen, "no progress dialog showed");
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(", "))));
}

void TestTranslation::editContextMenu()
{
    auto *edit = m_fixture->view()->form()->findChild<QLineEdit *>(QStringLiteral("IDC_APP_NAME"));
    QVERIFY(edit);
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList english;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && !hasHan(action->text()))
            english << action->text();
    }
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(", "))));
}

// The file dialog's type column names a folder through the icon provider.
void TestTranslation::fileTypeColumn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(QFileIconProvider().type(QFileInfo(dir.path())), QStringLiteral("文件夹"));
}

// A file's time reads as the program's language writes it, not as the
// system's locale does (this suite also runs under LANG=C).
void TestTranslation::fileTimeColumn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("lesson.jsp"));
    QVERIFY(testsupport::writeFile(file, "<p/>"));
    const QDateTime changed(QDate(2026, 12, 1), QTime(9, 5));
    QFile touched(file);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(changed, QFileDevice::FileModificationTime));
    touched.close();

    QFileSystemModel model;
    const QModelIndex folder = model.setRootPath(dir.path());
    QTRY_COMPARE(model.rowCount(folder), 1);
    const QModelIndex row = model.index(0, 3, folder);
    const QString shown = fw::FileTimeDelegate::text(row);
    QCOMPARE(shown, QLocale(QLocale::Chinese, QLocale::China).toString(changed, QLocale::ShortFormat));
    QVERIFY2(shown.startsWith(QStringLiteral("2026/12/1")), qPrintable(shown));
    QCOMPARE(fw::FileTimeDelegate::text(QModelIndex()), QString());
}

// Names a shell would misread, a newline, bytes that are no UTF-8 and the
// longest name a folder takes, beside a pipe nobody writes to and a link to
// nothing: whatever Qt's dialog lists reads as a time in the program's
// language, and the listing neither blocks on the pipe nor runs a name.
void TestTranslation::fileTimeColumnOfHostileEntries()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    for (const QByteArray &name : {QByteArray("it's \"quoted\" $(touch X).jsp"), QByteArray("two\nlines.jsp"),
                                   QByteArray("bad \xff\xfe.jsp"), QByteArray(251, 'a') + ".jsp"}) {
        const int fd = ::open((folder + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY2(fd >= 0, name.constData());
        ::close(fd);
    }
    QCOMPARE(::mkfifo((folder + "pipe.jsp").constData(), 0644), 0);
    QCOMPARE(::symlink("nowhere", (folder + "dangling.jsp").constData()), 0);

    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(dir.path());
    const auto listed = [&model, &root] {
        QStringList names;
        for (int i = 0; i < model.rowCount(root); ++i)
            names << model.fileName(model.index(i, 0, root));
        return names;
    };
    for (const QString &name : {QStringLiteral("it's \"quoted\" $(touch X).jsp"), QStringLiteral("two\nlines.jsp"),
                                QString(251, QLatin1Char('a')) + QStringLiteral(".jsp")})
        QTRY_VERIFY2(listed().contains(name), qPrintable(listed().join(QLatin1Char('|'))));
    const QRegularExpression chineseTime(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}$"));
    for (int i = 0; i < model.rowCount(root); ++i) {
        const QModelIndex row = model.index(i, 3, root);
        const QString shown = fw::FileTimeDelegate::text(row);
        const QString name = model.fileName(model.index(i, 0, root));
        QVERIFY2(chineseTime.match(shown).hasMatch(), qPrintable(name + QStringLiteral(": ") + shown));
    }
    QVERIFY(!QFileInfo::exists(QStringLiteral("X")));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("X"))));
}

void TestTranslation::preferredFamily_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("found");

    QTest::newRow("Simplified Chinese") << QStringLiteral("zh-cn") << true;
    QTest::newRow("no language") << QString() << false;
    QTest::newRow("a language no font has") << QStringLiteral("x-brewdeck") << false;
    QTest::newRow("not ASCII") << QStringLiteral("中文") << false;
}

// The font configuration's own choice, and only a family that has the
// language's characters.
void TestTranslation::preferredFamily()
{
    QFETCH(QString, language);
    QFETCH(bool, found);
    const QString family = platform::preferredSansFamily(language);
    QCOMPARE(!family.isEmpty(), found);
    if (found)
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese), qPrintable(family));
}

// Menus, bars and dialogs are drawn in that family, and so is the form, whose
// template names a Windows family that is not installed here.
void TestTranslation::textIsInTheLanguagesFamily()
{
    const QString family = platform::preferredSansFamily(QStringLiteral("zh-cn"));
    QVERIFY(!family.isEmpty());
    QCOMPARE(QApplication::font().families(), QStringList{family});
    QCOMPARE(QFontInfo(m_fixture->frame()->menuBar()->font()).family(), family);
    if (QFontDatabase::hasFamily(QStringLiteral("Microsoft Sans Serif")))
        QSKIP("the form's own family is installed here");
    QWidget *form = m_fixture->view()->findChild<QLineEdit *>(QStringLiteral("IDC_APP_NAME"))->parentWidget();
    QCOMPARE(QFontInfo(form->font()).family(), family);
    QCOMPARE(form->font().pointSize(), 8);
}

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
