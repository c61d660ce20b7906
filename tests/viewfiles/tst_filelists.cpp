/*
 * Drives the program's three file lists through a fixture that lays out a web application folder
 * on disk. lay() writes files, folders and links, a new or opened document fills the lists, and
 * each test compares the list texts, tooltips and accessible text with what the tree holds. The
 * remove tests select lines and ask for removal by key or context menu. They answer the queued
 * question and message boxes through the fixture's dialog driver, then check the tree, the trash's
 * files and records, and the reload marker. init() builds a fresh fixture before every test
 * function and data row, and cleanup() drops it.
 */
#include "FileHelpers.h"
#include "model/AppReload.h"
#include "model/BrewdeckDoc.h"
#include "platform/Trash.h"
#include "ProgramFixture.h"
#include "view/BrewdeckView.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>

namespace {

// A file's data, or where it links to for a link.
QByteArray fileData(const QString &path)
{
    // readlink needs no more room than a path; a plain file makes it fail, so the size is negative
    // and the data is read instead.
    char target[4096];
    // readlink does not end the target with a zero byte, so only the returned size is used to
    // build the text.
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    // Prefixing the target keeps a link and a file whose content happens to equal the target text
    // from comparing equal: a link to real.jsp reads as "link to real.jsp".
    return size >= 0 ? "link to " + QByteArray(target, size) : testsupport::readFile(path);
}

// What the trash holds: each trashed file's content by the original path its
// record names. A record without its file, or a file without its record,
// is listed under "<unpaired>".
QMap<QString, QByteArray> trashContents(const QString &trashDir)
{
    // Keyed by original path, so comparing with a map built from the selection's paths checks both
    // where each file came from and what it held.
    QMap<QString, QByteArray> contents;
    const QDir info(trashDir + QStringLiteral("/info"));
    const QDir files(trashDir + QStringLiteral("/files"));
    // Every file in files/ starts out unpaired; each record that finds its file strikes that name
    // off, so whatever is left had no record.
    QStringList unpaired = files.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Only names ending in .trashinfo count as records, and hidden ones are included so a record
    // for a dotted name is not missed.
    for (const QString &record : info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden)) {
        // The record for files/page0001.jsp is info/page0001.jsp.trashinfo, so cutting the suffix
        // gives the file's name in files/.
        const QString name = record.chopped(int(qstrlen(".trashinfo")));
        // The record's text is parsed by the platform code under test; an empty optional means the
        // record names no path it can read.
        const std::optional<QByteArray> path = platform::trashInfoPath(testsupport::readFile(info.filePath(record)));
        // A record with no readable path, or one whose file is missing or already matched, is
        // counted as unpaired. The short-circuit leaves the file list untouched when the path is
        // missing.
        if (!path || !unpaired.removeOne(name)) {
            // QMap::insert replaces, so however many strays there are the key holds one entry; the
            // tests only check that the key is absent or that the whole map matches.
            contents.insert(QStringLiteral("<unpaired>"), record.toUtf8());
            continue;
        }
        // The trashed file is read the same way as the original, so a trashed link still compares
        // as "link to …".
        contents.insert(QFile::decodeName(*path), fileData(files.filePath(name)));
    }
    // Runs after all records are matched, so only files that no record claimed are added here.
    for (const QString &name : std::as_const(unpaired))
        contents.insert(QStringLiteral("<unpaired>"), name.toUtf8());
    return contents;
}

// Sets or clears a file's immutable flag, which even root cannot get round;
// the system's error, or 0.
int setImmutable(const QString &path, bool on)
{
    // Read-only is enough for the flag ioctls. O_NONBLOCK keeps the open from waiting if the path
    // is a FIFO or a device.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Returns errno straight away, before anything else can change it.
    if (fd < 0)
        return errno;
    int flags = 0;
    // The flags are read first so that only the immutable bit changes and any other flags the file
    // has are written back as they were.
    int error = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : errno;
    if (error == 0) {
        // Setting sets the bit, clearing masks it out; clearing a flag that was never set is
        // harmless, which the restore guard in the failure test relies on.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // errno is taken before close() so that close cannot overwrite the error that is returned.
        error = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
    }
    ::close(fd);
    // Zero means the flag now has the asked state. A file system without these flags fails the
    // ioctl, and the immutable test then skips.
    return error;
}

// What the list's context menu offered.
struct MenuSeen
{
    // Set only once a visible popup menu was found; a test that expects a menu fails on it staying
    // false.
    bool shown = false;
    // Empty when the menu has no action named "removeFiles".
    QString text;
    // False both when the action is disabled and when it is missing.
    bool enabled = false;
    // The menu's top-left as shown, in global coordinates, compared with where a keyboard-opened
    // menu should appear.
    QPoint at;
};

// Once the list's context menu shows, notes it and clicks its item (when
// `pick` and it is enabled) or closes it.
void answerMenu(MenuSeen *seen, bool pick)
{
    // A zero timer runs from the next event-loop pass, so the watcher can be armed before the key
    // or click that opens the menu and still runs while the menu is open.
    QTimer::singleShot(0, qApp, [seen, pick] {
        QMenu *menu = nullptr;
        // qWaitFor keeps processing events while polling, which lets the menu finish showing. It
        // gives up after 5000 ms.
        const bool shown = QTest::qWaitFor([&menu] {
            // The action is found by object name, not by its text, so the text can be checked
            // separately.
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }, 5000);
        // Not shown: "seen" stays unset, which the test reports.
        if (!shown)
            return;
        // A popup's pos() is already global, which is what the keyboard position check compares
        // against.
        QAction *remove = menu->findChild<QAction *>(QStringLiteral("removeFiles"));
        seen->shown = true;
        seen->text = remove ? remove->text() : QString();
        seen->enabled = remove && remove->isEnabled();
        seen->at = menu->pos();
        // A disabled item is never clicked; the menu is closed instead so the test can go on, and
        // no question is asked.
        if (pick && seen->enabled)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
        else
            menu->close();
    });
}

// Answers the question about removing files: "yes" with the Return key, which
// presses the default button; "no" with its button; "escape" with the key.
testsupport::DialogDriver::Answer answerRemove(const QString &how, QString *text, bool *defaultIsYes)
{
    // Every result is written through the pointers the caller passes in, so those variables must
    // live until the driver has answered the dialog.
    return [how, text, defaultIsYes](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // QVERIFY returns from this lambda only; the driver's count of pending answers is what
        // then shows the test why it failed.
        QVERIFY(box);
        *text = box->text();
        *defaultIsYes = box->defaultButton() == box->button(QMessageBox::Yes);
        // "yes" uses Return rather than clicking Yes, so a wrong default button would keep the
        // files and the test would see it.
        if (how == QLatin1String("yes"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == QLatin1String("no"))
            box->button(QMessageBox::No)->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
        // If the key or click did not close the box, rejecting it keeps the program from waiting
        // on an open dialog for the rest of the test.
        if (box->isVisible())
            box->reject();
    };
}

} // namespace

