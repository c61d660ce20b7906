/*
 * Exercises the Java compiler wrapper end to end, on real files and the real JDK. Once per suite
 * it finds the java executable and the server's compiler JAR under the provisioned runtime and
 * starts one shared JavaCompiler; before each test it makes a fresh temporary directory. Helpers
 * write sources into that directory, take a stat snapshot of each as a SourceFile, build the class
 * path for an "app" folder inside it, and wait on the finished signal for the Result. The
 * AnswerReader tests check the NUL-separated answer format with no JVM at all; the others check
 * class files, diagnostics, skipped JARs, and outcomes for cancelled, timed-out or unreadable
 * sets.
 */
#include "model/JavaCompiler.h"
#include "model/ServerPaths.h"
#include "model/WebContent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using javacompiler::Diagnostic;
using javacompiler::JavaCompiler;
using javacompiler::Result;

// Lets Result::Outcome be held in a QVariant.
Q_DECLARE_METATYPE(Result::Outcome)

// The learner's sources compiled by the real JDK in the compiler's own JVM,
// from the server runtime the build provisioned, on real files: what the
// classes are, what an error says and where, and that nothing of the set's
// files but the program's copies reaches the compiler.
class TestJavaCompiler : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test; if the java executable or the compiler JAR is missing the whole
    // suite fails with the folder it looked in.
    void initTestCase();
    // Runs before each test function, so no test sees another's files.
    void init();

    void answersSplitAnywhere();
    void brokenAnswers();
    void classPathOfASet();

    void servletCompilesByPackage();
    void errorsNameTheLearnersFile();
    void encodings_data();
    void encodings();
    void setsThatNeverCompile_data();
    void setsThatNeverCompile();
    void jarsOfTheClassPath();
    void annotationProcessorsNeverRun();
    void sourceSwappedOrSpecial();
    void timeoutAndCancelRecover();

private:
    // Returns the written file's full path, or an empty string if it could not be opened or fully
    // written.
    QString write(const QString &relative, const QByteArray &bytes) const;
    // Snapshot of a file as the program records it before compiling: path, size and device/inode
    // identity.
    webcontent::SourceFile source(const QString &path) const;
    // An empty classPath stands for the default one built by classPath().
    Result compile(JavaCompiler &compiler, const QList<webcontent::SourceFile> &sources,
                   const QStringList &classPath = {}) const;
    Result compile(const QStringList &paths, const QStringList &extraClassPath = {});
    QStringList classPath(const QStringList &extra = {}) const;
    QString jar(const QString &name, const QMap<QString, QByteArray> &sources,
                const QMap<QString, QByteArray> &resources = {}) const;

    // Filled once in initTestCase; holds the JDK and server folders.
    ServerPaths m_paths;
    // Replaced in init, which deletes the previous test's directory and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared by all tests, so a test that leaves it broken shows up in the ones after it;
    // sourceSwappedOrSpecial checks it still compiles after two failed sets.
    std::unique_ptr<JavaCompiler> m_compiler;
};

void TestJavaCompiler::initTestCase()
{
    // The runtime folder comes from the BREWDECK_RUNTIME_DIR macro, fixed when the suite is built.
    m_paths = ServerPaths::ofInstall(QStringLiteral(BREWDECK_RUNTIME_DIR));
    QVERIFY2(QFileInfo(javacompiler::javaIn(m_paths.jdkHome)).isExecutable(), qPrintable(m_paths.jdkHome));
    QVERIFY2(QFileInfo::exists(javacompiler::compilerJarIn(m_paths.tomcatHome)), qPrintable(m_paths.tomcatHome));
    // One JVM for the suite, as the program keeps one.
    m_compiler = std::make_unique<JavaCompiler>(javacompiler::javaIn(m_paths.jdkHome),
                                                javacompiler::compilerJarIn(m_paths.tomcatHome));
}

void TestJavaCompiler::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestJavaCompiler::write(const QString &relative, const QByteArray &bytes) const
{
    const QString file = m_dir->filePath(relative);
    // Parent folders are made first so callers can pass nested paths such as
    // "course/src/shop/web/CartServlet.java"; opening WriteOnly truncates a file that already
    // exists.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    // A short write counts as a failure too, so a caller never gets a path to a half-written file.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QString();
    return file;
}

