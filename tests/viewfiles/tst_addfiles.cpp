/*
 * Drives the three add buttons through the running program and checks what lands on disk, in the
 * trash and in the list widgets. Each test writes its source files with source(), queues scripted
 * answers on m_fixture->dialogs() in the order the program shows its dialogs, clicks one button,
 * and then inspects folders, file bytes, list items, selections and any message text. init starts
 * a program before every test and every data row, and cleanup ends it. folderOf maps a list widget
 * to the folder the fixture reports for it. selectMarker selects index.jsp, so an empty selection
 * afterwards shows the view was refreshed and a kept one shows it was not.
 */
#include "AddingFiles.h"
#include "FileHelpers.h"
#include "framework/Application.h"
#include "model/AppReload.h"
#include "model/BrewdeckDoc.h"
#include "ProgramFixture.h"
#include "view/BrewdeckView.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QScopeGuard>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSettings>
#include <QTest>

#include <memory>

// The three "+" buttons, driven through the real open-file dialog: each
// chosen file lands where the server looks for its kind (a class in the
// folder of its package) and is listed; everything else leaves the folders
// and the lists as they were.
class TestAddFiles : public viewtest::AddingFilesTest
{
    Q_OBJECT

private slots:
    // QtTest calls these around every test function, and for data-driven tests around every row.
    // Each row therefore works on a program of its own.
    void init();
    void cleanup();

    // Each _data slot adds rows, and QtTest runs the matching test once per row, fetching the
    // columns with QFETCH.
    void eachKindLandsInItsFolder_data();
    void eachKindLandsInItsFolder();
    void dialogsLetThroughWhatTheyPlace_data();
    void dialogsLetThroughWhatTheyPlace();
    void cancelCopiesNothing();
    void dialogsReopenWhereTheyPicked();
    void replaceAsksInChinese_data();
    void replaceAsksInChinese();
    void replacedFileIsNeverServed_data();
    void replacedFileIsNeverServed();
    void fileFromTheDestinationItself();
    void readOnlyDestinationIsReported();
    void awkwardSourcePaths_data();
    void awkwardSourcePaths();
    void largeFileShowsProgress_data();
    void largeFileShowsProgress();
    void serverFoldersAreNeverMade_data();
    void serverFoldersAreNeverMade();
    void changingSourceIsReported();
    void nothingHappensWithoutWebApp_data();
    void nothingHappensWithoutWebApp();

    // The tests from here on choose several files at once or check how each chosen file's kind
    // decides its place.
    void filesGoWhereTheServerLooks_data();
    void filesGoWhereTheServerLooks();
    void severalClassesChosenTogether();
    void reloadThatCannotBeAskedForIsTold();
    void replaceAsksOnceForTheSet_data();
    void replaceAsksOnceForTheSet();
    void classesThatLieAreRefused_data();
    void classesThatLieAreRefused();
    void failuresAreToldOnceAndTheRestStays();
    void twoChosenFilesForOnePlace();

private:
    QString folderOf(const QString &list) const;
    // The JSP list's selection survives only when no refresh happened.
    bool selectMarker() const;
};

void TestAddFiles::init()
{
    // startProgram comes from the base class. Tests that need a program started some other way
    // replace m_fixture themselves.
    startProgram();
}

void TestAddFiles::cleanup()
{
    endProgram();
}

QString TestAddFiles::folderOf(const QString &list) const
{
    // Any name other than the class and JAR lists falls through to the application folder,
    // including the JSP list and any misspelled list name.
    if (list == QLatin1String("IDC_LIST_CLASS"))
        return m_fixture->classesDir();
    if (list == QLatin1String("IDC_LIST_JAR"))
        return m_fixture->libDir();
    return m_fixture->appDir();
}

bool TestAddFiles::selectMarker() const
{
    // Returns false if index.jsp is not in the list, so callers wrap it in QVERIFY. It also
    // records the selection before the click.
    return m_fixture->select("IDC_LIST_JSP", QStringLiteral("index.jsp"));
}

void TestAddFiles::eachKindLandsInItsFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("filter");
    // folderMissing removes the destination folder before the add. The last row uses it to show
    // that the classes folder inside the application is created again when needed.
    QTest::addColumn<bool>("folderMissing");

    QTest::newRow("JSP") << "IDC_ADD_JSP"
                         << "hello.jsp"
                         << "IDC_LIST_JSP"
                         << "JSP Files (*.jsp)" << false;
    QTest::newRow("CLASS") << "IDC_ADD_CLASS"
                           << "Greeter.class"
                           << "IDC_LIST_CLASS"
                           << "CLASS Files (*.class)" << false;
    QTest::newRow("JAR") << "IDC_ADD_JAR"
                         << "tools.jar"
                         << "IDC_LIST_JAR"
                         << "JAR Files (*.jar)" << false;
    QTest::newRow("CLASS into a missing classes folder") << "IDC_ADD_CLASS"
                                                         << "Greeter.class"
                                                         << "IDC_LIST_CLASS"
                                                         << "CLASS Files (*.class)" << true;
}

void TestAddFiles::eachKindLandsInItsFolder()
{
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(QString, list);
    QFETCH(QString, filter);
    QFETCH(bool, folderMissing);
    // Only the classes folder is removed here. The application folder above it stays, unlike in
    // serverFoldersAreNeverMade, where the add must refuse.
    if (folderMissing)
        QVERIFY(QDir(folderOf(list)).removeRecursively());
    // A class is read for its name, so it must be one.
    const QByteArray content = file.endsWith(QLatin1String(".class"))
        ? testsupport::classFileBytes(QFileInfo(file).completeBaseName().toUtf8())
        : "content of " + file.toUtf8();
    // The returned path is the one the scripted dialog picks. A .class source gets real class
    // bytes because its placement depends on the name read from inside it.
    const QString chosen = source(QStringLiteral("pick/") + file, content);
    // A refresh shows the record's values again, whatever the edits held.
    QVERIFY(m_fixture->document()->SetHomePage(QStringLiteral("start.jsp")));
    // The edit now differs from the record, which says start.jsp. Reading start.jsp after the
    // click shows the view reloaded from the document.
    m_fixture->view()->findChild<QLineEdit *>(QStringLiteral("IDC_HOME_PAGE"))->setText(QStringLiteral("stale.jsp"));
    // The selection is made last, so an empty selection after the click can only come from a
    // refresh.
    QVERIFY(selectMarker());

    testsupport::FileDialogSeen seen;
    // The answer is queued before the click. The checks below run after the click has returned.
    m_fixture->dialogs().expect(testsupport::chooseFile(chosen, &seen));
    m_fixture->click(button.toLatin1().constData());

    QVERIFY(seen.shown);
    QCOMPARE(seen.nameFilters.value(0), filter);
    // The dialog keeps its default title. Only its type list is set per button.
    QCOMPARE(seen.title, seen.defaultTitle);
    QCOMPARE(testsupport::readFile(folderOf(list) + QLatin1Char('/') + file), content);
    // filter keeps every entry containing the name. Requiring exactly one such entry rules out any
    // second copy or renamed twin beside the file.
    QCOMPARE(viewtest::folderEntries(folderOf(list)).filter(file), QStringList{file});
    QCOMPARE(viewtest::leftovers(folderOf(list)), QStringList());
    QVERIFY(m_fixture->items(list.toLatin1().constData()).contains(file));
    QVERIFY(m_fixture->items("IDC_LIST_JSP").contains(QStringLiteral("index.jsp")));
    // The selection is gone, so the lists were rebuilt after a successful add.
    QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), QString());
    QCOMPARE(m_fixture->editText("IDC_APP_NAME"), QStringLiteral("brewdeck"));
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), QStringLiteral("start.jsp"));
    // The add writes to the disk only. The document must not be marked as changed.
    QVERIFY(!m_fixture->document()->isModified());
}