// The three lists show the web application's folders as they are at each
// update: the pages of the application's tree outside WEB-INF and META-INF
// and the classes of the classes folder's tree, by their paths, and the lib
// folder's own JARs; nothing else.
class TestFileLists : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and before each data row, so each row starts with its own
    // empty application folder.
    void init();
    void cleanup();

    void listsTheFoldersOwnMatchingFiles_data();
    void listsTheFoldersOwnMatchingFiles();
    void documentWithoutWebAppShowsNoFiles_data();
    void documentWithoutWebAppShowsNoFiles();
    void namesNotUtf8AreLeftOutAndToldOnce();
    void thousandsOfSuchNamesFitOnTheScreen();
    void entriesAreCutInTheMiddleAndTellTheirPath_data();
    void entriesAreCutInTheMiddleAndTellTheirPath();

    void removeMovesTheSelectionToTheTrash_data();
    void removeMovesTheSelectionToTheTrash();
    void removeFailuresAreToldOnceAndTheRestGoes_data();
    void removeFailuresAreToldOnceAndTheRestGoes();
    void removeAThousandFilesInOneStep();
    void removeRefusesWhatChangedWhileAsked_data();
    void removeRefusesWhatChangedWhileAsked();

private:
    // Selects the lines of the list by their texts, the first of them
    // current, and gives the list the focus.
    QListWidget *selectLines(const char *listName, const QStringList &texts) const;
    // Asks for the list's remove command the given way: "Delete", the context
    // menu by "mouse", by the "Menu key" or by "Shift+F10".
    void askRemove(QListWidget *list, const QString &how, MenuSeen *seen) const;

    // Lays out entries under the application folder: "name" is a file,
    // "name/" a folder, "name -> target" a symbolic link.
    bool lay(const QStringList &entries) const;

    // Owns the folders, document, view and dialog driver of one test; resetting it ends them all.
    std::unique_ptr<testsupport::ProgramFixture> m_fixture;
};

void TestFileLists::init()
{
    m_fixture = std::make_unique<testsupport::ProgramFixture>();
    // A fixture that could not set itself up fails here, before any folder is laid out.
    QVERIFY(m_fixture->isValid());
}

void TestFileLists::cleanup()
{
    // Dropped after each row so the next one starts with fresh folders.
    m_fixture.reset();
}

bool TestFileLists::lay(const QStringList &entries) const
{
    // Entries are laid in the given order, so a link should come after what it points to when the
    // target must exist, as in "link.jsp -> real.jsp".
    for (const QString &entry : entries) {
        // Paths are taken below the application folder, so the entries in the data tables use
        // forward slashes relative to it.
        const QString app = m_fixture->appDir() + QLatin1Char('/');
        // A trailing slash makes a folder, which lets a test make a folder whose name looks like a
        // page or a JAR.
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(app + entry))
                return false;
        } else if (const qsizetype arrow = entry.indexOf(QLatin1String(" -> ")); arrow > 0) {
            // arrow > 0 needs a name before the arrow. The target is stored as written, so
            // "link.jsp -> real.jsp" makes a relative link that resolves inside its own folder.
            if (!QFile::link(entry.mid(arrow + 4), app + entry.left(arrow)))
                return false;
        } else if (!testsupport::writeFile(app + entry, entry.toUtf8())) {
            return false;
        }
    }
    return true;
}

