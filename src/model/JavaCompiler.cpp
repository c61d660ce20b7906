/*
 * Compiles learners' Java sources through a JVM process running a compile server, which is kept
 * between compiles and spoken to over stdin and stdout in NUL-ended fields. encodeRequest builds
 * the request. AnswerReader turns the answer stream back into diagnostics, skipped JARs and a
 * final outcome. JavaCompiler ties these together: compile copies each source into a temporary
 * folder, starts the process if needed, arms a timeout and writes the request. Answer, timeout,
 * cancel, stop and process exit during a compile all end through finish, which clears the busy
 * state, hands the temporary folder to the result and emits finished.
 */
#include "model/JavaCompiler.h"

#include "model/ErrorText.h"
#include "model/WebLayout.h"
#include "platform/FileCopy.h"
#include "platform/FolderListing.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace javacompiler {

namespace {

// The answers' record kinds and their fields after the kind.
const QString kDiagnostic = QStringLiteral("diagnostic");
// These counts include the kind field itself. A diagnostic is the kind plus six fields, which
// record() reads as severity, file, line, column, message and source line.
constexpr int kDiagnosticFields = 7;
const QString kBadJar = QStringLiteral("badjar");
constexpr int kBadJarFields = 3;
const QString kEnd = QStringLiteral("end");
constexpr int kEndFields = 2;

// The stderr kept of a compiler that ended, for its last words.
constexpr qsizetype kErrorTail = 4096;

// The APIs of the server home's lib that learners' servlets, filters,
// listeners and tag handlers are written against.
constexpr const char *kServerApis[] = {"servlet-api.jar", "jsp-api.jar", "el-api.jar", "annotations-api.jar",
                                       "websocket-api.jar"};

// Every field, the last one included, ends in a NUL, so fields need no length prefix and are
// separated by NUL alone.
void appendField(QByteArray &out, const QString &field)
{
    out += field.toUtf8();
    out += '\0';
}

} // namespace

qsizetype Result::errorCount() const
{
    return std::count_if(diagnostics.cbegin(), diagnostics.cend(),
                         [](const Diagnostic &d) { return d.kind == Diagnostic::Kind::Error; });
}

// Layout: the word compile and the output folder, then the class path and the sources, each as a
// count followed by that many fields. For example, one JAR and two sources give compile, folder,
// 1, jar, 2, source, source: seven fields.
QByteArray encodeRequest(const QString &outputFolder, const QStringList &classPath, const QStringList &sources)
{
    QByteArray out;
    appendField(out, QStringLiteral("compile"));
    appendField(out, outputFolder);
    appendField(out, QString::number(classPath.size()));
    for (const QString &entry : classPath)
        appendField(out, entry);
    appendField(out, QString::number(sources.size()));
    for (const QString &source : sources)
        appendField(out, source);
    return out;
}

bool AnswerReader::feed(const QByteArray &bytes)
{
    // Bytes may arrive split anywhere. An unfinished field stays in m_pending, and the fields of
    // an unfinished record stay in m_fields, until the next feed.
    m_pending += bytes;
    qsizetype start = 0;
    while (!m_complete && !m_broken) {
        const qsizetype end = m_pending.indexOf('\0', start);
        if (end < 0)
            break;
        m_fields << QString::fromUtf8(m_pending.constData() + start, end - start);
        start = end + 1;
        const QString &kind = m_fields.constFirst();
        // The first field of a record decides how many fields make it whole. An unknown kind marks
        // the stream broken, and no more is read until the reader is replaced.
        const int wanted = kind == kDiagnostic ? kDiagnosticFields
                           : kind == kBadJar   ? kBadJarFields
                           : kind == kEnd      ? kEndFields
                                               : 0;
        if (wanted == 0) {
            m_broken = true;
        } else if (m_fields.size() == wanted) {
            // std::exchange hands the finished record over and leaves m_fields empty for the next
            // one.
            record(std::exchange(m_fields, {}));
        }
    }
    // Only consumed bytes are removed, so bytes after the end record stay pending.
    m_pending.remove(0, start);
    return m_complete;
}

void AnswerReader::record(const QStringList &fields)
{
    const QString &kind = fields.at(0);
    if (kind == kDiagnostic) {
        Diagnostic d;
        // Any severity other than error counts as a warning. A line or column that is not a number
        // becomes 0.
        d.kind = fields.at(1) == QLatin1String("error") ? Diagnostic::Kind::Error : Diagnostic::Kind::Warning;
        d.file = fields.at(2);
        d.line = fields.at(3).toInt();
        d.column = fields.at(4).toInt();
        d.message = fields.at(5);
        d.sourceLine = fields.at(6);
        m_result.diagnostics << d;
    } else if (kind == kBadJar) {
        m_result.skippedJars << SkippedJar{fields.at(1), fields.at(2)};
    } else {
        const QString &how = fields.at(1);
        // Anything but ok or unavailable counts as a failure.
        m_result.outcome = how == QLatin1String("ok")            ? Result::Outcome::Compiled
                           : how == QLatin1String("unavailable") ? Result::Outcome::NoCompiler
                                                                 : Result::Outcome::Failed;
        m_complete = true;
    }
}