void TestAddFiles::dialogsLetThroughWhatTheyPlace_data()
{
    QTest::addColumn<QString>("button");
    // The type list is compared text for text, and the Chinese labels must match exactly.
    QTest::addColumn<QStringList>("types");        // the type list as shown
    QTest::addColumn<QList<QStringList>>("shown"); // the folder's files under each type
    QTest::addColumn<QStringList>("picked");       // chosen in the list under the second type
    QTest::addColumn<QStringList>("placed");       // where they land, below the application

    // The list is already in the order QStringList::sort gives: uppercase names come before
    // lowercase ones. It can therefore be compared directly with the sorted names the dialog shows
    // under the all-files type.
    const QStringList everything = {"Greeter.class", "Hello.java", "Makefile", "a.jsp",      "app.js",   "fn.tld",
                                    "logo.png",      "notes.txt",  "part.jspf", "site.css", "start.html", "util.jar",
                                    "web.xml"};
    // Every kind the JSP "+" places, web.xml by its name among them, so that
    // nobody has to type it.
    QTest::newRow("JSP +") << "IDC_ADD_JSP"
                           << QStringList{"JSP Files (*.jsp)", "网页内容（页面、web.xml、标签库、样式表、脚本、图片、文本）",
                                          "所有文件(*.*)"}
                           << QList<QStringList>{{"a.jsp"},
                                                 {"a.jsp", "app.js", "fn.tld", "logo.png", "notes.txt", "part.jspf",
                                                  "site.css", "start.html", "web.xml"},
                                                 everything}
                           << QStringList{"web.xml", "fn.tld", "site.css"}
                           << QStringList{"WEB-INF/web.xml", "WEB-INF/fn.tld", "site.css"};
    // Classes, and the sources they are compiled from.
    QTest::newRow("CLASS +") << "IDC_ADD_CLASS"
                             << QStringList{"CLASS Files (*.class)", "Java 源文件 (*.java)", "所有文件(*.*)"}
                             << QList<QStringList>{{"Greeter.class"}, {"Hello.java"}, everything}
                             << QStringList{"Hello.java"} << QStringList{"WEB-INF/classes/shop/Hello.class"};
    // The JAR dialog has only two types, so the second type is all files. The Makefile picked
    // there is of no known kind and lands at the top of the application folder.
    QTest::newRow("JAR +") << "IDC_ADD_JAR" << QStringList{"JAR Files (*.jar)", "所有文件(*.*)"}
                           << QList<QStringList>{{"util.jar"}, everything} << QStringList{"util.jar", "Makefile"}
                           << QStringList{"WEB-INF/lib/util.jar", "Makefile"};
}

// Each "+" dialog keeps its own type first, then one for every file it
// places and one for all files; each type shows what it names.
void TestAddFiles::dialogsLetThroughWhatTheyPlace()
{
    QFETCH(QString, button);
    QFETCH(QStringList, types);
    QFETCH(QList<QStringList>, shown);
    QFETCH(QStringList, picked);
    QFETCH(QStringList, placed);
    // Every file gets the content "content of <name>", which is what the checks below expect for
    // any pick other than a class or source.
    for (const char *name : {"a.jsp", "part.jspf", "start.html", "web.xml", "fn.tld", "site.css", "app.js", "logo.png",
                             "notes.txt", "Makefile", "util.jar"})
        QVERIFY(!source(QStringLiteral("mixed/") + QLatin1String(name), "content of " + QByteArray(name)).isEmpty());
    QVERIFY(!source(QStringLiteral("mixed/Greeter.class"), testsupport::classFileBytes("Greeter")).isEmpty());
    QVERIFY(!source(QStringLiteral("mixed/Hello.java"), "package shop; public class Hello {}\n").isEmpty());
    // Needed only by the CLASS row, which compiles Hello.java, but done in every row so the folder
    // and setup are the same.
    QVERIFY(provideCompiler());
    const QString folder = m_sources->filePath(QStringLiteral("mixed"));

    QStringList seenTypes;
    QList<QStringList> seenShown;
    m_fixture->dialogs().expect([&](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        QVERIFY(dialog);
        // A failing QVERIFY or QTRY inside the lambda returns from it early. The guard then
        // rejects the still-open modal dialog so the click can return and the failure is reported.
        const auto cancelLeftOver = qScopeGuard([d] {
            if (d->isVisible())
                d->reject();
        });
        // These object names are those of Qt's widget-based file dialog. With a native dialog they
        // are absent and the check below fails.
        auto *typeList = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *files = dialog->findChild<QListView *>(QStringLiteral("listView"));
        auto *model = files ? qobject_cast<QFileSystemModel *>(files->model()) : nullptr;
        QVERIFY(typeList && model);
        // The button's own type must be selected when the dialog opens.
        QCOMPARE(typeList->currentIndex(), 0);
        dialog->setDirectory(folder);
        // QFileSystemModel reads folders in the background. The wait ends once the folder's index
        // exists and nothing is left to fetch, so rowCount no longer counts a partial listing.
        QTRY_VERIFY(model->index(folder).isValid() && !model->canFetchMore(model->index(folder)));
        // Names are sorted so the comparison does not depend on the order in which the model lists
        // them.
        const auto visible = [&] {
            QStringList names;
            const QModelIndex root = model->index(folder);
            for (int row = 0; row < model->rowCount(root); ++row)
                names << model->fileName(model->index(row, 0, root));
            names.sort();
            return names;
        };
        // Every type is selected in turn, and QTRY_COMPARE waits until the model has applied it
        // before the visible names are recorded.
        for (int i = 0; i < typeList->count(); ++i) {
            seenTypes << typeList->itemText(i);
            dialog->selectNameFilter(typeList->itemText(i));
            QTRY_COMPARE(visible(), shown.value(i));
            seenShown << visible();
        }
        // Picked under the second type, as clicks in the list pick them.
        dialog->selectNameFilter(typeList->itemText(1));
        QTRY_COMPARE(visible(), shown.value(1));
        // Selecting whole rows in the list's selection model stands in for clicks. The dialog then
        // reads the chosen files from that selection.
        for (const QString &name : picked)
            files->selectionModel()->select(model->index(folder + QLatin1Char('/') + name),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The Open button is clicked instead of calling accept(), so the dialog runs its own
        // handling of the selected files.
        dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open)->click();
    });
    m_fixture->click(button.toLatin1().constData());

    // Compared after the click, since the lambda only records what it saw while the dialog was
    // open.
    QCOMPARE(seenTypes, types);
    QCOMPARE(seenShown, shown);
    for (qsizetype i = 0; i < picked.size(); ++i) {
        const QByteArray bytes = testsupport::readFile(m_fixture->appDir() + QLatin1Char('/') + placed.at(i));
        // Bytes made from a source cannot be known exactly, so only the class-file magic at the
        // start is checked. Every other pick must arrive byte for byte.
        if (picked.at(i).endsWith(QLatin1String(".java")))
            QVERIFY2(bytes.startsWith("\xCA\xFE\xBA\xBE"), qPrintable(placed.at(i)));
        else
            QCOMPARE(bytes, picked.at(i) == QLatin1String("Greeter.class") ? testsupport::classFileBytes("Greeter")
                                                                            : "content of " + picked.at(i).toUtf8());
    }
    // The source itself goes nowhere.
    QVERIFY(!QFileInfo::exists(m_fixture->appDir() + QStringLiteral("/Hello.java")));
}