// Each row lays entries, removes folders, then names the exact texts, in order, the three lists
// must show.
void TestFileLists::listsTheFoldersOwnMatchingFiles_data()
{
    QTest::addColumn<QStringList>("entries");
    // Paths below the application folder to delete after laying; an empty path means the
    // application folder itself.
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("jsp");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QStringList>("jars");

    // No entries at all: every list empty and no message.
    QTest::newRow("empty folders") << QStringList() << QStringList() << QStringList() << QStringList() << QStringList();
    QTest::newRow("one of each kind")
        << QStringList{"index.jsp", "WEB-INF/classes/Greeter.class", "WEB-INF/lib/tools.jar"} << QStringList()
        << QStringList{"index.jsp"} << QStringList{"Greeter.class"} << QStringList{"tools.jar"};
    // A folder named x.jsp is skipped while the page inside it is listed, and a folder named
    // old.jar in lib is not a JAR.
    QTest::newRow("a subfolder named like a page is not listed, its pages are")
        << QStringList{"x.jsp/", "x.jsp/inner.jsp", "a.jsp", "WEB-INF/lib/old.jar/"} << QStringList()
        << QStringList{"a.jsp", "x.jsp/inner.jsp"} << QStringList() << QStringList();
    // Only the top-level WEB-INF and META-INF are left out: views/WEB-INF/shown.jsp is listed. The
    // hidden .git folder is not searched, and the link "again" to views does not list views' pages
    // a second time.
    QTest::newRow("pages in subfolders, none under WEB-INF or META-INF")
        << QStringList{"index.jsp", "views/list.jsp", "views/admin/edit.jsp", "WEB-INF/views/secret.jsp",
                       "META-INF/x.jsp", "css/site.css", "includes/header.jspf", ".git/hooks.jsp",
                       "again -> views", "views/WEB-INF/shown.jsp"}
        << QStringList()
        << QStringList{"index.jsp", "views/admin/edit.jsp", "views/list.jsp", "views/WEB-INF/shown.jsp"}
        << QStringList() << QStringList();
    // Only names ending exactly in ".jar" count; README.txt and util.jar.txt are not listed.
    QTest::newRow("a text file among the JARs")
        << QStringList{"WEB-INF/lib/README.txt", "WEB-INF/lib/util.jar", "WEB-INF/lib/util.jar.txt"} << QStringList()
        << QStringList() << QStringList() << QStringList{"util.jar"};
    // Classes keep their package path relative to the classes folder. A properties file is not
    // listed, and a JAR in a lib subfolder is not either, because only lib's own files count.
    QTest::newRow("classes in their package folders")
        << QStringList{"WEB-INF/classes/demo/Greeter.class", "WEB-INF/classes/demo/sub/Deep.class",
                       "WEB-INF/classes/Top.class", "WEB-INF/classes/demo/Cart$Line.class",
                       "WEB-INF/classes/other/Greeter.class", "WEB-INF/classes/demo/messages.properties",
                       "WEB-INF/lib/nested/inner.jar"}
        << QStringList() << QStringList()
        << QStringList{"demo/Cart$Line.class", "demo/Greeter.class", "demo/sub/Deep.class", "other/Greeter.class",
                       "Top.class"}
        << QStringList();
    // Any name starting with a dot is left out, including ".jsp" itself and hidden JARs and
    // classes.
    QTest::newRow("hidden files")
        << QStringList{".hidden.jsp", ".jsp", "shown.jsp", "WEB-INF/lib/.partial.jar", "WEB-INF/classes/.A.class"}
        << QStringList() << QStringList{"shown.jsp"} << QStringList() << QStringList();
    // Only lower-case extensions match: A.JSP, c.Jsp, X.JAR and Y.CLASS are all left out.
    QTest::newRow("letter case of the extension")
        << QStringList{"A.JSP", "b.jsp", "c.Jsp", "WEB-INF/lib/X.JAR", "WEB-INF/classes/Y.CLASS"} << QStringList()
        << QStringList{"b.jsp"} << QStringList() << QStringList();
    // A link that resolves to a file is listed under its own name. A dangling link and a link to a
    // folder are not.
    QTest::newRow("links to files count, dangling links do not")
        << QStringList{"real.jsp", "link.jsp -> real.jsp", "dangling.jsp -> nowhere.jsp", "dir.jsp -> WEB-INF"}
        << QStringList() << QStringList{"link.jsp", "real.jsp"} << QStringList() << QStringList();
    // Without the classes folder the class list is empty, and the other lists are still filled.
    QTest::newRow("missing classes folder")
        << QStringList{"index.jsp", "WEB-INF/lib/tools.jar"} << QStringList{"WEB-INF/classes"}
        << QStringList{"index.jsp"} << QStringList() << QStringList{"tools.jar"};
    // The empty path removes the whole application folder, so every list is empty and no message
    // is expected.
    QTest::newRow("missing application folder")
        << QStringList() << QStringList{""} << QStringList() << QStringList() << QStringList();
    // The expected order compares letters without case, putting "Alpha" before "alpha" when they
    // tie, and compares digits character by character, so "10" comes before "2". The name with
    // Chinese characters comes last.
    QTest::newRow("name order")
        << QStringList{"b.jsp", "Zeta.jsp", "alpha.jsp", "a.jsp", "Alpha.jsp", "10.jsp", "2.jsp", "页面.jsp"}
        << QStringList() << QStringList{"10.jsp", "2.jsp", "a.jsp", "Alpha.jsp", "alpha.jsp", "b.jsp", "Zeta.jsp", "页面.jsp"}
        << QStringList() << QStringList();
    // Quotes, spaces, $( ) and semicolons are passed on as plain text and sort like any other
    // characters.
    QTest::newRow("names with spaces and shell characters")
        << QStringList{"my page.jsp", "it's $(x) \"q\";.jsp"} << QStringList()
        << QStringList{"it's $(x) \"q\";.jsp", "my page.jsp"} << QStringList() << QStringList();
}

void TestFileLists::listsTheFoldersOwnMatchingFiles()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, jsp);
    QFETCH(QStringList, classes);
    QFETCH(QStringList, jars);
    // lay() returning false means the file system refused an entry, which is a setup failure, not
    // a result.
    QVERIFY(lay(entries));
    // Folders are removed after laying, so a row can make one level disappear while the levels
    // under it were already created.
    for (const QString &folder : removed)
        QVERIFY(QDir(m_fixture->appDir() + QLatin1Char('/') + folder).removeRecursively());

    // Making the new document fills the lists once; that first fill is what the first pass of the
    // loop checks.
    QVERIFY(m_fixture->newDocument());
    // Two more updates give the same lists: each one starts afresh.
    for (int update = 0; update < 3; ++update) {
        // Passes after the first ask every view to update again; duplicated or stale lines would
        // show up as a mismatch.
        if (update > 0)
            m_fixture->document()->updateAllViews(nullptr);
        QCOMPARE(m_fixture->items("IDC_LIST_JSP"), jsp);
        QCOMPARE(m_fixture->items("IDC_LIST_CLASS"), classes);
        QCOMPARE(m_fixture->items("IDC_LIST_JAR"), jars);
        // The name and home page fields come from the new document's web application and are
        // expected to stay the same whatever the folders hold.
        QCOMPARE(m_fixture->editText("IDC_APP_NAME"), QStringLiteral("brewdeck"));
        QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), QStringLiteral("index.jsp"));
    }
    // A missing folder is no error.
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

void TestFileLists::documentWithoutWebAppShowsNoFiles_data()
{
    QTest::addColumn<bool>("openAnother");
    // The program's first document came from a file: it never had a record,
    // and opening another file builds none.
    QTest::newRow("opened from a file at start") << false;
    // Opening a second empty file must not build a web application either.
    QTest::newRow("another file opened after it") << true;
}

void TestFileLists::documentWithoutWebAppShowsNoFiles()
{
    QFETCH(bool, openAnother);
    // The folder holds one file of each kind, so empty lists can only come from the document
    // having no web application.
    QVERIFY(lay({"index.jsp", "WEB-INF/classes/Greeter.class", "WEB-INF/lib/tools.jar"}));

    for (const QString &name : {QStringLiteral("lesson.bdk"), QStringLiteral("other.bdk")}) {
        // The files go in the install folder, not the application folder, and they are empty.
        const QString file = m_fixture->installDir() + QLatin1Char('/') + name;
        QVERIFY(testsupport::writeFile(file, QByteArray()));
        QVERIFY(m_fixture->openDocument(file));
        // Without openAnother only lesson.bdk is opened and the loop ends.
        if (!openAnother)
            break;
    }
    // Checked before updating, so the empty lists below belong to a document without a web
    // application.
    QVERIFY(!m_fixture->document()->webApp());
    m_fixture->document()->updateAllViews(nullptr);

    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), QStringList());
    QCOMPARE(m_fixture->items("IDC_LIST_CLASS"), QStringList());
    QCOMPARE(m_fixture->items("IDC_LIST_JAR"), QStringList());
    // Both fields are empty as well, not "brewdeck" and "index.jsp" as for a new document.
    QCOMPARE(m_fixture->editText("IDC_APP_NAME"), QString());
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), QString());
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

