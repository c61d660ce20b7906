/*
 * Drives CBrewdeckDoc through fw::DocumentTemplate the way the commands do, with a windowless
 * TestApp that records error reports, save questions and file-name prompts instead of showing
 * them. init builds a fresh TestApp and template for every test, and cleanup closes all documents
 * and then requires the application's lock count to be back at zero. Tests call openDocumentFile
 * with an empty name for New or a path for Open, and call doSave directly. They then inspect the
 * document's record, server paths, title, path name and modified flag, together with what TestApp
 * collected; RecordingView is attached where updates must be counted.
 */
#include "CoreSupport.h"
#include "framework/ApplicationCore.h"
#include "framework/CommandIds.h"
#include "framework/DocumentTemplate.h"
#include "framework/DocumentView.h"
#include "framework/RecentFileList.h"
#include "framework/StringTable.h"
#include "model/BrewdeckDoc.h"
#include "model/ServerPaths.h"
#include "res/resource.h"
#include "res/StringTableData.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An application without windows whose install folder the test chooses. It
// records what the document reports and answers its question as told.
class TestApp : public fw::ApplicationCore
{
public:
    // Tests change m_installDir between calls to show that New rebuilds the server paths from the
    // current install folder while Open keeps the old ones.
    QString installDirectory() const override { return m_installDir; }

    // Reports are collected rather than shown, so a test can require exactly one report per failed
    // open or save and read its string id, path and reason.
    void reportFileError(int stringId, const QString &path, const QString &reason) override
    {
        m_reported << Report{stringId, path, reason};
    }
    // Records the document name asked about and returns m_answer, so newAsksBeforeDroppingChanges
    // can choose Save, Discard or Cancel per row.
    SaveAnswer askSaveChanges(const QString &documentName) override
    {
        m_asked << documentName;
        return m_answer;
    }
    // Every proposed name is recorded. Open prompts are always refused, and so are save prompts
    // while m_chosen is empty. Otherwise fileName is replaced with m_chosen, so Save As writes to
    // the scratch folder without a dialog.
    bool doPromptFileName(QString &fileName, bool open, fw::DocumentTemplate *) override
    {
        m_proposed << fileName;
        if (open || m_chosen.isEmpty())
            return false;
        fileName = m_chosen;
        return true;
    }

    struct Report
    {
        int stringId;
        QString path;
        QString reason;
    };
    // The expected defaults, such as "/opt/brewdeck/" + kTomcatFolderName, are built from this
    // value.
    QString m_installDir = QStringLiteral("/opt/brewdeck");
    QList<Report> m_reported;
    QStringList m_asked;
    // Defaults to Cancel, so a test that does not set an answer gets a refusal when it is asked to
    // save.
    SaveAnswer m_answer = SaveAnswer::Cancel;
    QStringList m_proposed;
    QString m_chosen;
};

// A view without widgets that records each update and the home page it saw.
class RecordingView : public fw::DocumentView
{
public:
    // The cast relies on the template's factory in init, which only ever makes CBrewdeckDoc.
    void setDocument(fw::Document *document) override { m_document = static_cast<CBrewdeckDoc *>(document); }
    void onInitialUpdate() override {}
    void onDocumentUpdate(fw::DocumentView *) override
    {
        // Records the home page at the moment of each update, so the list shows both that every
        // change gave exactly one update and that the record had already changed. It records an
        // empty string when there is no document or no record.
        m_seen << (m_document && m_document->webApp() ? m_document->webApp()->GetHomePage() : QString());
    }

    CBrewdeckDoc *m_document = nullptr;
    QStringList m_seen;
};

} // namespace

// The document's life through New, Open, Save and failed opens, driven
// through the document template the way the commands drive it, with no
// window at all.
class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newTwiceBuildsFreshDefaults();
    void openKeepsRecordAndPaths();
    void firstDocumentFromFileHasNoRecord();
    void homePageChangesInOneUpdate();
    void saveWritesEmptyFile_data();
    void saveWritesEmptyFile();
    void unopenableFileLeavesDocumentAsItWas_data();
    void unopenableFileLeavesDocumentAsItWas();
    void unsavableFileIsReported();
    void newAsksBeforeDroppingChanges_data();
    void newAsksBeforeDroppingChanges();