Result AnswerReader::take()
{
    // Resets the result and the completeness flag so the same reader can take the next answer.
    // Pending bytes are kept.
    Result result = std::exchange(m_result, {});
    m_complete = false;
    return result;
}

// Order: the server's API JARs, then the application's lib JARs not replaced by the set, then the
// set's JARs, then the classes folder. For example, a set bringing util.jar, when lib holds
// util.jar and db.jar, gives the APIs, lib/db.jar, the set's util.jar and then classes.
QStringList classPathFor(const QString &tomcatHome, const QString &appDir, const QStringList &setJars)
{
    QStringList path;
    for (const char *api : kServerApis)
        path << tomcatHome + QStringLiteral("/lib/") + QLatin1String(api);
    const QString lib = weblayout::pathIn(appDir, weblayout::Folder::Lib);
    // The JARs the set brings take the place of those of their names.
    QStringList setNames;
    for (const QString &jar : setJars)
        setNames << QFileInfo(jar).fileName();
    for (const QString &name : platform::listMatchingFiles(lib + QStringLiteral("/*.jar"))) {
        // Replacement goes by file name alone, whatever folder the set's JAR is in.
        if (!setNames.contains(name))
            path << lib + QLatin1Char('/') + name;
    }
    path << setJars;
    path << weblayout::pathIn(appDir, weblayout::Folder::Classes);
    return path;
}

QString javaIn(const QString &jdkHome)
{
    return jdkHome + QStringLiteral("/bin/java");
}

QString compilerJarIn(const QString &tomcatHome)
{
    return tomcatHome + QStringLiteral("/lib/brewdeck-valves.jar");
}

JavaCompiler::JavaCompiler(const QString &java, const QString &compilerJar, QObject *parent)
    : QObject(parent), m_java(java), m_compilerJar(compilerJar)
{
    // Registered so that Result can travel through queued signal connections.
    qRegisterMetaType<javacompiler::Result>();
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kTimeoutMs);
    // A timeout kills the whole process, so the next compile starts a fresh JVM.
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        stopProcess();
        finish(Result::Outcome::TimedOut);
    });
}

JavaCompiler::~JavaCompiler()
{
    stopProcess();
}

bool JavaCompiler::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void JavaCompiler::prepare()
{
    // Starts the JVM ahead of the first compile. The reason for a failed start is discarded here,
    // and compile finds it again.
    QString why;
    start(&why);
}

bool JavaCompiler::start(QString *why)
{
    // A running process is reused. Otherwise any process that has ended is cleared away first.
    if (running())
        return true;
    stopProcess();
    if (!QFileInfo(m_java).isExecutable() || !QFileInfo(m_compilerJar).isFile()) {
        *why = QDir::toNativeSeparators(QFileInfo(m_java).isExecutable() ? m_compilerJar : m_java);
        return false;
    }
    m_process = new QProcess(this);
    m_process->setProgram(m_java);
    m_process->setArguments({
        // Its messages in Chinese, whatever the system's language.
        QStringLiteral("-Duser.language=zh"),
        QStringLiteral("-Duser.country=CN"),
        QStringLiteral("-Dfile.encoding=UTF-8"),
        // One compile at a time, on a machine the server shares: a small
        // heap and one collector thread start sooner and take less.
        QStringLiteral("-XX:+UseSerialGC"),
        QStringLiteral("-Xss16m"),
        QStringLiteral("-Xshare:auto"),
        QStringLiteral("-cp"),
        m_compilerJar,
        QStringLiteral("io.github.brewdeck.compiler.CompileServer"),
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // What the JVM would read from the environment is not the learner's to
    // set here: an agent or another class path would change what compiles.
    for (const char *name : {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "CLASSPATH"})
        environment.remove(QLatin1String(name));
    // File names are UTF-8 (names that are not never reach the compiler).
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    m_process->setProcessEnvironment(environment);
    m_process->setWorkingDirectory(QDir::tempPath());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &JavaCompiler::readAnswers);
    connect(m_process, &QProcess::readyReadStandardError, this, [this] {
        m_errors += m_process->readAllStandardError();
        // Only the last kErrorTail bytes of stderr are kept. For example, 5000 bytes collected are
        // cut to their final 4096.
        if (m_errors.size() > kErrorTail)
            m_errors = m_errors.right(kErrorTail);
    });
    connect(m_process, &QProcess::finished, this, &JavaCompiler::processEnded);
    // A process that fails to start emits no finished signal, so that case is sent to processEnded
    // here. Other errors are left to the finished signal.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processEnded();
    });
    // A new process gets a fresh reader and empty stderr, so nothing from an earlier JVM carries
    // over.
    m_reader = AnswerReader();
    m_errors.clear();
    m_process->start();
    return true;
}