// A name that is not UTF-8 cannot be named in text without changing it, and
// the server cannot open it either: such files are left out of the lists,
// and the user is told once which ones and why.
void TestFileLists::namesNotUtf8AreLeftOutAndToldOnce()
{
    // Names are built as raw bytes and created with open(2), since a QString path cannot hold
    // bytes that are not UTF-8.
    const QByteArray app = QFile::encodeName(m_fixture->appDir());
    // Two names are not valid UTF-8 and must be left out; the last JAR name is valid UTF-8 and
    // must be listed.
    for (const QByteArray &name : {QByteArray("/good.jsp"), QByteArray("/bad\xe9.jsp"), QByteArray("/WEB-INF/lib/gbk\xc4\xe3.jar"),
                                   QByteArray("/WEB-INF/lib/\xe9\xa1\xb5 ok.jar")}) {
        // Empty files are enough; only the names matter.
        const int fd = ::open((app + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QString message;
    // Exactly one message box is expected and answered with OK; its text is copied into message.
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));

    QVERIFY(m_fixture->newDocument());
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), QStringList{"good.jsp"});
    QCOMPARE(m_fixture->items("IDC_LIST_JAR"), QStringList{QStringLiteral("页 ok.jar")});
    // Told after the update, once for both folders, with the bytes shown.
    QTRY_COMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    // Each bad byte is shown as a \x escape with upper-case hex digits, after the folder's full
    // path.
    QVERIFY2(message.contains(m_fixture->appDir() + QStringLiteral("/bad\\xE9.jsp")), qPrintable(message));
    // The JAR sits in libDir(), so one message covers names found in both the pages tree and the
    // lib folder.
    QVERIFY2(message.contains(m_fixture->libDir() + QStringLiteral("/gbk\\xC4\\xE3.jar")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("UTF-8")), qPrintable(message));

    // Later updates say nothing more about the same files; a new one is told.
    m_fixture->document()->updateAllViews(nullptr);
    QVERIFY(m_fixture->newDocument());
    // Gives a queued message a chance to appear, so the check that nothing unexpected showed up is
    // meaningful.
    QTest::qWait(50);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    // A name with a new bad byte is added, and only it must be reported.
    const int fd = ::open((app + "/new\xff.jsp").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    m_fixture->document()->updateAllViews(nullptr);
    QTRY_COMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    // Only new\xFF.jsp is named: names told before are left out of the second message.
    QVERIFY2(message.contains(QStringLiteral("new\\xFF.jsp")) && !message.contains(QStringLiteral("bad")),
             qPrintable(message));
    // The list is still good.jsp alone, since the new bad name is left out like the others.
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), QStringList{"good.jsp"});
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

// Three thousand such names, some of them long: the message names a few,
// says how many more there are, and its box with its button fits the screen.
void TestFileLists::thousandsOfSuchNamesFitOnTheScreen()
{
    // Raw byte paths again, as in the test above.
    const QByteArray app = QFile::encodeName(m_fixture->appDir());
    QList<QByteArray> names;
    // Every hundredth name (0, 100, …, 2900, so 30 of them) gets 200 extra x's to test wrapping
    // and the box's width.
    for (int i = 0; i < 3000; ++i)
        names << app + "/bad" + QByteArray::number(i) + (i % 100 == 0 ? QByteArray(200, 'x') : QByteArray()) + "\xe9.jsp";
    // Qt cannot remove names that are not UTF-8 with the fixture's folder.
    const auto removeNames = qScopeGuard([&names] {
        for (const QByteArray &name : std::as_const(names))
            ::unlink(name.constData());
    });
    // Files are created one at a time; a failure stops the loop, and the guard deletes whatever
    // exists.
    for (const QByteArray &name : std::as_const(names)) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QString message;
    QRect box;
    QRect screen;
    bool buttonOnScreen = false;
    // The answer records the text, the box's frame and the screen's free area while the box is
    // shown, then closes it with OK.
    m_fixture->dialogs().expect([&](QDialog *dialog) {
        auto *messageBox = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(messageBox);
        message = messageBox->text();
        box = messageBox->frameGeometry();
        screen = messageBox->screen()->availableGeometry();
        QPushButton *ok = qobject_cast<QPushButton *>(messageBox->button(QMessageBox::Ok));
        // The button's rectangle is mapped to global coordinates so it can be compared with the
        // screen's free area.
        buttonOnScreen = ok && screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
        messageBox->button(QMessageBox::Ok)->click();
    });

    QVERIFY(m_fixture->newDocument());
    // The message follows the update, so the checks wait until it has been answered.
    QTRY_COMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), QStringList());
    // Of 3000 names, 10 are named and the text counts the other 2990.
    QVERIFY2(message.contains(QStringLiteral("还有 2990 个")), qPrintable(message.right(200)));
    // Fewer than 20 lines, so the box stays short however many names there are.
    QVERIFY2(message.count(QLatin1Char('\n')) < 20, qPrintable(message));
    // The failure text prints both sizes so a box that is too big can be judged from the log.
    QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(box.width()).arg(box.height())
                                                   .arg(screen.width()).arg(screen.height())));
    QVERIFY(buttonOnScreen);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
}

// Lines wider than the list are cut in the middle, so the name at the end
// stays in sight; each line's whole path is its tooltip and what a screen
// reader says of it.
void TestFileLists::entriesAreCutInTheMiddleAndTellTheirPath_data()
{
    // The object name of the list to check.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("entry");
    // Empty for pages, which live at the top of the application folder.
    QTest::addColumn<QString>("folder"); // below the application folder

    // A long package path, to show the class's own name stays in view at the end of the line.
    QTest::newRow("a class deep in its packages")
        << "IDC_LIST_CLASS" << "com/example/courses/servlets/HelloServlet.class" << "WEB-INF/classes";
    QTest::newRow("a page in subfolders") << "IDC_LIST_JSP" << "第一课/views/admin/list-of-everything.jsp" << "";
    QTest::newRow("a JAR with a long name") << "IDC_LIST_JAR" << "taglibs-standard-impl-1.2.5-migrated-0.0.1.jar"
                                            << "WEB-INF/lib";
    // The only entry of ten characters or fewer; it must fit without cutting.
    QTest::newRow("a short name") << "IDC_LIST_JSP" << "a.jsp" << "";
}