private:
    CBrewdeckDoc *document() const;

    testsupport::SandboxedHome m_home;
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<fw::DocumentTemplate> m_template;
    // The scratch folder is shared by all tests, so file names carry the data tag to keep rows
    // apart.
    QTemporaryDir m_files;
};

void TestDocument::initTestCase()
{
    // Loaded once before any test, because unopenableFileLeavesDocumentAsItWas builds the user's
    // message with fw::StringTable::load.
    res::loadStringTable();
    QVERIFY(m_home.isValid());
    QVERIFY(m_files.isValid());
}

void TestDocument::init()
{
    m_app = std::make_unique<TestApp>();
    m_app->setRegistryKey(QStringLiteral("test-key"));
    // Settings are loaded before any document exists; openKeepsRecordAndPaths later expects the
    // opened file first in recentFileList().
    m_app->loadStdProfileSettings(4);
    m_template = std::make_unique<fw::DocumentTemplate>(res::documentType(), [] { return new CBrewdeckDoc; });
}

void TestDocument::cleanup()
{
    // Documents are closed before the lock count is checked, because an open document holds one
    // lock, as newTwiceBuildsFreshDefaults shows.
    m_template->closeAllDocuments();
    QCOMPARE(m_app->lockCount(), 0);
    m_template.reset();
    m_app.reset();
}

CBrewdeckDoc *TestDocument::document() const
{
    // The static_cast rests on the factory given in init.
    return static_cast<CBrewdeckDoc *>(m_template->document());
}

void TestDocument::newTwiceBuildsFreshDefaults()
{
    QVERIFY(m_template->openDocumentFile(QString(), false));
    QVERIFY(document()->webApp());
    QCOMPARE(document()->title(), QStringLiteral("Brewdeck"));
    QVERIFY(!document()->isModified());
    QCOMPARE(document()->webService().paths().tomcatHome, (QStringLiteral("/opt/brewdeck/") + kTomcatFolderName));
    QCOMPARE(document()->webApp()->GetName(), QStringLiteral("brewdeck"));
    // The document keeps the program alive while it exists.
    QCOMPARE(m_app->lockCount(), 1);

    QVERIFY(document()->SetHomePage(QStringLiteral("hello.jsp")));
    // The install folder changes before the second New, so the paths checked after it show that
    // they were rebuilt and not kept.
    m_app->m_installDir = QStringLiteral("/srv/other");
    CBrewdeckDoc *before = document();
    QVERIFY(m_template->openDocumentFile(QString(), false));

    // The same single document, with a record built afresh from the install
    // folder.
    QCOMPARE(document(), before);
    QCOMPARE(m_app->lockCount(), 1);
    // The "hello.jsp" set earlier is gone: the record was rebuilt with the default home page.
    QCOMPARE(document()->webApp()->GetHomePage(), QStringLiteral("index.jsp"));
    QCOMPARE(document()->webApp()->GetJspDir(),
             (QStringLiteral("/srv/other/") + kTomcatFolderName + QStringLiteral("/webapps/brewdeck")));
    QCOMPARE(document()->webService().paths().tomcatHome, (QStringLiteral("/srv/other/") + kTomcatFolderName));
    QCOMPARE(document()->webService().paths().jreHome, (QStringLiteral("/srv/other/") + kJreFolderName));
    QCOMPARE(document()->webService().paths().jdkHome, (QStringLiteral("/srv/other/") + kJdkFolderName));
    // Changing the home page leaves the document unmodified, so the second New asks nothing.
    QVERIFY(m_app->m_asked.isEmpty());
}