// Each "+" opens where it last picked files, its own folder, also in the
// next run (the settings keep it); a folder that went is not insisted on.
void TestAddFiles::dialogsReopenWhereTheyPicked()
{
    // The two sources lie in different folders, so a shared remembered folder would show up as the
    // JAR dialog opening beside the page.
    const QString page = source(QStringLiteral("chapter3/pages/a.jsp"), "a");
    const QString jar = source(QStringLiteral("libs/util.jar"), "PK");
    m_fixture->dialogs().expect(testsupport::chooseFile(page));
    m_fixture->click("IDC_ADD_JSP");
    m_fixture->dialogs().expect(testsupport::chooseFile(jar));
    m_fixture->click("IDC_ADD_JAR");
    // Zero pending answers means both dialogs were shown and answered.
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);

    // Opens the dialog, reads its folder and cancels. It returns an empty string if the dialog was
    // not a QFileDialog.
    const auto openedIn = [this](const char *button) {
        QString folder;
        m_fixture->dialogs().expect([&folder](QDialog *d) {
            if (auto *dialog = qobject_cast<QFileDialog *>(d))
                folder = dialog->directory().absolutePath();
            d->reject();
        });
        m_fixture->click(button);
        return folder;
    };
    QCOMPARE(openedIn("IDC_ADD_JSP"), QFileInfo(page).absolutePath());
    QCOMPARE(openedIn("IDC_ADD_JAR"), QFileInfo(jar).absolutePath());
    // The remembered JSP folder is stored in the application settings under this key, which is how
    // it reaches the next run.
    QCOMPARE(fw::Application::current()->settings()->value(QStringLiteral("Add Folders/Jsp")).toString(),
             QFileInfo(page).absolutePath());
    // Cancelled, a dialog keeps the folder it had.
    QCOMPARE(openedIn("IDC_ADD_JSP"), QFileInfo(page).absolutePath());
    // Gone: the dialog opens where Qt's own would.
    QVERIFY(QDir(QFileInfo(page).absolutePath()).removeRecursively());
    // Only checked to differ from the removed folder. Where Qt opens instead is left to Qt.
    QVERIFY(openedIn("IDC_ADD_JSP") != QFileInfo(page).absolutePath());
}

void TestAddFiles::cancelCopiesNothing()
{
    // A file is ready to be chosen, so cancelling, not a missing file, is the only reason nothing
    // is copied.
    const QString chosen = source(QStringLiteral("hello.jsp"), "hello");
    Q_UNUSED(chosen);
    QVERIFY(selectMarker());
    const QStringList before = viewtest::folderEntries(m_fixture->appDir());

    testsupport::FileDialogSeen seen;
    m_fixture->dialogs().expect(testsupport::cancelFileDialog(&seen));
    m_fixture->click("IDC_ADD_JSP");

    QVERIFY(seen.shown);
    QCOMPARE(viewtest::folderEntries(m_fixture->appDir()), before);
    // The selection survives: a cancelled dialog triggers no refresh.
    QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), QStringLiteral("index.jsp"));
}

void TestAddFiles::replaceAsksInChinese_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestAddFiles::replaceAsksInChinese()
{
    QFETCH(bool, yes);
    const QString target = m_fixture->appDir() + QStringLiteral("/hello.jsp");
    // The file is written behind the program's back, and updateAllViews makes the list show it.
    // The marker is selected after that refresh, or the refresh would clear it.
    QVERIFY(testsupport::writeFile(target, "old page"));
    m_fixture->document()->updateAllViews(nullptr);
    QVERIFY(selectMarker());
    const QString chosen = source(QStringLiteral("hello.jsp"), "new page");

    QString question;
    m_fixture->dialogs().expect(testsupport::chooseFile(chosen));
    // The second answer goes to the replace question, and its text is captured in question.
    m_fixture->dialogs().expect(testsupport::answerMessage(yes ? QMessageBox::Yes : QMessageBox::No, &question));
    m_fixture->click("IDC_ADD_JSP");

    // The question must name the file and contain the Chinese word the test expects. It is printed
    // on failure.
    QVERIFY2(question.contains(QStringLiteral("hello.jsp")) && question.contains(QStringLiteral("替换")),
             qPrintable(question));
    // The old file is expected in the files folder of the home trash, where trashed files are kept
    // by name.
    const QString trashed = m_fixture->trashDir() + QStringLiteral("/files/hello.jsp");
    if (yes) {
        QCOMPARE(testsupport::readFile(target), QByteArray("new page"));
        QCOMPARE(testsupport::readFile(trashed), QByteArray("old page"));
        // After a replacement the lists are refreshed, so the selection is gone. After a refusal
        // nothing is refreshed and index.jsp stays selected.
        QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), QString());
    } else {
        QCOMPARE(testsupport::readFile(target), QByteArray("old page"));
        QVERIFY(!QFileInfo::exists(trashed));
        QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), QStringLiteral("index.jsp"));
    }
    // The list is the same either way, since hello.jsp existed before the add.
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), (QStringList{"hello.jsp", "index.jsp"}));
    QCOMPARE(viewtest::leftovers(m_fixture->appDir()), QStringList());
}