void TestFileLists::entriesAreCutInTheMiddleAndTellTheirPath()
{
    QFETCH(QString, list);
    QFETCH(QString, entry);
    QFETCH(QString, folder);
    // For the page rows the entry is its own path below the application folder; otherwise the
    // folder is put in front.
    const QString below = folder.isEmpty() ? entry : folder + QLatin1Char('/') + entry;
    // A second entry beside the one under test is laid as well, so the folder holds more than one
    // file.
    QVERIFY(lay({below, folder.isEmpty() ? QStringLiteral("z.jsp") : folder + QStringLiteral("/z.x")}));
    QVERIFY(m_fixture->newDocument());
    // The frame is shown and active so that sizes, fonts and accessibility reflect a laid-out
    // window.
    QVERIFY(m_fixture->activateFrame());
    QListWidget *lines = m_fixture->list(list.toLatin1().constData());
    QVERIFY(lines);
    // Matching on the whole text shows that the item's text is not shortened; only its drawing is.
    const QList<QListWidgetItem *> found = lines->findItems(entry, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QListWidgetItem *item = found.constFirst();
    // The expected tooltip, path data and spoken description are all this full path.
    const QString path = m_fixture->appDir() + QLatin1Char('/') + below;

    // Laid out no wider than the list shows, and drawn cut in the middle:
    // Qt otherwise lays a line out as wide as the widest and clips its end.
    QTRY_VERIFY(lines->visualItemRect(item).width() <= lines->viewport()->width());
    QCOMPARE(lines->textElideMode(), Qt::ElideMiddle);
    QVERIFY(lines->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff);
    // Checks that the rows really exercise cutting: the short name must fit and the longer ones
    // must not at the list's width.
    const bool tooLong = lines->fontMetrics().horizontalAdvance(entry) > lines->viewport()->width();
    QCOMPARE(tooLong, entry.size() > 10);

    QCOMPARE(item->toolTip(), path);
    // kFilePathRole holds the same full path as the tooltip; the remove tests read it to know
    // which file a line stands for.
    QCOMPARE(item->data(CBrewdeckView::kFilePathRole).toString(), path);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(lines);
    QVERIFY(spoken);
    QAccessibleInterface *line = nullptr;
    // The accessible children are searched by their name, which must be the whole entry and not
    // the cut text.
    for (int i = 0; i < spoken->childCount() && !line; ++i) {
        if (spoken->child(i) && spoken->child(i)->text(QAccessible::Name) == entry)
            line = spoken->child(i);
    }
    QVERIFY2(line, "the line is not among the list's accessible children by its whole name");
    // A screen reader's description of the line is its full path.
    QCOMPARE(line->text(QAccessible::Description), path);
}

QListWidget *TestFileLists::selectLines(const char *listName, const QStringList &texts) const
{
    // Returns null for an unknown list, or below for a text that no line has, so the caller's
    // QVERIFY fails.
    QListWidget *list = m_fixture->list(listName);
    if (!list)
        return nullptr;
    // Focus comes first so that keys sent afterwards go to this list.
    list->setFocus(Qt::OtherFocusReason);
    list->clearSelection();
    for (const QString &text : texts) {
        const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
        if (found.isEmpty())
            return nullptr;
        // Only the first matching line is selected if two had the same text.
        found.constFirst()->setSelected(true);
    }
    // With no texts the current item is left as it was, and a menu opened from the keyboard then
    // goes to the top of the list.
    if (!texts.isEmpty())
        list->selectionModel()->setCurrentIndex(list->model()->index(list->row(list->findItems(texts.constFirst(), Qt::MatchExactly).constFirst()), 0),
                                                QItemSelectionModel::NoUpdate);
    return list;
}

void TestFileLists::askRemove(QListWidget *list, const QString &how, MenuSeen *seen) const
{
    // Delete asks straight away with no menu, so no menu watcher is armed and seen is left as it
    // is.
    if (how == QLatin1String("Delete")) {
        QTest::keyClick(list, Qt::Key_Delete);
        return;
    }
    // The watcher must be armed before the menu is opened, so that its queued check runs while the
    // menu is showing; it then clicks the remove item if it is enabled.
    answerMenu(seen, true);
    if (how == QLatin1String("Shift+F10")) {
        // The standard keyboard shortcut for a context menu.
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    } else if (how == QLatin1String("Menu key")) {
        // What X11 and Wayland send the focused widget for the Menu key.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(list, &menu);
    } else {
        // A right click on the first selected line, as Qt delivers it.
        const QPoint at = list->visualItemRect(list->currentItem()).center();
        // QTest mouse presses do not make a context menu event themselves, so the press and
        // release go around a Mouse context menu event sent by hand.
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
        // The event carries both the viewport position and its global position, as a real right
        // click would.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &menu);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
    }
}

void TestFileLists::removeMovesTheSelectionToTheTrash_data()
{
    // Entries to lay, the list's object name, the line texts to select, how to ask for removal,
    // how to answer, and whether a reload is expected.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("how");
    // "none" means no question is expected at all.
    QTest::addColumn<QString>("answer"); // "yes", "no", "escape"
    // Expected only when classes or JARs go and the answer is yes; removing pages never writes the
    // marker.
    QTest::addColumn<bool>("reload");    // the application is asked to reload

    // A small site with two classes of one simple name in different packages, two JARs and a
    // web.xml that no list shows.
    const QStringList site = {"index.jsp", "hello.jsp", "views/list.jsp", "WEB-INF/classes/demo/A.class",
                              "WEB-INF/classes/demo/B.class", "WEB-INF/classes/other/A.class",
                              "WEB-INF/lib/tools.jar", "WEB-INF/lib/util.jar", "WEB-INF/web.xml"};
    QTest::newRow("a page by Delete") << site << "IDC_LIST_JSP" << QStringList{"hello.jsp"} << "Delete" << "yes" << false;
    // No and Escape keep the files and the trash stays empty, yet the question is still asked and
    // checked.
    QTest::newRow("No keeps it") << site << "IDC_LIST_JSP" << QStringList{"hello.jsp"} << "Delete" << "no" << false;
    QTest::newRow("Escape keeps it") << site << "IDC_LIST_JSP" << QStringList{"hello.jsp"} << "Delete" << "escape" << false;
    QTest::newRow("a page in a subfolder by the mouse's menu")
        << site << "IDC_LIST_JSP" << QStringList{"views/list.jsp"} << "mouse" << "yes" << false;
    // Both A.class lines are selected, so removal must go by each line's path and not by the
    // simple name.
    QTest::newRow("classes of one simple name, by the Menu key")
        << site << "IDC_LIST_CLASS" << QStringList{"demo/A.class", "other/A.class"} << "Menu key" << "yes" << true;
    QTest::newRow("a JAR by Shift+F10") << site << "IDC_LIST_JAR" << QStringList{"util.jar"} << "Shift+F10" << "yes" << true;
    QTest::newRow("every JAR, Escape") << site << "IDC_LIST_JAR" << QStringList{"tools.jar", "util.jar"} << "mouse"
                                       << "escape" << false;
    // Removing the link moves the link itself into the trash; real.jsp stays with its content.
    QTest::newRow("a link: the link goes, the page stays")
        << QStringList{"real.jsp", "link.jsp -> real.jsp"} << "IDC_LIST_JSP" << QStringList{"link.jsp"} << "Delete"
        << "yes" << false;
    // With nothing selected Delete is ignored: no question and no change.
    QTest::newRow("nothing selected: Delete asks nothing")
        << site << "IDC_LIST_JSP" << QStringList() << "Delete" << "none" << false;
    // With nothing selected the menu still shows, but its remove item is disabled and is never
    // clicked.
    QTest::newRow("nothing selected: the menu's item is disabled")
        << site << "IDC_LIST_CLASS" << QStringList() << "Shift+F10" << "none" << false;
}

void TestFileLists::removeMovesTheSelectionToTheTrash()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, list);
    QFETCH(QStringList, selection);
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(bool, reload);
    QVERIFY(lay(entries));
    QVERIFY(m_fixture->newDocument());
    QVERIFY(m_fixture->activateFrame());
    const QByteArray listName = list.toLatin1();
    // The document of a new fixture has a web application, and the marker path is derived from it.
    const CWebApp &app = *m_fixture->document()->webApp();
    // Any leftover marker is removed first, so its presence afterwards can only come from this
    // removal.
    QFile::remove(appreload::markerPath(app));
    // A listing of the tree taken before removal; the expected tree after is derived from it.
    const QStringList before = viewtest::treeFiles(m_fixture->appDir());
    const QStringList itemsBefore = m_fixture->items(listName.constData());
    QListWidget *lines = selectLines(listName.constData(), selection);
    QVERIFY(lines);
    // Paths come from the lines' kFilePathRole, in selection order, and are used as the trash
    // keys.
    QStringList paths;
    for (const QString &text : selection)
        paths << lines->findItems(text, Qt::MatchExactly).constFirst()->data(CBrewdeckView::kFilePathRole).toString();
    QMap<QString, QByteArray> contents;
    // Content is read before removal so the trash can be compared with what the files held, links
    // included.
    for (const QString &path : std::as_const(paths))
        contents.insert(path, fileData(path));

    QString question;
    bool defaultIsYes = false;
    // Only rows that expect a question queue an answer; with "none" any box would be reported as
    // unexpected.
    if (answer != QLatin1String("none"))
        m_fixture->dialogs().expect(answerRemove(answer, &question, &defaultIsYes));
    // Worked out before asking: a keyboard menu opens at the bottom-left of the current line, or
    // at one line's height plus two pixels from the top when there is no current line.
    const QPoint keyboardMenuAt = lines->viewport()->mapToGlobal(
        lines->currentItem() ? lines->visualItemRect(lines->currentItem()).bottomLeft()
                             : QPoint(0, lines->fontMetrics().height() + 2));
    MenuSeen menu;
    askRemove(lines, how, &menu);
    // Waits until every queued answer is used, so a question that never came fails here.
    QTRY_COMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());

    if (how != QLatin1String("Delete")) {
        QVERIFY(menu.shown);
        // The expected text of the remove item, with &D as its mnemonic.
        QCOMPARE(menu.text, QStringLiteral("删除(&D)"));
        QCOMPARE(menu.enabled, !selection.isEmpty());
        // From the keyboard, below the line that shows the focus, or at the
        // top of a list without one.
        if (how != QLatin1String("mouse"))
            QCOMPARE(menu.at, keyboardMenuAt);
    }
    // The "none" rows end here: the tree is unchanged and the trash is empty.
    if (answer == QLatin1String("none")) {
        QCOMPARE(viewtest::treeFiles(m_fixture->appDir()), before);
        QVERIFY(trashContents(m_fixture->trashDir()).isEmpty());
        return;
    }
    // One question, naming every file; its default answer removes them.
    for (const QString &name : selection)
        QVERIFY2(question.contains(QLatin1Char('\n') + name) || question.contains(QStringLiteral("“") + name + QStringLiteral("”")),
                 qPrintable(question));
    // The question must mention the trash, so the user knows the files can be restored.
    QVERIFY2(question.contains(QStringLiteral("回收站")), qPrintable(question));
    QVERIFY(defaultIsYes);

    const bool removed = answer == QLatin1String("yes");
    QStringList expected = before;
    // Only yes removes files; for no and escape, expected stays the same as before.
    for (const QString &path : std::as_const(paths)) {
        if (removed)
            expected.removeOne(QDir(m_fixture->appDir()).relativeFilePath(path));
    }
    // The marker is the one new file, written under WEB-INF with appreload::kMarkerName.
    if (reload && removed)
        expected << QStringLiteral("WEB-INF/") + QLatin1String(appreload::kMarkerName);
    // Sorted because before was a sorted listing and the marker was added at the end.
    expected.sort();
    QCOMPARE(viewtest::treeFiles(m_fixture->appDir()), expected);
    QCOMPARE(QFileInfo::exists(appreload::markerPath(app)), reload && removed);
    // Every file removed can be restored: its data in the trash, its record
    // naming where it was. Nothing else went there.
    const QMap<QString, QByteArray> none;
    // On yes the trash holds exactly the selected files by their original paths with the data they
    // had; otherwise nothing.
    QCOMPARE(trashContents(m_fixture->trashDir()), removed ? contents : none);
    if (removed) {
        // The list drops exactly the removed texts and keeps the order of the rest; nothing stays
        // selected.
        QStringList left = itemsBefore;
        for (const QString &text : selection)
            left.removeOne(text);
        QCOMPARE(m_fixture->items(listName.constData()), left);
        QVERIFY(lines->selectedItems().isEmpty());
    } else {
        QCOMPARE(m_fixture->items(listName.constData()), itemsBefore);
    }
    // Only the link row lays real.jsp; the page the link pointed to must keep its content.
    if (entries.contains(QStringLiteral("real.jsp")))
        QCOMPARE(testsupport::readFile(m_fixture->appDir() + QStringLiteral("/real.jsp")), QByteArray("real.jsp"));
}