void TestDocument::openKeepsRecordAndPaths()
{
    const QString file = m_files.filePath(QStringLiteral("lesson 1.bdk"));
    QVERIFY(testsupport::writeFile(file, "whatever was in it before"));

    QVERIFY(m_template->openDocumentFile(QString(), false));
    const CWebApp *record = document()->webApp();
    QVERIFY(document()->SetHomePage(QStringLiteral("hello.jsp")));
    const QString tomcatHome = document()->webService().paths().tomcatHome;
    // The install folder changes before Open, so the unchanged tomcatHome after it proves that
    // Open rebuilds nothing.
    m_app->m_installDir = QStringLiteral("/elsewhere");

    QVERIFY(m_template->openDocumentFile(file, false));
    // Compares pointers: Open keeps the same record object, not merely an equal one.
    QCOMPARE(document()->webApp(), record);
    QCOMPARE(record->GetHomePage(), QStringLiteral("hello.jsp"));
    QCOMPARE(document()->webService().paths().tomcatHome, tomcatHome);
    QCOMPARE(document()->title(), QStringLiteral("lesson 1.bdk"));
    QCOMPARE(document()->pathName(), QFileInfo(file).absoluteFilePath());
    QVERIFY(!document()->isModified());
    QCOMPARE(m_app->recentFileList()->files().value(0), QFileInfo(file).absoluteFilePath());
    // The file's content is ignored and left alone.
    QCOMPARE(testsupport::readFile(file), QByteArray("whatever was in it before"));
}

void TestDocument::firstDocumentFromFileHasNoRecord()
{
    const QString file = m_files.filePath(QStringLiteral("start.bdk"));
    QVERIFY(testsupport::writeFile(file, QByteArray()));

    QVERIFY(m_template->openDocumentFile(file, false));
    // A file opened with no New before it leaves the document without a record and with empty
    // server paths.
    QVERIFY(!document()->webApp());
    QVERIFY(document()->webService().paths().jreHome.isEmpty());
    QVERIFY(document()->webService().paths().jdkHome.isEmpty());
    QVERIFY(document()->webService().paths().tomcatHome.isEmpty());
    QCOMPARE(document()->title(), QStringLiteral("start.bdk"));

    // A New then builds what was missing.
    QVERIFY(m_template->openDocumentFile(QString(), false));
    QVERIFY(document()->webApp());
    QCOMPARE(document()->webService().paths().tomcatHome, (QStringLiteral("/opt/brewdeck/") + kTomcatFolderName));
}

void TestDocument::homePageChangesInOneUpdate()
{
    const QString file = m_files.filePath(QStringLiteral("start.bdk"));
    QVERIFY(testsupport::writeFile(file, QByteArray()));
    QVERIFY(m_template->openDocumentFile(file, false));
    RecordingView view;
    document()->addView(&view);
    // The guard is declared after the view, so it is destroyed first and detaches the view even
    // when a failed QVERIFY returns early.
    const auto detach = qScopeGuard([&] { document()->removeView(&view); });

    // Without a record there is nothing to change and nothing to show.
    QVERIFY(!document()->SetHomePage(QStringLiteral("hello.jsp")));
    QCOMPARE(view.m_seen, QStringList());

    // Each change reaches the views once, with the record already changed;
    // it is no edit of the document file.
    QVERIFY(m_template->openDocumentFile(QString(), false));
    QVERIFY(document()->SetHomePage(QStringLiteral("hello.jsp")));
    QVERIFY(document()->SetHomePage(QStringLiteral("views/list.jsp")));
    QCOMPARE(view.m_seen, (QStringList{"hello.jsp", "views/list.jsp"}));
    QCOMPARE(document()->webApp()->GetHomePage(), QStringLiteral("views/list.jsp"));
    QVERIFY(!document()->isModified());
}

void TestDocument::saveWritesEmptyFile_data()
{
    QTest::addColumn<QByteArray>("previousContent");
    QTest::addColumn<bool>("exists");
    QTest::newRow("new file") << QByteArray() << false;
    // 4096 bytes of 'x', so the later size of 0 proves the old content did not survive the save.
    QTest::newRow("over a non-empty file") << QByteArray(4096, 'x') << true;
}