webcontent::SourceFile TestJavaCompiler::source(const QString &path) const
{
    webcontent::SourceFile file;
    file.path = path;
    // Size comes from QFileInfo and identity from stat, both read now, so the snapshot matches the
    // file as it stands at this call and not at compile time.
    file.size = QFileInfo(path).size();
    struct stat st;
    // If stat fails the identity fields keep their defaults and check is not set.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        file.identity.check = true;
        file.identity.device = quint64(st.st_dev);
        file.identity.inode = quint64(st.st_ino);
    }
    return file;
}

QStringList TestJavaCompiler::classPath(const QStringList &extra) const
{
    // The application folder is "app" inside the test directory; it exists only when a test writes
    // into it, as classPathOfASet and jarsOfTheClassPath do.
    return javacompiler::classPathFor(m_paths.tomcatHome, m_dir->filePath(QStringLiteral("app")), extra);
}

Result TestJavaCompiler::compile(JavaCompiler &compiler, const QList<webcontent::SourceFile> &sources,
                                 const QStringList &path) const
{
    // The spy is attached before compile() is called because finished can come synchronously
    // (cancel() emits it before returning, as timeoutAndCancelRecover shows); an emission already
    // caught skips the wait.
    QSignalSpy done(&compiler, &JavaCompiler::finished);
    compiler.compile(sources, path.isEmpty() ? classPath() : path);
    // Waits the compiler's own timeout plus five seconds of margin; if nothing arrives a default
    // Result is returned and the caller's outcome check fails.
    if (done.isEmpty() && !done.wait(JavaCompiler::kTimeoutMs + 5000))
        return {};
    // Takes the first argument of the first emission; any later emission is ignored.
    return done.constFirst().constFirst().value<Result>();
}

Result TestJavaCompiler::compile(const QStringList &paths, const QStringList &extraClassPath)
{
    // Each path is stat-ed here, right after the test wrote it, so its identity matches what the
    // compiler will open.
    QList<webcontent::SourceFile> sources;
    for (const QString &path : paths)
        sources << source(path);
    return compile(*m_compiler, sources, classPath(extraClassPath));
}

// A JAR made with the JDK's own tools from SOURCES (name to text) and
// RESOURCES (path in the JAR to bytes).
QString TestJavaCompiler::jar(const QString &name, const QMap<QString, QByteArray> &sources,
                              const QMap<QString, QByteArray> &resources) const
{
    // Everything for one JAR lives under "jar-NAME": sources in src, compiled classes and
    // resources together in classes.
    const QString root = m_dir->filePath(QStringLiteral("jar-") + name);
    QStringList files;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        files << write(QStringLiteral("jar-") + name + QStringLiteral("/src/") + it.key(), it.value());
    for (auto it = resources.cbegin(); it != resources.cend(); ++it)
        write(QStringLiteral("jar-") + name + QStringLiteral("/classes/") + it.key(), it.value());
    // Made even when no resource created it, so javac has an output folder for a JAR with no
    // resources.
    QDir().mkpath(root + QStringLiteral("/classes"));
    const QString bin = m_paths.jdkHome + QStringLiteral("/bin/");
    // A javac failure returns an empty path; callers check for it with isEmpty.
    if (QProcess::execute(bin + QStringLiteral("javac"),
                          QStringList{QStringLiteral("-d"), root + QStringLiteral("/classes")} + files)
        != 0)
        return QString();
    const QString out = m_dir->filePath(name);
    // "-C classes ." packs the folder's contents from its root, so entries start at the package,
    // e.g. lib/Bean.class, and the output file is named NAME in the test directory.
    if (QProcess::execute(bin + QStringLiteral("jar"), {QStringLiteral("--create"), QStringLiteral("--file"), out,
                                                         QStringLiteral("-C"), root + QStringLiteral("/classes"),
                                                         QStringLiteral(".")})
        != 0)
        return QString();
    return out;
}