void TestFileLists::removeFailuresAreToldOnceAndTheRestGoes_data()
{
    // How the file locked/b.jsp is kept from going.
    QTest::addColumn<QString>("trouble");
    // The reason text the failure message must contain for that trouble.
    QTest::addColumn<QString>("reason"); // in the message
    // The file is deleted before Delete is pressed, while its line is still shown.
    QTest::newRow("removed by another program already") << "gone" << "已经不在了";
    QTest::newRow("an immutable file") << "immutable" << "不允许这样操作";
    QTest::newRow("a file in a read-only folder") << "read-only folder" << "权限不足";
    // The file is replaced by a folder holding a file, which must be left as it is.
    QTest::newRow("a folder took the file's name") << "now a folder" << "已不是一个文件";
}

// A file that cannot go is named in one message with its reason; the other
// files of the set still go, and the one that stayed is unchanged.
void TestFileLists::removeFailuresAreToldOnceAndTheRestGoes()
{
    QFETCH(QString, trouble);
    QFETCH(QString, reason);
    // a.jsp and c.jsp can always go; only locked/b.jsp is given trouble.
    QVERIFY(lay({"a.jsp", "locked/b.jsp", "c.jsp"}));
    QVERIFY(m_fixture->newDocument());
    QVERIFY(m_fixture->activateFrame());
    const QString troubled = m_fixture->appDir() + QStringLiteral("/locked/b.jsp");
    const QString lockedFolder = m_fixture->appDir() + QStringLiteral("/locked");

    std::unique_ptr<viewtest::PermissionsEnforced> enforced;
    // Undoes every trouble even after an early return, so the fixture can delete its folders.
    // Enforcement is dropped first, so the restore steps run with the process's normal rights.
    auto restore = qScopeGuard([&] {
        enforced.reset();
        // Its error is ignored, since clearing a flag that was never set is harmless.
        setImmutable(troubled, false);
        QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // In the "now a folder" row the folder left behind is deleted here.
        if (QFileInfo(troubled).isDir())
            QDir(troubled).removeRecursively();
    });
    if (trouble == QLatin1String("gone")) {
        QVERIFY(QFile::remove(troubled));
    } else if (trouble == QLatin1String("immutable")) {
        // A failure to set the flag means the file system lacks it, so the row is skipped rather
        // than failed.
        if (const int error = setImmutable(troubled, true); error != 0)
            QSKIP(qPrintable(QStringLiteral("this file system keeps no immutable flag: ") + qt_error_string(error)));
    } else if (trouble == QLatin1String("now a folder")) {
        QVERIFY(QFile::remove(troubled));
        QVERIFY(QDir().mkpath(troubled + QStringLiteral("/inner")));
        QVERIFY(testsupport::writeFile(troubled + QStringLiteral("/inner/keep.txt"), "keep"));
    } else {
        // Taking away the folder's write bit keeps its files from being moved out while they can
        // still be read.
        QVERIFY(QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::ExeOwner));
        // Root ignores permission bits unless told otherwise.
        enforced = std::make_unique<viewtest::PermissionsEnforced>();
        // Without enforcement root could still move the file, so the row is skipped.
        if (!enforced->isValid())
            QSKIP("cannot make this process respect permission bits");
    }

    // The troubled file is selected last, so the two files that can go come first.
    QListWidget *lines = selectLines("IDC_LIST_JSP", {"a.jsp", "c.jsp", "locked/b.jsp"});
    QVERIFY(lines);
    QString question;
    bool defaultIsYes = false;
    QString message;
    // Exactly two boxes are expected in order: the question, answered yes, and then one message
    // for all failures.
    m_fixture->dialogs().expect(answerRemove(QStringLiteral("yes"), &question, &defaultIsYes));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    QTest::keyClick(lines, Qt::Key_Delete);
    // Dropped once the key has been handled, so the waiting and checks below run with normal
    // rights.
    enforced.reset();
    QTRY_COMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());

    // The message names the file by its path below the application folder, together with the
    // reason.
    QVERIFY2(message.contains(QStringLiteral("locked/b.jsp")) && message.contains(reason), qPrintable(message));
    // Files that went are not mentioned.
    QVERIFY2(!message.contains(QStringLiteral("a.jsp")) && !message.contains(QStringLiteral("c.jsp")), qPrintable(message));
    const QMap<QString, QByteArray> trash = trashContents(m_fixture->trashDir());
    // keys() comes sorted, so a.jsp comes before c.jsp; b.jsp is missing from the trash in every
    // row.
    QCOMPARE(trash.keys(), (QStringList{m_fixture->appDir() + QStringLiteral("/a.jsp"),
                                        m_fixture->appDir() + QStringLiteral("/c.jsp")}));
    // A file that is gone or is now a folder leaves the list after the update. A file that could
    // not be moved stays listed.
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"),
             trouble == QLatin1String("gone") || trouble == QLatin1String("now a folder") ? QStringList()
                                                                                           : QStringList{"locked/b.jsp"});
    // Where the file stayed, its content is unchanged.
    if (trouble == QLatin1String("immutable") || trouble == QLatin1String("read-only folder"))
        QCOMPARE(testsupport::readFile(troubled), QByteArray("locked/b.jsp"));
    // The folder that took the name keeps what it holds.
    if (trouble == QLatin1String("now a folder"))
        QCOMPARE(testsupport::readFile(troubled + QStringLiteral("/inner/keep.txt")), QByteArray("keep"));
}