void TestDocument::saveWritesEmptyFile()
{
    QFETCH(QByteArray, previousContent);
    QFETCH(bool, exists);
    // The data tag gives "saved new file.bdk" and "saved over a non-empty file.bdk".
    const QString file = m_files.filePath(QStringLiteral("saved %1.bdk").arg(QTest::currentDataTag()));
    if (exists)
        QVERIFY(testsupport::writeFile(file, previousContent));

    QVERIFY(m_template->openDocumentFile(QString(), false));
    QVERIFY(document()->doSave(file));

    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(QFileInfo(file).size(), 0);
    QCOMPARE(document()->title(), QFileInfo(file).fileName());
    QCOMPARE(document()->pathName(), QFileInfo(file).absoluteFilePath());
    QVERIFY(document()->webApp()); // saving keeps the record
    QVERIFY(m_app->m_reported.isEmpty());
    // No temporary file is left beside it.
    QStringList leftovers;
    // Hidden entries are listed too, so a dot-named temporary file would be counted as a leftover.
    for (const QString &name : QDir(m_files.path()).entryList(QDir::Files | QDir::Hidden)) {
        if (!name.endsWith(QLatin1String(".bdk")))
            leftovers << name;
    }
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
}

void TestDocument::unopenableFileLeavesDocumentAsItWas_data()
{
    // A relative name is made in the scratch folder as the kind says; an
    // absolute one exists already. An empty reason accepts the system's.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString notRegular = QStringLiteral("它不是一个普通文件。");
    QTest::newRow("missing file") << QStringLiteral("no such file.bdk") << QString() << QString();
    QTest::newRow("a folder") << QStringLiteral("a folder.bdk") << QStringLiteral("folder") << notRegular;
    QTest::newRow("a named pipe nobody writes to") << QStringLiteral("pipe.bdk") << QStringLiteral("fifo") << notRegular;
    // An absolute path that already exists, so no kind is needed to create it.
    QTest::newRow("a character device") << QStringLiteral("/dev/zero") << QString() << notRegular;
    QTest::newRow("a socket") << QStringLiteral("socket.bdk") << QStringLiteral("socket") << notRegular;
}