void TestAddFiles::replacedFileIsNeverServed_data()
{
    QTest::addColumn<QString>("linked");
    // The folder that is a link to the top of another file system, where a
    // trash of that file system would be made.
    QTest::newRow("application folder") << QString::fromLatin1(kTomcatFolderName) + QStringLiteral("/webapps/brewdeck");
    // Both rows put the application folder on another file system, once by linking the folder
    // itself and once by linking the folder above it.
    QTest::newRow("folder the server deploys from") << QString::fromLatin1(kTomcatFolderName) + QStringLiteral("/webapps");
}

void TestAddFiles::replacedFileIsNeverServed()
{
    QFETCH(QString, linked);
    const QString other = m_sources->filePath(QStringLiteral("other"));
    // A 16m tmpfs gives a second file system. The test is skipped, with the reason, when it cannot
    // be mounted.
    viewtest::TmpfsMount mount(other, "16m");
    if (!mount.isValid())
        QSKIP(mount.whyNot().constData());
    const QString folder = m_fixture->installDir() + QLatin1Char('/') + linked;
    QProcess copy;
    // cp -a with "/." copies the folder's contents, hidden entries included, into the mount, so
    // the server tree still looks the same through the link.
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), folder + QStringLiteral("/."), other});
    QVERIFY(copy.waitForFinished() && copy.exitCode() == 0);
    QVERIFY(QDir(folder).removeRecursively());
    // The original folder is replaced by a symbolic link to the mount.
    QVERIFY(QFile::link(other, folder));
    const QString target = m_fixture->appDir() + QStringLiteral("/index.jsp");
    // The page written by the fixture must be in place before it is replaced.
    QCOMPARE(testsupport::readFile(target), QByteArray("index"));

    m_fixture->dialogs().expect(testsupport::chooseFile(source(QStringLiteral("index.jsp"), "new page")));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Yes));
    m_fixture->click("IDC_ADD_JSP");

    // The old page is kept as a copy in the home trash, nowhere the server
    // would find it.
    QCOMPARE(testsupport::readFile(target), QByteArray("new page"));
    QCOMPARE(testsupport::readFile(m_fixture->trashDir() + QStringLiteral("/files/index.jsp")), QByteArray("index"));
    // A trash made at the top of the other file system would be a .Trash folder there. Finding
    // none shows the old page went only to the home trash.
    QCOMPARE(viewtest::folderEntries(other).filter(QStringLiteral(".Trash")), QStringList());
    QCOMPARE(viewtest::folderEntries(m_fixture->appDir()).filter(QStringLiteral(".Trash")), QStringList());
    // Removes only the link, before the mount object goes out of scope at the end of the function.
    QVERIFY(QFile::remove(folder));
}

void TestAddFiles::fileFromTheDestinationItself()
{
    // Choosing a file that already lies in the folder must not truncate it;
    // it is where it belongs, so nothing is written, nothing asked, and the
    // lists are refreshed as after any successful add.
    const QString page = m_fixture->appDir() + QStringLiteral("/index.jsp");
    // 256 * 1024 = 262144 bytes of 'j', all of which must read back unchanged.
    const QByteArray content(256 * 1024, 'j');
    QVERIFY(testsupport::writeFile(page, content));
    QVERIFY(selectMarker());

    m_fixture->dialogs().expect(testsupport::chooseFile(page));
    m_fixture->click("IDC_ADD_JSP");

    QCOMPARE(testsupport::readFile(page), content);
    // Only WEB-INF and the page itself: no copy, temporary file or backup was made.
    QCOMPARE(viewtest::folderEntries(m_fixture->appDir()), (QStringList{"WEB-INF", "index.jsp"}));
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), QStringList{"index.jsp"});
    // The selection is cleared, so the lists were refreshed as after any add.
    QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), QString());
}

void TestAddFiles::readOnlyDestinationIsReported()
{
    const QString chosen = source(QStringLiteral("tools.jar"), "PK jar");
    QVERIFY(selectMarker());
    viewtest::PermissionsEnforced enforced;
    // The test needs permissions to take effect. isValid must hold before the folder is locked.
    QVERIFY(enforced.isValid());
    // Owner read and execute only: the lib folder can be listed, but no file can be created in it.
    QVERIFY(QFile::setPermissions(m_fixture->libDir(), QFile::ReadOwner | QFile::ExeOwner));

    QString message;
    m_fixture->dialogs().expect(testsupport::chooseFile(chosen));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    m_fixture->click("IDC_ADD_JAR");

    // One message that names the file and the reason.
    QVERIFY2(message.contains(chosen), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("权限不足")), qPrintable(message));
    // Nothing at all, not even a partial file, is left in lib.
    QCOMPARE(viewtest::folderEntries(m_fixture->libDir()), QStringList());
    // A failed add does not refresh the lists.
    QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), QStringLiteral("index.jsp"));
}

void TestAddFiles::awkwardSourcePaths_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("spaces, quotes, $(...), ; and Chinese")
        << QStringLiteral("it's \"quoted\" $(touch pwned); `touch pwned2` 你好 page.jsp");
    QString deep;
    // Each segment is "a folder with a long name N/" with N the length so far: 0 gives 28
    // characters, then 28, 57, 86 give 29 each, and from 115 on 30 each, ending at 325 characters
    // after eleven segments.
    while (deep.size() < 300)
        deep += QStringLiteral("a folder with a long name %1/").arg(deep.size());
    // The last segment plus "deep.jsp" makes the relative path 333 characters, while each single
    // folder name stays short.
    QTest::newRow("a path of more than 300 characters") << deep + QStringLiteral("deep.jsp");
}