void TestFileLists::removeRefusesWhatChangedWhileAsked_data()
{
    // How the way to up/locked/b.jsp is changed while the question is open.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason"); // in the message
    // up/locked becomes a link to outside, so the same path would lead to outside/b.jsp.
    QTest::newRow("its folder became a link to a folder outside") << "folder to link" << "链接";
    // up becomes a link to the temporary folder, so the same path would lead to its locked/b.jsp.
    QTest::newRow("a folder above it became a link") << "upper folder to link" << "链接";
    // The file is renamed away and a new file is renamed into its place, so the path is the same
    // while the file is different.
    QTest::newRow("another file took its name") << "file swapped" << "另一个文件替换";
}

// While the question is open, someone who may write the application folder
// changes the way to a selected file: a folder on it becomes a link to a
// folder outside, holding a file of the same name, or the file is swapped.
// Nothing outside the application moves, what was swapped in stays, the
// message says why in words, and the rest of the set still goes.
void TestFileLists::removeRefusesWhatChangedWhileAsked()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    // a.jsp is safe and is expected to go; up/locked/b.jsp is the file whose way is changed.
    QVERIFY(lay({"a.jsp", "up/locked/b.jsp"}));
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString outside = elsewhere.filePath(QStringLiteral("private"));
    // Files named like the target wait outside the application; none of them may be moved or
    // changed.
    QVERIFY(testsupport::writeFile(outside + QStringLiteral("/locked/b.jsp"), "not the application's"));
    QVERIFY(testsupport::writeFile(outside + QStringLiteral("/b.jsp"), "not the application's"));
    QVERIFY(m_fixture->newDocument());
    QVERIFY(m_fixture->activateFrame());
    const QString app = m_fixture->appDir() + QLatin1Char('/');

    QListWidget *lines = selectLines("IDC_LIST_JSP", {"a.jsp", "up/locked/b.jsp"});
    QVERIFY(lines);
    QString message;
    // The change is made inside the question's answer, after the program has taken the selection
    // and before it acts on the yes given by Return.
    m_fixture->dialogs().expect([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        if (change == QLatin1String("folder to link")) {
            QVERIFY(QDir().rename(app + QStringLiteral("up/locked"), app + QStringLiteral("up/moved")));
            QVERIFY(QFile::link(outside, app + QStringLiteral("up/locked")));
        } else if (change == QLatin1String("upper folder to link")) {
            QVERIFY(QDir().rename(app + QStringLiteral("up"), app + QStringLiteral("moved")));
            // The link points at the temporary folder itself, and the file it would lead to is
            // written after the link exists.
            QVERIFY(QFile::link(elsewhere.path(), app + QStringLiteral("up")));
            QVERIFY(testsupport::writeFile(elsewhere.filePath(QStringLiteral("locked/b.jsp")), "not the application's"));
        } else {
            // The new file is written beside the old one and renamed over it, so the swap happens
            // in one rename.
            QVERIFY(testsupport::writeFile(app + QStringLiteral("up/locked/new.jsp"), "swapped in"));
            QVERIFY(QDir().rename(app + QStringLiteral("up/locked/b.jsp"), app + QStringLiteral("up/locked/old.jsp")));
            QVERIFY(QDir().rename(app + QStringLiteral("up/locked/new.jsp"), app + QStringLiteral("up/locked/b.jsp")));
        }
        QTest::keyClick(box, Qt::Key_Return);
    });
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    QTest::keyClick(lines, Qt::Key_Delete);
    QTRY_COMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());

    // The message names the refused file and gives the reason for that row.
    QVERIFY2(message.contains(QStringLiteral("up/locked/b.jsp")) && message.contains(reason), qPrintable(message));
    // The message must not be just that generic system error wording; it has to give the reason in
    // words.
    QVERIFY2(!message.contains(QStringLiteral("参数无效")), qPrintable(message));
    // Only a.jsp reaches the trash.
    QCOMPARE(trashContents(m_fixture->trashDir()).keys(), QStringList{app + QStringLiteral("a.jsp")});
    QCOMPARE(testsupport::readFile(outside + QStringLiteral("/locked/b.jsp")), QByteArray("not the application's"));
    QCOMPARE(testsupport::readFile(outside + QStringLiteral("/b.jsp")), QByteArray("not the application's"));
    // In the other rows this file was never written, and the test expects reading it to give
    // nothing.
    QCOMPARE(testsupport::readFile(elsewhere.filePath(QStringLiteral("locked/b.jsp"))),
             change == QLatin1String("upper folder to link") ? QByteArray("not the application's") : QByteArray());
    // The file swapped in stays where it was put.
    if (change == QLatin1String("file swapped"))
        QCOMPARE(testsupport::readFile(app + QStringLiteral("up/locked/b.jsp")), QByteArray("swapped in"));
}