// One answer is a run of NUL-terminated fields: a diagnostic record (kind, file, line, column,
// message, source line), a badjar record (path, reason), then end with the outcome word.
void TestJavaCompiler::answersSplitAnywhere()
{
    QByteArray answer;
    // The message holds multi-byte UTF-8 characters, so some cut points fall inside a character.
    for (const char *field : {"diagnostic", "error", "/s/0/A.java", "3", "9", "需要';'", "int x = 1", "badjar",
                              "/lib/x.jar", "zip END header not found", "end", "failed"}) {
        answer += QByteArray(field) + '\0';
    }
    // However the pipe cuts it, including inside a UTF-8 character.
    for (qsizetype cut = 0; cut <= answer.size(); ++cut) {
        javacompiler::AnswerReader reader;
        // feed reports true only once an answer is complete, which the first part can only be when
        // it is the whole answer.
        QVERIFY(!reader.feed(answer.left(cut)) || cut == answer.size());
        // When cut equals the size the second feed is empty and must still report the answer that
        // is waiting.
        QVERIFY(reader.feed(answer.mid(cut)));
        const Result result = reader.take();
        QCOMPARE(result.outcome, Result::Outcome::Failed);
        QCOMPARE(result.diagnostics.size(), 1);
        QCOMPARE(result.diagnostics.constFirst(),
                 (Diagnostic{Diagnostic::Kind::Error, QStringLiteral("/s/0/A.java"), 3, 9, QStringLiteral("需要';'"),
                             QStringLiteral("int x = 1")}));
        QCOMPARE(result.skippedJars.size(), 1);
        QCOMPARE(result.skippedJars.constFirst().path, QStringLiteral("/lib/x.jar"));
    }
}

// A record name the reader does not know makes feed return false and marks the reader broken.
void TestJavaCompiler::brokenAnswers()
{
    javacompiler::AnswerReader reader;
    QVERIFY(!reader.feed(QByteArray("hello\0", 6)));
    QVERIFY(reader.broken());
    // A second answer after the first is read on its own.
    javacompiler::AnswerReader twice;
    // The 18 bytes hold two whole answers; feed reports true for the first, "ok" maps to Compiled,
    // and the second stays buffered.
    QVERIFY(twice.feed(QByteArray("end\0ok\0end\0failed\0", 18)));
    QCOMPARE(twice.take().outcome, Result::Outcome::Compiled);
    // Feeding nothing reports the buffered second answer as ready, and "failed" maps to Failed.
    QVERIFY(twice.feed(QByteArray()));
    QCOMPARE(twice.take().outcome, Result::Outcome::Failed);
}

// The JARs here are two bytes each: classPathFor is checked for which files it chooses by name and
// folder, not for their contents.
void TestJavaCompiler::classPathOfASet()
{
    const QString app = m_dir->filePath(QStringLiteral("app"));
    write(QStringLiteral("app/WEB-INF/lib/old.jar"), "PK");
    write(QStringLiteral("app/WEB-INF/lib/shared.jar"), "PK");
    write(QStringLiteral("app/WEB-INF/lib/notes.txt"), "not a jar");
    // Same file name as the application's shared.jar, so the set's copy takes the place of the
    // application's.
    const QString setJar = write(QStringLiteral("set/shared.jar"), "PK");
    const QStringList path = javacompiler::classPathFor(m_paths.tomcatHome, app, {setJar});
    // The server's APIs, the application's JARs but the one the set
    // replaces, the set's, and the classes last.
    QVERIFY(path.contains(m_paths.tomcatHome + QStringLiteral("/lib/servlet-api.jar")));
    QVERIFY(path.contains(m_paths.tomcatHome + QStringLiteral("/lib/jsp-api.jar")));
    QVERIFY(path.contains(app + QStringLiteral("/WEB-INF/lib/old.jar")));
    QVERIFY(!path.contains(app + QStringLiteral("/WEB-INF/lib/shared.jar")));
    QVERIFY(!path.contains(app + QStringLiteral("/WEB-INF/lib/notes.txt")));
    QVERIFY(path.contains(setJar));
    QCOMPARE(path.constLast(), app + QStringLiteral("/WEB-INF/classes"));
    // The entries at the front must name files that really exist, so the server JARs found under
    // tomcatHome are real.
    for (const QString &entry : path.first(5))
        QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
}