void TestAddFiles::awkwardSourcePaths()
{
    QFETCH(QString, relative);
    const QString chosen = source(relative, "awkward");
    QVERIFY(!chosen.isEmpty());
    QVERIFY(chosen.size() > 60);
    // Only the file name is kept, since the destination is the application folder, whatever the
    // source folders were.
    const QString name = QFileInfo(chosen).fileName();

    m_fixture->dialogs().expect(testsupport::chooseFile(chosen));
    m_fixture->click("IDC_ADD_JSP");

    QCOMPARE(testsupport::readFile(m_fixture->appDir() + QLatin1Char('/') + name), QByteArray("awkward"));
    const QStringList listed = m_fixture->items("IDC_LIST_JSP");
    // Two entries: index.jsp and the new page, and nothing made from pieces of the name.
    QCOMPARE(listed.size(), 2);
    QVERIFY(listed.contains(name));
    // Nothing ran the name as a command.
    for (const QString &folder : {m_fixture->appDir(), m_sources->path(), QDir::currentPath()}) {
        const QStringList entries = viewtest::folderEntries(folder);
        QVERIFY(!entries.contains(QStringLiteral("pwned")) && !entries.contains(QStringLiteral("pwned2")));
    }
}

void TestAddFiles::largeFileShowsProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("left to finish") << false;
}

void TestAddFiles::largeFileShowsProgress()
{
    QFETCH(bool, cancel);
    const QString chosen = m_sources->filePath(QStringLiteral("huge.jar"));
    {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing makes a 48 MiB file, 50331648 bytes, without writing its data. The size is what
        // the checks below compare.
        QVERIFY(file.resize(48 * 1024 * 1024));
    }
    QVERIFY(selectMarker());

    QString label;
    bool hadCancelButton = false;
    m_fixture->dialogs().expect(testsupport::chooseFile(chosen));
    // Runs when the program shows its progress dialog for this copy.
    m_fixture->dialogs().expectProgress([&](QDialog *d) {
        auto *progress = qobject_cast<QProgressDialog *>(d);
        // The first push button in the progress dialog is taken as its cancel button.
        QPushButton *button = progress ? progress->findChild<QPushButton *>() : nullptr;
        hadCancelButton = button != nullptr;
        label = progress ? progress->labelText() : QString();
        if (cancel && button)
            button->click();
    });
    m_fixture->click("IDC_ADD_JAR");

    QVERIFY(hadCancelButton);
    QVERIFY2(label.contains(QStringLiteral("huge.jar")), qPrintable(label));
    // No leftovers whether the copy was cancelled or finished.
    QCOMPARE(viewtest::leftovers(m_fixture->libDir()), QStringList());
    if (cancel) {
        // A cancelled copy leaves lib empty and triggers no refresh.
        QCOMPARE(viewtest::folderEntries(m_fixture->libDir()), QStringList());
        QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), QStringLiteral("index.jsp"));
    } else {
        QCOMPARE(QFileInfo(m_fixture->libDir() + QStringLiteral("/huge.jar")).size(), 48 * 1024 * 1024);
        QCOMPARE(m_fixture->items("IDC_LIST_JAR"), QStringList{"huge.jar"});
    }
    // The progress dialog must be closed and gone from the view once the click returns.
    QVERIFY(!m_fixture->view()->findChild<QProgressDialog *>());
}

void TestAddFiles::serverFoldersAreNeverMade_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    // Paths are relative to the install folder: the whole server, its webapps folder, or only the
    // application folder.
    QTest::addColumn<QString>("removed"); // below the install folder
    QTest::newRow("JSP, no server at all") << "IDC_ADD_JSP"
                                           << "a.jsp"
                                           << QString::fromLatin1(kTomcatFolderName);
    QTest::newRow("CLASS, no application folder") << "IDC_ADD_CLASS"
                                                  << "A.class"
                                                  << QString::fromLatin1(kTomcatFolderName) + QStringLiteral("/webapps/brewdeck");
    QTest::newRow("JAR, no webapps folder") << "IDC_ADD_JAR"
                                            << "a.jar"
                                            << QString::fromLatin1(kTomcatFolderName) + QStringLiteral("/webapps");
}

void TestAddFiles::serverFoldersAreNeverMade()
{
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(QString, removed);
    QVERIFY(QDir(m_fixture->installDir() + QLatin1Char('/') + removed).removeRecursively());
    // The class row gets valid class bytes, so the only reason to refuse is the missing folder.
    const QString chosen = source(file, file.endsWith(QLatin1String(".class")) ? testsupport::classFileBytes("A") : "data");
    const QStringList before = viewtest::folderEntries(m_fixture->installDir());

    QString message;
    m_fixture->dialogs().expect(testsupport::chooseFile(chosen));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    m_fixture->click(button.toLatin1().constData());

    // One clear message that names the missing application folder.
    QVERIFY2(message.contains(QStringLiteral("找不到网络应用程序的文件夹“%1”").arg(m_fixture->appDir())),
             qPrintable(message));
    QVERIFY2(message.contains(chosen), qPrintable(message));
    // The install folder's entries are unchanged, and the application folder was not made again.
    QCOMPARE(viewtest::folderEntries(m_fixture->installDir()), before);
    QVERIFY(!QFileInfo::exists(m_fixture->appDir()));
}

void TestAddFiles::changingSourceIsReported()
{
    // The chosen file shrinks while it is copied; the old file stays.
    const QString chosen = m_sources->filePath(QStringLiteral("shrinking.jar"));
    // 40 * 1024 * 1024 = 41943040 bytes, enough for the program to show its progress dialog.
    QVERIFY(testsupport::writeFile(chosen, QByteArray(40 * 1024 * 1024, 'j')));
    // An older file of the same name makes the program ask to replace it. updateAllViews lets the
    // list show it first.
    QVERIFY(testsupport::writeFile(m_fixture->libDir() + QStringLiteral("/shrinking.jar"), "old"));
    m_fixture->document()->updateAllViews(nullptr);

    QString message;
    m_fixture->dialogs().expect(testsupport::chooseFile(chosen));
    // The dialogs come in this order: file choice, replace question, progress, and the final
    // message.
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Yes));
    // The progress dialog shows for a large file: the file shrinks then.
    m_fixture->dialogs().expectProgress([chosen](QDialog *) { QFile(chosen).resize(1024); });
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    m_fixture->click("IDC_ADD_JAR");

    QVERIFY2(message.contains(QStringLiteral("复制期间这个文件被改动了")), qPrintable(message));
    // Wholly in the program's language: past the two paths, no Latin word.
    QString words = message;
    // Both paths are taken out first, since they may hold Latin letters of their own.
    words.remove(chosen).remove(m_fixture->libDir());
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(words));
    // The message must give the size the file had at the start, 41943040 bytes, in the expected
    // Chinese wording.
    QVERIFY2(words.contains(QStringLiteral("开始时 %1 字节").arg(40 * 1024 * 1024)), qPrintable(words));
    // Although the replacement was approved, the old file stays because the copy did not complete
    // unchanged.
    QCOMPARE(testsupport::readFile(m_fixture->libDir() + QStringLiteral("/shrinking.jar")), QByteArray("old"));
    QCOMPARE(viewtest::leftovers(m_fixture->libDir()), QStringList());
    QCOMPARE(m_fixture->items("IDC_LIST_JAR"), QStringList{"shrinking.jar"});
}