void TestDocument::unopenableFileLeavesDocumentAsItWas()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString full = QDir::isAbsolutePath(path) ? path : m_files.filePath(path);
    const QByteArray native = QFile::encodeName(full);
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(full));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    int socketFd = -1;
    // Captures native by value and, for the socket row only, closes the descriptor and unlinks the
    // bound path so it does not stay in the shared scratch folder.
    const auto closeSocket = qScopeGuard([&socketFd, native] {
        if (socketFd >= 0) {
            ::close(socketFd);
            ::unlink(native.constData());
        }
    });
    if (kind == QLatin1String("socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Strict less-than leaves room in the zero-initialised sun_path for the terminating zero
        // byte.
        QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    }
    // Should the open wait on the pipe, a writer turns up after a while, so
    // that the check fails instead of hanging.
    std::atomic_bool finished = false;
    std::atomic_bool hadToUnblock = false;
    // Polls finished every 100 ms, up to 50 times (about five seconds). Only in the fifo row does
    // it then open a non-blocking writer, which releases an open that is blocked waiting for one.
    std::thread watchdog([&] {
        for (int i = 0; i < 50 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (finished || kind != QLatin1String("fifo"))
            return;
        hadToUnblock = true;
        const int writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    });
    // Stops and joins the watchdog on every exit, including early returns from a failed check, so
    // the std::thread is never destroyed while still joinable.
    const auto stopWatchdog = qScopeGuard([&] {
        finished = true;
        watchdog.join();
    });

    QVERIFY(m_template->openDocumentFile(QString(), false));
    const CWebApp *record = document()->webApp();
    // A changed home page on a fresh record, so the checks after the failed open can show that
    // nothing was replaced.
    QVERIFY(document()->SetHomePage(QStringLiteral("chosen.jsp")));

    QVERIFY(!m_template->openDocumentFile(full, false));
    // Set right after the open returns, so hadToUnblock can only be true if the open took the
    // watchdog's full five seconds.
    finished = true;
    QVERIFY2(!hadToUnblock, "opening waited for a writer on the pipe");

    // The failure was reported once, as the framework's open failure about
    // this file with a reason, and nothing changed.
    QCOMPARE(m_app->m_reported.size(), 1);
    const TestApp::Report &report = m_app->m_reported.constFirst();
    QCOMPARE(report.stringId, fw::ids::IDP_FAILED_TO_OPEN_DOC);
    QCOMPARE(report.path, full);
    QVERIFY(!report.reason.isEmpty());
    if (!reason.isEmpty())
        QCOMPARE(report.reason, reason);
    // The text a user would read names the file in full and ends with why.
    const QString message = fw::StringTable::load(report.stringId).arg(report.path, report.reason);
    QVERIFY2(message.contains(path), qPrintable(message));
    // The expected text uses full, so relative rows are expected to appear with their absolute
    // path.
    QVERIFY2(message.startsWith(QStringLiteral("无法打开文档“%1”。\n").arg(full)), qPrintable(message));
    if (!reason.isEmpty())
        QVERIFY2(message.endsWith(reason), qPrintable(message));
    QCOMPARE(document()->webApp(), record);
    QCOMPARE(record->GetHomePage(), QStringLiteral("chosen.jsp"));
    QCOMPARE(document()->title(), QStringLiteral("Brewdeck"));
    QVERIFY(document()->pathName().isEmpty());
    QVERIFY(!document()->isModified());
}

void TestDocument::unsavableFileIsReported()
{
    // Nobody can create files in /proc, not even root.
    const QString file = QStringLiteral("/proc/brewdeck-cannot-be-here.bdk");
    QVERIFY(m_template->openDocumentFile(QString(), false));
    // Marked modified before the failing save, so the test can check that the flag survives it.
    document()->setModifiedFlag(true);

    QVERIFY(!document()->doSave(file));

    QCOMPARE(m_app->m_reported.size(), 1);
    QCOMPARE(m_app->m_reported.constFirst().stringId, fw::ids::IDP_FAILED_TO_SAVE_DOC);
    QCOMPARE(m_app->m_reported.constFirst().path, file);
    QVERIFY(!QFileInfo::exists(file));
    // Still unsaved, under its old name.
    QVERIFY(document()->isModified());
    QCOMPARE(document()->title(), QStringLiteral("Brewdeck"));
    QVERIFY(document()->pathName().isEmpty());
}

void TestDocument::newAsksBeforeDroppingChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("renewed");
    QTest::addColumn<bool>("saved");

    using Answer = fw::ApplicationCore::SaveAnswer;
    // Save renews the document and writes the chosen file, Discard renews without writing, and
    // Cancel does neither.
    QTest::newRow("save") << int(Answer::Save) << true << true;
    QTest::newRow("discard") << int(Answer::Discard) << true << false;
    QTest::newRow("cancel") << int(Answer::Cancel) << false << false;
}

void TestDocument::newAsksBeforeDroppingChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, renewed);
    QFETCH(bool, saved);

    // A document without a file goes through Save As, which proposes the
    // title with the template's extension.
    const QString chosen = m_files.filePath(QStringLiteral("chosen %1.bdk").arg(QTest::currentDataTag()));
    m_app->m_chosen = chosen;
    // The column holds an int, so it is converted back to SaveAnswer here.
    m_app->m_answer = fw::ApplicationCore::SaveAnswer(answer);
    QVERIFY(m_template->openDocumentFile(QString(), false));
    QVERIFY(document()->SetHomePage(QStringLiteral("chosen.jsp")));
    // Only the modified flag makes the next New ask; SetHomePage alone leaves the document
    // unmodified.
    document()->setModifiedFlag(true);

    const bool result = m_template->openDocumentFile(QString(), false) != nullptr;

    QCOMPARE(result, renewed);
    QCOMPARE(m_app->m_asked, QStringList{"Brewdeck"});
    // A Save As is prompted only on Save: the title "Brewdeck" with the template's ".bdk"
    // extension.
    QCOMPARE(m_app->m_proposed, saved ? QStringList{"Brewdeck.bdk"} : QStringList());
    QCOMPARE(QFileInfo::exists(chosen), saved);
    QCOMPARE(document()->isModified(), !renewed);
    // A renewed document has the default "index.jsp"; a cancelled New keeps the page set above.
    QCOMPARE(document()->webApp()->GetHomePage(),
             renewed ? QStringLiteral("index.jsp") : QStringLiteral("chosen.jsp"));
    QVERIFY(m_app->m_reported.isEmpty());
}

QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"