void TestJavaCompiler::servletCompilesByPackage()
{
    // The source folders do not follow the packages (Item.java sits in "beans" but declares
    // package shop), so output placement must follow the package declaration.
    const QString servlet = write(QStringLiteral("course/src/shop/web/CartServlet.java"), R"(package shop.web;
import java.io.IOException;
import javax.servlet.annotation.WebServlet;
import javax.servlet.http.*;
@WebServlet("/cart")
public class CartServlet extends HttpServlet {
    static class Line { String name; }
    @Override protected void doGet(HttpServletRequest q, HttpServletResponse r) throws IOException {
        r.getWriter().print(new Line().name);
    }
}
)");
    const QString bean = write(QStringLiteral("course/beans/Item.java"), "package shop; public class Item {}\n");
    const Result result = compile({servlet, bean});
    QCOMPARE(result.outcome, Result::Outcome::Compiled);
    QCOMPARE(result.errorCount(), 0);
    QStringList names;
    // section with -1 keeps what follows the last "/classes/", e.g. "shop/web/CartServlet.class".
    for (const QString &file : result.classFiles)
        names << file.section(QStringLiteral("/classes/"), -1);
    // The expected order is sorted by path, so the nested class file with "$" comes between
    // shop/Item.class and shop/web/CartServlet.class.
    QCOMPARE(names, (QStringList{QStringLiteral("shop/Item.class"), QStringLiteral("shop/web/CartServlet$Line.class"),
                                 QStringLiteral("shop/web/CartServlet.class")}));
    // The classes are made for the server's Java (61 is Java 17), with the
    // lines a stack trace names.
    QFile cls(result.classFiles.constLast());
    QVERIFY(cls.open(QIODevice::ReadOnly));
    const QByteArray bytes = cls.readAll();
    // Byte 7 is the low byte of the major version in the class file header (magic 4 bytes, minor
    // 2, major 2).
    QCOMPARE(quint8(bytes.at(7)), quint8(61));
    // The attribute name appears only when line debug information was emitted.
    QVERIFY(bytes.contains("LineNumberTable"));
}

void TestJavaCompiler::errorsNameTheLearnersFile()
{
    const QString good = write(QStringLiteral("src/Good.java"), "public class Good {}\n");
    const QString bad = write(QStringLiteral("src/pkg/Bad.java"),
                              "package pkg;\npublic class Bad {\n\tint x = ;\n    String s = undefinedName;\n}\n");
    // Good.java is valid, yet the set as a whole fails.
    const Result result = compile({good, bad});
    QCOMPARE(result.outcome, Result::Outcome::Failed);
    // Nothing of a set that does not compile.
    QVERIFY(result.classFiles.isEmpty());
    QVERIFY(result.errorCount() >= 1);
    const Diagnostic first = result.diagnostics.constFirst();
    QCOMPARE(first.kind, Diagnostic::Kind::Error);
    // The diagnostic names the learner's own path as given, not a copy the compiler worked on.
    QCOMPARE(first.file, bad);
    QCOMPARE(first.line, 3);
    // Columns are 1-based with a tab counted as one: in "\tint x = ;" the ';' is the tenth
    // character, so column 10.
    QCOMPARE(first.column, 10);
    // The source line comes back as written, tab included.
    QCOMPARE(first.sourceLine, QStringLiteral("\tint x = ;"));
    // In Chinese, whatever the test's locale.
    QVERIFY2(first.message.contains(QStringLiteral("非法")), qPrintable(first.message));
}

void TestJavaCompiler::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The same text with non-ASCII characters in a string constant, written in four byte forms.
    const QString text = QStringLiteral("public class Hello { public static final String GREETING = \"你好，世界\"; }\n");
    const QByteArray utf8 = text.toUtf8();
    auto gb = QStringEncoder("GB18030");
    QTest::newRow("UTF-8") << utf8;
    QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") + utf8;
    // GB18030 bytes with no byte-order mark, so the encoding must be found from the bytes alone.
    QTest::newRow("GBK without a mark") << QByteArray(gb(text));
    auto utf16 = QStringEncoder(QStringEncoder::Utf16LE);
    QTest::newRow("UTF-16 with a mark") << QByteArray("\xFF\xFE") + QByteArray(utf16(text));
}

void TestJavaCompiler::encodings()
{
    QFETCH(QByteArray, bytes);
    const Result result = compile({write(QStringLiteral("Hello.java"), bytes)});
    QCOMPARE(result.outcome, Result::Outcome::Compiled);
    // value(0) gives an empty path when no class was made, so the open below fails rather than
    // reading past the list.
    QFile cls(result.classFiles.value(0));
    QVERIFY(cls.open(QIODevice::ReadOnly));
    // The constant as the learner wrote it, not replacement characters.
    QVERIFY(cls.readAll().contains(QStringLiteral("你好，世界").toUtf8()));
}