void TestAddFiles::nothingHappensWithoutWebApp_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("JSP +") << "IDC_ADD_JSP";
    QTest::newRow("CLASS +") << "IDC_ADD_CLASS";
    QTest::newRow("JAR +") << "IDC_ADD_JAR";
    // The set-home button is checked as well: without a web application it must do nothing either.
    QTest::newRow("H") << "IDC_SET_HOME";
}

void TestAddFiles::nothingHappensWithoutWebApp()
{
    QFETCH(QString, button);
    // A program started with a document file has no web application.
    m_fixture.reset();
    m_fixture = std::make_unique<testsupport::ProgramFixture>();
    const QString file = m_sources->filePath(QStringLiteral("start.bdk"));
    // An empty .bdk file is enough to open a document that has no web application.
    QVERIFY(testsupport::writeFile(file, QByteArray()));
    QVERIFY(m_fixture->openDocument(file));
    QVERIFY(!m_fixture->document()->webApp());
    const QStringList before = viewtest::folderEntries(m_fixture->appDir());

    // No dialog may open: the driver would report it.
    m_fixture->click(button.toLatin1().constData());

    // Any dialog shown without a queued answer is listed by unexpected(), so an empty list means
    // none opened.
    QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
    QCOMPARE(viewtest::folderEntries(m_fixture->appDir()), before);
    // The home page edit stays empty: nothing was set.
    QCOMPARE(m_fixture->editText("IDC_HOME_PAGE"), QString());
    QVERIFY(!m_fixture->document()->webApp());
}

void TestAddFiles::filesGoWhereTheServerLooks_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("JSP +") << "IDC_ADD_JSP";
    QTest::newRow("CLASS +") << "IDC_ADD_CLASS";
    QTest::newRow("JAR +") << "IDC_ADD_JAR";
}

// Course material of every kind, typed by name into whichever dialog: each
// file goes where the server reads it, the class by the name inside it.
void TestAddFiles::filesGoWhereTheServerLooks()
{
    QFETCH(QString, button);
    const QList<QPair<QString, QByteArray>> material = {
        {"page.jsp", "<p>page</p>"},
        {"start.html", "<html></html>"},
        {"web.xml", "<web-app/>"},
        {"fn.tld", "<taglib/>"},
        {"site.css", "body {}"},
        {"logo.png", "\x89PNG"},
        {"util.jar", "PK jar"},
        {"Cart.class", testsupport::classFileBytes("shop/Cart")},
        {"Downloaded (1).class", testsupport::classFileBytes("shop/Item")},
        // The database's user and password, and the manifest: read by the
        // server from META-INF, never served from there.
        {"context.xml", "<Context><Resource username=\"sa\" password=\"secret\"/></Context>"},
        {"MANIFEST.MF", "Manifest-Version: 1.0\n"},
    };
    QStringList chosen;
    for (const auto &file : material)
        chosen << source(QStringLiteral("material/") + file.first, file.second);
    // Nested classes beside the outer one come along without being chosen.
    QVERIFY(!source(QStringLiteral("material/Cart$Line.class"), testsupport::classFileBytes("shop/Cart$Line")).isEmpty());
    QVERIFY(!source(QStringLiteral("material/Cart$1.class"), testsupport::classFileBytes("shop/Cart$1")).isEmpty());
    // CartView begins with Cart but has no $, so it is not nested. Its absence from the placed
    // list, and the exact tree check, show it is left behind.
    QVERIFY(!source(QStringLiteral("material/CartView.class"), testsupport::classFileBytes("shop/CartView")).isEmpty());

    // All paths are typed into the dialog's name field at once. The same set is tried through each
    // of the three buttons.
    m_fixture->dialogs().expect(testsupport::typeFileNames(chosen));
    m_fixture->click(button.toLatin1().constData());

    const QString app = m_fixture->appDir() + QLatin1Char('/');
    const QList<QPair<QString, QByteArray>> placed = {
        {"page.jsp", material.at(0).second},
        {"start.html", material.at(1).second},
        {"WEB-INF/web.xml", material.at(2).second},
        {"WEB-INF/fn.tld", material.at(3).second},
        {"site.css", material.at(4).second},
        {"logo.png", material.at(5).second},
        {"WEB-INF/lib/util.jar", material.at(6).second},
        {"WEB-INF/classes/shop/Cart.class", material.at(7).second},
        {"WEB-INF/classes/shop/Item.class", material.at(8).second},
        {"WEB-INF/classes/shop/Cart$Line.class", testsupport::classFileBytes("shop/Cart$Line")},
        {"WEB-INF/classes/shop/Cart$1.class", testsupport::classFileBytes("shop/Cart$1")},
        {"META-INF/context.xml", material.at(9).second},
        {"META-INF/MANIFEST.MF", material.at(10).second},
    };
    for (const auto &file : placed)
        QCOMPARE(testsupport::readFile(app + file.first), file.second);
    QStringList everything;
    for (const auto &file : placed)
        everything << file.first;
    // The tree must hold the placed files, the index.jsp that was already there, and nothing else.
    everything << QStringLiteral("index.jsp");
    // The set held files the server reads at start: it is asked to reload.
    everything << QStringLiteral("WEB-INF/") + QLatin1String(appreload::kMarkerName);
    everything.sort();
    // An exact comparison catches any file placed twice or in a wrong folder.
    QCOMPARE(viewtest::treeFiles(m_fixture->appDir()), everything);
    // Only .jsp files are listed: start.html lands in the same folder but is not shown.
    QCOMPARE(m_fixture->items("IDC_LIST_JSP"), (QStringList{"index.jsp", "page.jsp"}));
    // '$' sorts before '.', so Cart$1 and Cart$Line come before Cart.class.
    QCOMPARE(m_fixture->items("IDC_LIST_CLASS"),
             (QStringList{"shop/Cart$1.class", "shop/Cart$Line.class", "shop/Cart.class", "shop/Item.class"}));
    QCOMPARE(m_fixture->items("IDC_LIST_JAR"), QStringList{"util.jar"});
}