// A thousand files, all selected from the keyboard: one question that names
// a few and counts the rest, one step with its progress, no message per file.
void TestFileLists::removeAThousandFilesInOneStep()
{
    QStringList pages;
    // Zero-padded to four digits, so name order matches number order and page0000.jsp comes first.
    for (int i = 0; i < 1000; ++i)
        pages << QStringLiteral("page%1.jsp").arg(i, 4, 10, QLatin1Char('0'));
    // One class is laid as well, to show that removing pages leaves the other lists alone.
    QVERIFY(lay(pages + QStringList{"WEB-INF/classes/Kept.class"}));
    QVERIFY(m_fixture->newDocument());
    QVERIFY(m_fixture->activateFrame());
    QListWidget *lines = m_fixture->list("IDC_LIST_JSP");
    lines->setFocus(Qt::OtherFocusReason);
    // Ctrl+A selects every line from the keyboard; all 1000 must be selected before Delete.
    QTest::keyClick(lines, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(lines->selectedItems().size(), 1000);

    QString question;
    bool defaultIsYes = false;
    bool progressShown = false;
    m_fixture->dialogs().expect(answerRemove(QStringLiteral("yes"), &question, &defaultIsYes));
    // The progress dialog is expected as its own step, and its answer only notes that it was a
    // QProgressDialog.
    m_fixture->dialogs().expectProgress([&progressShown](QDialog *dialog) { progressShown = qobject_cast<QProgressDialog *>(dialog); });
    QTest::keyClick(lines, Qt::Key_Delete);
    QTRY_COMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());

    QVERIFY(progressShown);
    // The question names the first page and counts the other 990, so it names 10 in all.
    QVERIFY2(question.contains(QStringLiteral("page0000.jsp")) && question.contains(QStringLiteral("还有 990 个")),
             qPrintable(question));
    // Fewer than 20 lines, so the question stays short for a thousand files.
    QVERIFY2(question.count(QLatin1Char('\n')) < 20, qPrintable(question));
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), QStringList());
    QCOMPARE(m_fixture->items("IDC_LIST_CLASS"), QStringList{"Kept.class"});
    const QMap<QString, QByteArray> trash = trashContents(m_fixture->trashDir());
    // Exactly 1000 paired entries; a stray record or file would add the "<unpaired>" key.
    QCOMPARE(trash.size(), 1000);
    QVERIFY(!trash.contains(QStringLiteral("<unpaired>")));
    // The last page holds its own name, as lay() wrote it.
    QCOMPARE(trash.value(m_fixture->appDir() + QStringLiteral("/page0999.jsp")), QByteArray("page0999.jsp"));
    // The progress dialog is gone from the view once the removal is done.
    QVERIFY(!m_fixture->view()->findChild<QProgressDialog *>());
}

// Builds the application object, runs every private slot with its data rows, and gives the exit
// code.
QTEST_MAIN(TestFileLists)
#include "tst_filelists.moc"
