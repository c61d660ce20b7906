/*
 * Runs the desktop-files tool from the build as a child process, with a program path and a share
 * folder that does not yet exist, and checks what it reports and writes. runTool collects the
 * tool's exit code and the paths it prints, and filesUnder lists what actually landed on disk;
 * each check compares both against kFiles. One data-driven case checks the installed-file markers,
 * the escaping of the Exec line and the desktop-file-validate result. Another checks that a path
 * with a line break is refused before anything is created.
 */
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The install step's desktop-files tool, run as the install runs it, into a
// fresh share folder.
class TestDesktopFilesTool : public QObject
{
    Q_OBJECT

private slots:
    void writesMarkedValidFiles_data();
    void writesMarkedValidFiles();
    void refusesAProgramPathWithALineBreak();

private:
    // Outcome of one tool run; the defaults stay in place when the tool hangs or crashes, so every
    // later comparison fails.
    struct Run
    {
        int exitCode = -1;
        // Paths the tool printed on standard output, made relative to the share folder, kept in
        // the order printed.
        QStringList written;
    };
    static Run runTool(const QString &program, const QString &share);
};

namespace {

// Listed in the order the tool reports them, which the exact comparison with the tool's output
// depends on; it is not sorted.
const QStringList kFiles = {
    QStringLiteral("applications/io.github.brewdeck.brewdeck.desktop"),
    QStringLiteral("mime/packages/brewdeck.xml"),
    QStringLiteral("metainfo/io.github.brewdeck.brewdeck.metainfo.xml"),
    QStringLiteral("dbus-1/services/Brewdeck.Document.service"),
    QStringLiteral("icons/hicolor/scalable/apps/brewdeck.svg"),
    QStringLiteral("icons/hicolor/scalable/mimetypes/application-x-brewdeck-document.svg"),
    QStringLiteral("dbus-1/interfaces/Brewdeck.IBrewdeck.xml"),
};

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Hidden files and subfolders are included, so any stray file the tool writes makes the
    // comparison fail.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // Iteration order is not defined, so both sides are sorted before they are compared.
    files.sort();
    return files;
}

} // namespace

TestDesktopFilesTool::Run TestDesktopFilesTool::runTool(const QString &program, const QString &share)
{
    QProcess tool;
    tool.start(QStringLiteral(BREWDECK_DESKTOP_FILES_TOOL), {program, share});
    Run run;
    // A timeout or crash returns exitCode -1 with no paths.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    // Empty lines are skipped, so a trailing newline adds no entry.
    for (const QString &line : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        run.written << QDir(share).relativeFilePath(line);
    return run;
}

void TestDesktopFilesTool::writesMarkedValidFiles_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << "/usr/bin/brewdeck" << "Exec=/usr/bin/brewdeck %f";
    // The space forces the path into quotes; the non-ASCII characters pass through unchanged.
    QTest::newRow("space and chinese") << "/home/学生/my apps/bin/brewdeck"
                                       << "Exec=\"/home/学生/my apps/bin/brewdeck\" %f";
    // The Exec key's quoting first, then the key file's own escapes.
    QTest::newRow("quote, dollar, backquote, backslash, percent")
        << "/opt/a\"b$c`d\\e%f/brewdeck" << "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/brewdeck\" %f";
    // The templates' own placeholders in a folder name stay as they are.
    QTest::newRow("template placeholders") << "/opt/@VERSION@/@MIME_TYPE@@/brewdeck"
                                           << "Exec=/opt/@VERSION@/@MIME_TYPE@@/brewdeck %f";
}

void TestDesktopFilesTool::writesMarkedValidFiles()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The share folder is not created here, so the tool has to create it.
    const QString share = root.filePath(QStringLiteral("share"));
    const Run run = runTool(program, share);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.written, kFiles);
    QStringList expected = kFiles;
    // The sorted copy matches filesUnder, while kFiles itself stays in report order for the
    // previous comparison.
    expected.sort();
    QCOMPARE(filesUnder(share), expected);

    // Marked as installed, so the program's registration takes none for its
    // own; the metainfo is an install's alone.
    for (const QString &file : kFiles) {
        if (file.startsWith(QLatin1String("metainfo/")))
            continue;
        const QByteArray content = testsupport::readFile(share + QLatin1Char('/') + file);
        QVERIFY2(content.contains("Installed with Brewdeck 1.0.0.1."), qPrintable(file));
        QVERIFY2(!content.contains("Registered for this user"), qPrintable(file));
    }
    const QString entry = share + QStringLiteral("/applications/io.github.brewdeck.brewdeck.desktop");
    const QStringList lines = QString::fromUtf8(testsupport::readFile(entry)).split(QLatin1Char('\n'));
    // On failure, every Exec= line that was written is shown.
    QVERIFY2(lines.contains(exec), qPrintable(lines.filter(QStringLiteral("Exec=")).join(QLatin1Char('\n'))));

    QProcess validator;
    // Merged channels let the validator's complaints appear in the failure message whatever stream
    // they use.
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY(validator.waitForFinished(60000));
    QVERIFY2(validator.exitCode() == 0, validator.readAll().constData());
}

void TestDesktopFilesTool::refusesAProgramPathWithALineBreak()
{
    // The activation file is line-based: a line break would start a line of its own.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString share = root.filePath(QStringLiteral("share"));
    const Run run = runTool(QStringLiteral("/opt/two\nlines/brewdeck"), share);
    // Exit code 1 with nothing printed marks the refusal.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.written.isEmpty());
    // The refusal happens before the share folder is created.
    QVERIFY(!QFileInfo::exists(share));
}

QTEST_GUILESS_MAIN(TestDesktopFilesTool)
#include "tst_desktopfilestool.moc"