// Several classes selected together in the list, two of them of one simple
// name in two packages: each lands in its own package folder, none is lost.
void TestAddFiles::severalClassesChosenTogether()
{
    // Util.class and Util2.class declare model/Util and view/Util. Greeter has no package, and the
    // last class has a Chinese package and name.
    const QStringList chosen = {
        source(QStringLiteral("build/Util.class"), testsupport::classFileBytes("model/Util")),
        source(QStringLiteral("build/Util2.class"), testsupport::classFileBytes("view/Util")),
        source(QStringLiteral("build/Greeter.class"), testsupport::classFileBytes("Greeter")),
        source(QStringLiteral("build/课程.class"), testsupport::classFileBytes("课程/第一课")),
    };
    testsupport::FileDialogSeen seen;
    m_fixture->dialogs().expect(testsupport::chooseFiles(chosen, &seen));
    m_fixture->click("IDC_ADD_CLASS");

    QVERIFY(seen.shown);
    QCOMPARE(seen.nameFilters.value(0), QStringLiteral("CLASS Files (*.class)"));
    QCOMPARE(m_fixture->items("IDC_LIST_CLASS"),
             (QStringList{"Greeter.class", "model/Util.class", "view/Util.class", "课程/第一课.class"}));
    QCOMPARE(testsupport::readFile(m_fixture->classesDir() + QStringLiteral("/model/Util.class")),
             testsupport::classFileBytes("model/Util"));
    QCOMPARE(testsupport::readFile(m_fixture->classesDir() + QStringLiteral("/view/Util.class")),
             testsupport::classFileBytes("view/Util"));
    QCOMPARE(viewtest::leftovers(m_fixture->classesDir() + QStringLiteral("/model")), QStringList());
}

// Something other than the marker file in its place (a folder here): the
// class is copied, and the learner hears that it waits for a restart rather
// than taking a server that goes on with the old classes for their mistake.
void TestAddFiles::reloadThatCannotBeAskedForIsTold()
{
    const QString marker = m_fixture->appDir() + QStringLiteral("/WEB-INF/") + QLatin1String(appreload::kMarkerName);
    // The marker path is made as a folder, so the marker file cannot be written there.
    QVERIFY(QDir().mkpath(marker));
    const QString chosen = source(QStringLiteral("build/Greeter.class"), testsupport::classFileBytes("Greeter"));

    QString message;
    m_fixture->dialogs().expect(testsupport::chooseFile(chosen));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    m_fixture->click("IDC_ADD_CLASS");

    // All answers were used: the file choice and exactly one message.
    QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    QVERIFY2(message.contains(QStringLiteral("无法通知服务器重新载入网络应用程序")), qPrintable(message));
    // The message names the marker path and tells that a restart is needed, in the expected
    // Chinese wording.
    QVERIFY2(message.contains(marker) && message.contains(QStringLiteral("重新启动WEB服务")), qPrintable(message));
    QCOMPARE(testsupport::readFile(m_fixture->classesDir() + QStringLiteral("/Greeter.class")),
             testsupport::classFileBytes("Greeter"));
    // The folder in the marker's place is left untouched.
    QVERIFY(QFileInfo(marker).isDir());
}

void TestAddFiles::replaceAsksOnceForTheSet_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes replaces them all") << true;
    QTest::newRow("no keeps them and adds the rest") << false;
}

void TestAddFiles::replaceAsksOnceForTheSet()
{
    QFETCH(bool, yes);
    const QString page = m_fixture->appDir() + QStringLiteral("/page.jsp");
    const QString cart = m_fixture->classesDir() + QStringLiteral("/shop/Cart.class");
    QVERIFY(testsupport::writeFile(page, "old page"));
    // A page and a class of the set already exist, in two different folders.
    QVERIFY(testsupport::writeFile(cart, "old class"));
    const QStringList chosen = {
        source(QStringLiteral("new/page.jsp"), "new page"),
        source(QStringLiteral("new/Cart.class"), testsupport::classFileBytes("shop/Cart")),
        source(QStringLiteral("new/fresh.jsp"), "fresh"),
    };
    // The nested class comes along with Cart, so the set holds four files, two of them new.
    QVERIFY(!source(QStringLiteral("new/Cart$Line.class"), testsupport::classFileBytes("shop/Cart$Line")).isEmpty());

    // One question, naming both files, for the whole set.
    QString question;
    m_fixture->dialogs().expect(testsupport::typeFileNames(chosen));
    m_fixture->dialogs().expect(testsupport::answerMessage(yes ? QMessageBox::Yes : QMessageBox::No, &question));
    // The JSP button is used for classes as well: each file still goes by its kind.
    m_fixture->click("IDC_ADD_JSP");

    QVERIFY2(question.contains(page) && question.contains(cart) && question.contains(QStringLiteral("替换")),
             qPrintable(question));
    // The question names the number of remaining files: four in the set minus the two being
    // replaced leaves 2.
    QVERIFY2(question.contains(QStringLiteral("其余的 2 个文件")), qPrintable(question));
    QCOMPARE(testsupport::readFile(m_fixture->appDir() + QStringLiteral("/fresh.jsp")), QByteArray("fresh"));
    QCOMPARE(testsupport::readFile(m_fixture->classesDir() + QStringLiteral("/shop/Cart$Line.class")),
             testsupport::classFileBytes("shop/Cart$Line"));
    const QString trash = m_fixture->trashDir() + QStringLiteral("/files/");
    QCOMPARE(testsupport::readFile(page), yes ? QByteArray("new page") : QByteArray("old page"));
    QCOMPARE(testsupport::readFile(cart), yes ? testsupport::classFileBytes("shop/Cart") : QByteArray("old class"));
    // When nothing was trashed the read gives an empty array, which is what the "no" branch
    // expects.
    QCOMPARE(testsupport::readFile(trash + QStringLiteral("page.jsp")), yes ? QByteArray("old page") : QByteArray());
    QCOMPARE(testsupport::readFile(trash + QStringLiteral("Cart.class")), yes ? QByteArray("old class") : QByteArray());
    QCOMPARE(viewtest::leftovers(m_fixture->appDir()), QStringList());
    QCOMPARE(viewtest::leftovers(m_fixture->classesDir() + QStringLiteral("/shop")), QStringList());
}