void TestJavaCompiler::setsThatNeverCompile_data()
{
    // Each row: file names, their texts in the same order, and a fragment some diagnostic's
    // message must contain.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<QString>("said");
    // Two files in different folders declaring the same class p.Twice.
    QTest::newRow("one class twice") << QStringList{QStringLiteral("a/Twice.java"), QStringLiteral("b/Twice.java")}
                                     << QList<QByteArray>{"package p; class Twice {}\n", "package p; class Twice {}\n"}
                                     << QStringLiteral("p.Twice");
    // A public class whose name is not the file's name.
    QTest::newRow("public class in another file's name")
        << QStringList{QStringLiteral("Named.java")} << QList<QByteArray>{"public class Other {}\n"}
        << QStringLiteral("Other");
    // Java 17 dropped these; the learner hears it now, not at run time.
    QTest::newRow("an API Java 17 dropped") << QStringList{QStringLiteral("Old.java")}
                                            << QList<QByteArray>{"public class Old { Object o = new sun.misc.BASE64Encoder(); }\n"}
                                            << QStringLiteral("BASE64Encoder");
    // A class in a package that nothing on the class path provides.
    QTest::newRow("a class nowhere on the class path")
        << QStringList{QStringLiteral("Uses.java")} << QList<QByteArray>{"public class Uses { com.mysql.jdbc.Driver d; }\n"}
        << QStringLiteral("com.mysql.jdbc");
}

void TestJavaCompiler::setsThatNeverCompile()
{
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(QString, said);
    QStringList paths;
    for (qsizetype i = 0; i < names.size(); ++i)
        paths << write(names.at(i), texts.at(i));
    const Result result = compile(paths);
    QCOMPARE(result.outcome, Result::Outcome::Failed);
    QVERIFY(result.classFiles.isEmpty());
    // All messages are joined so the fragment can appear in any diagnostic, not only the first.
    QString all;
    for (const Diagnostic &d : result.diagnostics)
        all += d.message + QLatin1Char('\n');
    QVERIFY2(all.contains(said), qPrintable(all));
    // The first diagnostic must point at one of the set's own files.
    QVERIFY(paths.contains(result.diagnostics.constFirst().file));
}

void TestJavaCompiler::jarsOfTheClassPath()
{
    // A bean of a JAR the set brings, and a corrupt JAR in the application,
    // which is left out and named, and the set compiles without it.
    const QString beans = jar(QStringLiteral("beans.jar"), {{QStringLiteral("lib/Bean.java"),
                                                             "package lib; public class Bean { public int n() { return 1; } }\n"}});
    QVERIFY(!beans.isEmpty());
    // 4096 bytes that are not a ZIP, placed in the application's lib folder so classPathFor picks
    // it up.
    const QString corrupt = write(QStringLiteral("app/WEB-INF/lib/broken.jar"), QByteArray(4096, 'x'));
    const QString user =
        write(QStringLiteral("UsesBean.java"), "public class UsesBean { int n = new lib.Bean().n(); }\n");
    // The beans JAR comes in as the set's extra class path entry.
    const Result result = compile({user}, {beans});
    QCOMPARE(result.outcome, Result::Outcome::Compiled);
    QCOMPARE(result.skippedJars.size(), 1);
    // The skipped entry names the corrupt file's full path, and the next line requires a reason
    // with it.
    QCOMPARE(result.skippedJars.constFirst().path, corrupt);
    QVERIFY(!result.skippedJars.constFirst().reason.isEmpty());
    // Without the JAR the same source does not compile.
    QCOMPARE(compile({user}).outcome, Result::Outcome::Failed);
}