void JavaCompiler::compile(const QList<webcontent::SourceFile> &sources, const QStringList &classPath)
{
    // A second compile while one is running is answered at once with Stopped and leaves the
    // running one untouched.
    if (m_busy) {
        Result result;
        result.outcome = Result::Outcome::Stopped;
        emit finished(result);
        return;
    }
    m_busy = true;
    m_learnerFileOf.clear();
    // Shared, so the result can keep the folder of compiled classes alive after finish hands it
    // over. The folder goes when its last holder releases it.
    m_folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brewdeck-compile-XXXXXX"));
    if (!m_folder->isValid()) {
        finish(Result::Outcome::CannotRead, m_folder->errorString());
        return;
    }
    // Each source in a folder of its own, under its own name, which the
    // compiler checks against the public class it declares.
    QStringList copies;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const webcontent::SourceFile &source = sources.at(i);
        // For example, the third source goes to src/2, which keeps two sources with the same name
        // apart.
        const QString folder = m_folder->path() + QStringLiteral("/src/") + QString::number(i);
        platform::CopyOptions options;
        options.makeFoldersBelow = m_folder->path();
        options.expectSource = source.identity;
        const platform::CopyResult copied = platform::copyFileInto(source.path, folder, {}, options);
        if (!copied.succeeded()) {
            Result result;
            result.outcome = Result::Outcome::CannotRead;
            Diagnostic d;
            d.file = source.path;
            result.diagnostics << d;
            // The diagnostic names the file that could not be copied. A system error number is put
            // in the program's words, and otherwise the copy's own reason is used.
            result.detail = copied.error != 0 ? systemErrorText(copied.error) : copied.reason;
            finish(std::move(result));
            return;
        }
        copies << copied.target;
        // Maps each copy back to its learner's file, so diagnostics can name the original.
        m_learnerFileOf.insert(copied.target, source.path);
    }
    QString why;
    if (!start(&why)) {
        finish(Result::Outcome::NoCompiler, why);
        return;
    }
    // Armed before the request is written, so the timeout covers the whole compile.
    m_timeout.start();
    m_process->write(encodeRequest(m_folder->path() + QStringLiteral("/classes"), classPath, copies));
}

void JavaCompiler::stop()
{
    stopProcess();
    if (m_busy) {
        finish(Result::Outcome::Stopped);
    }
}

void JavaCompiler::cancel()
{
    if (!m_busy)
        return;
    stopProcess();
    finish(Result::Outcome::Cancelled);
}

void JavaCompiler::readAnswers()
{
    if (!m_process)
        return;
    const QByteArray bytes = m_process->readAllStandardOutput();
    // Output that arrives when no compile is running is read and discarded, so it cannot mix into
    // the next answer.
    if (!m_busy)
        return;
    // Until the end record arrives, a broken stream ends the compile as Stopped. Otherwise more
    // output is awaited.
    if (!m_reader.feed(bytes)) {
        if (m_reader.broken()) {
            stopProcess();
            finish(Result::Outcome::Stopped);
        }
        return;
    }
    Result result = m_reader.take();
    for (Diagnostic &d : result.diagnostics)
        d.file = m_learnerFileOf.value(d.file, d.file);
    if (result.compiled()) {
        const QString classes = m_folder->path() + QStringLiteral("/classes");
        platform::TreeOptions options;
        const platform::TreeListing tree = platform::walkTree(classes, options);
        for (const platform::TreeEntry &entry : tree.entries) {
            // Only files with class names are collected. They are then sorted, so the order does
            // not depend on the walk.
            if (entry.kind == platform::TreeEntry::Kind::File && weblayout::isClassName(entry.relativePath))
                result.classFiles << classes + QLatin1Char('/') + entry.relativePath;
        }
        result.classFiles.sort();
    }
    finish(std::move(result));
}

void JavaCompiler::processEnded()
{
    if (!m_busy)
        return;
    // An exit during a compile counts as Stopped unless the JVM never started. The tail of stderr
    // becomes the detail.
    finish(m_process && m_process->error() == QProcess::FailedToStart ? Result::Outcome::NoCompiler
                                                                       : Result::Outcome::Stopped,
           QString::fromUtf8(m_errors).trimmed());
}

void JavaCompiler::finish(Result::Outcome outcome, const QString &detail)
{
    Result result;
    result.outcome = outcome;
    result.detail = detail;
    finish(std::move(result));
}

void JavaCompiler::finish(Result result)
{
    // The timer is stopped and m_busy cleared before emitting, so a slot on finished can start the
    // next compile.
    m_timeout.stop();
    m_busy = false;
    result.folder = std::exchange(m_folder, {});
    m_learnerFileOf.clear();
    emit finished(result);
}

void JavaCompiler::stopProcess()
{
    if (!m_process)
        return;
    // m_process is cleared and the signals are cut before the kill, so signals from the dying
    // process reach no slot of this object.
    QProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Waits up to two seconds for the kill to take effect before the QProcess is deleted.
        process->waitForFinished(2000);
    }
    delete process;
}

} // namespace javacompiler