void TestAddFiles::classesThatLieAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");

    const QByteArray good = testsupport::classFileBytes("shop/Item");
    QByteArray pointsAtText = good;
    // this_class, twelve bytes from the end, names the Utf8 entry itself.
    pointsAtText[pointsAtText.size() - 12] = 0;
    pointsAtText[pointsAtText.size() - 11] = 3;
    QByteArray unknownTag = good;
    // Offset 10 follows the 4-byte magic, the two 2-byte versions and the 2-byte pool count: 4 + 2
    // + 2 + 2 = 10. 99 is not a defined constant tag.
    unknownTag[10] = char(99); // the first entry's tag

    QTest::newRow("a JAR named .class") << QByteArray("PK\x03\x04 not a class") << "不是 Java 类文件";
    // Each row expects the reason text in the Chinese message, for empty and truncated files as
    // well as for bad names.
    QTest::newRow("empty") << QByteArray() << "不完整";
    QTest::newRow("cut in the constant pool") << good.left(24) << "不完整";
    QTest::newRow("cut before its own name") << good.left(good.size() - 12) << "不完整";
    QTest::newRow("this_class at a string") << pointsAtText << "已损坏";
    QTest::newRow("an unknown constant") << unknownTag << "已损坏";
    QTest::newRow("name climbs out with ..") << testsupport::classFileBytes("../../../etc/evil") << "类名无效";
    QTest::newRow("name starts with /") << testsupport::classFileBytes("/tmp/evil") << "类名无效";
    QTest::newRow("empty package") << testsupport::classFileBytes("shop//Item") << "类名无效";
    // C0 80 is the modified UTF-8 form of NUL used in class files. It must be refused like the raw
    // NUL in the next row.
    QTest::newRow("encoded NUL") << testsupport::classFileBytes("shop/It\xC0\x80" "em") << "类名无效";
    QTest::newRow("raw NUL") << testsupport::classFileBytes(QByteArray("shop/It\0em", 10)) << "类名无效";
    QTest::newRow("not UTF-8") << testsupport::classFileBytes("shop/It\xFF") << "类名无效";
    QTest::newRow("a lone surrogate") << testsupport::classFileBytes("shop/It\xED\xA0\x80") << "类名无效";
    QTest::newRow("newline and $( )") << testsupport::classFileBytes("shop/$(touch pwned)\nX") << "类名无效";
    // 250 characters plus ".class" makes 256, one more than a common file-name limit of 255.
    QTest::newRow("a part longer than a file name") << testsupport::classFileBytes(QByteArray(250, 'a')) << "类名无效";
    QTest::newRow("an array's name") << testsupport::classFileBytes("[Lshop/Item;") << "类名无效";
}

// A class file that lies about itself is refused with the reason, and
// nothing at all is written below the classes folder.
void TestAddFiles::classesThatLieAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    const QString chosen = source(QStringLiteral("Item.class"), content);
    QVERIFY(selectMarker());

    QString message;
    m_fixture->dialogs().expect(testsupport::chooseFile(chosen));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    m_fixture->click("IDC_ADD_CLASS");

    QVERIFY2(message.contains(chosen) && message.contains(why), qPrintable(message));
    // No .class file anywhere below the install folder. This catches names that would climb out of
    // the classes folder.
    QCOMPARE(viewtest::treeFiles(m_fixture->installDir()).filter(QStringLiteral(".class")), QStringList());
    // Not even an empty package folder is made for a refused class.
    QCOMPARE(viewtest::folderEntries(m_fixture->classesDir()), QStringList());
    QCOMPARE(m_fixture->selected("IDC_LIST_JSP"), QStringLiteral("index.jsp"));
}

// What fails is named once, in one bounded message; what worked stays.
void TestAddFiles::failuresAreToldOnceAndTheRestStays()
{
    QStringList chosen = {
        source(QStringLiteral("set/Good.class"), testsupport::classFileBytes("shop/Good")),
        source(QStringLiteral("set/Bad.class"), "not a class"),
        source(QStringLiteral("set/Evil.class"), testsupport::classFileBytes("../Evil")),
    };
    // The set grows to 23 files: one good, one not a class, one with a name that climbs out, and
    // twenty broken ones.
    for (int i = 0; i < 20; ++i)
        chosen << source(QStringLiteral("set/Z%1.class").arg(i, 2, 10, QLatin1Char('0')), "broken");

    QString message;
    m_fixture->dialogs().expect(testsupport::chooseFiles(chosen));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    m_fixture->click("IDC_ADD_CLASS");

    // 22 of the 23 files fail, and the count is given once.
    QVERIFY2(message.contains(QStringLiteral("有 22 个文件没有添加")), qPrintable(message));
    QVERIFY2(message.contains(chosen.at(1)) && message.contains(chosen.at(2)), qPrintable(message));
    // Ten failures are named and the other 22 - 10 = 12 are only counted.
    QVERIFY2(message.contains(QStringLiteral("还有 12 个")), qPrintable(message));
    // Fewer than 14 line breaks keep the message bounded however many files fail.
    QVERIFY2(message.count(QLatin1Char('\n')) < 14, qPrintable(message));
    QCOMPARE(m_fixture->items("IDC_LIST_CLASS"), QStringList{"shop/Good.class"});
    // The good class is added despite the failures around it.
    QCOMPARE(viewtest::treeFiles(m_fixture->classesDir()), QStringList{"shop/Good.class"});
}

// Two chosen classes that declare one name go to one place: the first
// chosen keeps it, the other is refused and named with the place, in
// Chinese, and the rest of the set is added.
void TestAddFiles::twoChosenFilesForOnePlace()
{
    // The first two files declare the same class, shop/Item. The third is unrelated and must still
    // be added.
    const QStringList chosen = {
        source(QStringLiteral("set/Item.class"), testsupport::classFileBytes("shop/Item")),
        source(QStringLiteral("set/ItemCopy.class"), testsupport::classFileBytes("shop/Item")),
        source(QStringLiteral("set/Other.class"), testsupport::classFileBytes("shop/Other")),
    };

    QString message;
    m_fixture->dialogs().expect(testsupport::chooseFiles(chosen));
    m_fixture->dialogs().expect(testsupport::answerMessage(QMessageBox::Ok, &message));
    m_fixture->click("IDC_ADD_CLASS");

    const QString place = m_fixture->classesDir() + QStringLiteral("/shop/Item.class");
    // Only the second file is named as refused, together with the shared destination, in the
    // expected Chinese wording.
    QVERIFY2(message.contains(chosen.at(1)) && !message.contains(chosen.at(0))
                 && message.contains(QStringLiteral("另一个文件也要复制到“%1”").arg(place)),
             qPrintable(message));
    QCOMPARE(testsupport::readFile(place), testsupport::classFileBytes("shop/Item"));
    // Both Item and Other are listed: the refusal does not stop the rest of the set.
    QCOMPARE(m_fixture->items("IDC_LIST_CLASS"), (QStringList{"shop/Item.class", "shop/Other.class"}));
}

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestAddFiles)
#include "tst_addfiles.moc"