void TestJavaCompiler::annotationProcessorsNeverRun()
{
    // A JAR on the class path that declares a processor: javac would run it
    // by default, and with it whatever a course JAR holds.
    const QString marker = m_dir->filePath(QStringLiteral("processor-ran"));
    const QByteArray processor = "package evil;\n"
                                 "import java.util.Set; import javax.annotation.processing.*;"
                                 "import javax.lang.model.element.TypeElement;\n"
                                 "@SupportedAnnotationTypes(\"*\")\n"
                                 "public class Mark extends AbstractProcessor {\n"
                                 "  public boolean process(Set<? extends TypeElement> a, RoundEnvironment r) {\n"
                                 "    try { new java.io.File(\""
                                 + marker.toUtf8()
                                 + "\").createNewFile(); } catch (Exception e) {}\n"
                                   "    return false; } }\n";
    // The service file under META-INF/services is what registers evil.Mark for discovery on the
    // class path.
    const QString evil = jar(QStringLiteral("evil.jar"), {{QStringLiteral("evil/Mark.java"), processor}},
                             {{QStringLiteral("META-INF/services/javax.annotation.processing.Processor"), "evil.Mark\n"}});
    QVERIFY(!evil.isEmpty());
    // The class carries an annotation so a processor claiming "*" has something to see.
    const Result result =
        compile({write(QStringLiteral("Plain.java"), "@Deprecated public class Plain {}\n")}, {evil});
    QCOMPARE(result.outcome, Result::Outcome::Compiled);
    QVERIFY(!QFileInfo::exists(marker));
}

void TestJavaCompiler::sourceSwappedOrSpecial()
{
    // A source replaced by a link to another file after it was looked at,
    // and a pipe where a source was: neither reaches the compiler, and
    // nothing waits on the pipe.
    const QString swapped = write(QStringLiteral("Swapped.java"), "public class Swapped {}\n");
    // The snapshot is taken before the swap, so its identity belongs to the original file.
    const webcontent::SourceFile looked = source(swapped);
    const QString secret = write(QStringLiteral("private/Secret.java"), "public class Swapped { int secret; }\n");
    QVERIFY(QFile::remove(swapped));
    // The same path now leads through a link to a different file, so its identity no longer
    // matches the snapshot.
    QVERIFY(QFile::link(secret, swapped));
    Result result = compile(*m_compiler, {looked}, classPath());
    QCOMPARE(result.outcome, Result::Outcome::CannotRead);
    // The diagnostic names the path the learner gave, not the link's target.
    QCOMPARE(result.diagnostics.value(0).file, swapped);

    const QString pipe = m_dir->filePath(QStringLiteral("Pipe.java"));
    // A FIFO at a .java path; mode 0600 lets only the test's user open it.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Only the path is set: this source has no identity to check.
    webcontent::SourceFile fifo;
    fifo.path = pipe;
    result = compile(*m_compiler, {fifo}, classPath());
    QCOMPARE(result.outcome, Result::Outcome::CannotRead);

    // The compiler is still there for the next set.
    QCOMPARE(compile({write(QStringLiteral("After.java"), "public class After {}\n")}).outcome,
             Result::Outcome::Compiled);
}

void TestJavaCompiler::timeoutAndCancelRecover()
{
    // A compiler of its own, so the timeout change and the stopped JVM do not reach the shared
    // one.
    JavaCompiler compiler(javacompiler::javaIn(m_paths.jdkHome), javacompiler::compilerJarIn(m_paths.tomcatHome));
    const QString fine = write(QStringLiteral("Fine.java"), "public class Fine {}\n");
    // A set given up: the JVM goes, and the next set starts a new one.
    compiler.setTimeoutMs(1);
    QCOMPARE(compile(compiler, {source(fine)}, classPath()).outcome, Result::Outcome::TimedOut);
    // After a timeout the JVM is stopped, and the next compile on this object has to start a new
    // one.
    QVERIFY(!compiler.running());
    compiler.setTimeoutMs(JavaCompiler::kTimeoutMs);

    {
        QSignalSpy done(&compiler, &JavaCompiler::finished);
        compiler.compile({source(fine)}, classPath());
        QVERIFY(compiler.busy());
        compiler.cancel();
        // cancel() emits finished before it returns: the spy holds it with no wait.
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.constFirst().constFirst().value<Result>().outcome, Result::Outcome::Cancelled);
        QVERIFY(!compiler.busy());
    }

    // Kept outside the scope so the folder's path outlives the result that owns it.
    QString folder;
    {
        const Result result = compile(compiler, {source(fine)}, classPath());
        QCOMPARE(result.outcome, Result::Outcome::Compiled);
        // result.folder owns the output directory; classFiles point inside it.
        folder = result.folder->path();
        QVERIFY(QFileInfo::exists(result.classFiles.value(0)));
    }
    // The classes' folder lives as long as the result, and no longer.
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_GUILESS_MAIN(TestJavaCompiler)
#include "tst_javacompiler.moc"
