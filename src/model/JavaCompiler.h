#pragma once

#include "model/WebContent.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QProcess;
class QTemporaryDir;

// The learner's Java sources, compiled into classes by the JDK's own compiler
// in a JVM of the program's (io.github.brewdeck.compiler.CompileServer, in the
// server's own JAR), which stays loaded while the program runs so that a
// saved source is served again within a second or two. The program and that
// JVM talk through the child's standard input and output alone, which no
// other user can write; the sources it reads are the program's own copies in
// a private folder, so a file changed, swapped for a link or a pipe meanwhile
// never reaches it.
namespace javacompiler {

// One thing the compiler said about a source.
struct Diagnostic
{
    enum class Kind { Error, Warning };
    Kind kind = Kind::Error;
    // The learner's file, as it was added; empty when the compiler spoke of
    // none.
    QString file;
    int line = 0;
    int column = 0;
    // In Chinese, as the compiler words it.
    QString message;
    // The line of the source it speaks of.
    QString sourceLine;

    bool operator==(const Diagnostic &) const = default;
};

// A JAR that could not be read, left off the class path.
struct SkippedJar
{
    QString path;
    QString reason;

    bool operator==(const SkippedJar &) const = default;
};

struct Result
{
    enum class Outcome {
        Compiled,    // classFiles hold the set's classes
        Failed,      // the sources have errors: see diagnostics; no class was made
        NoCompiler,  // the Java runtime has no compiler, or could not be started: see detail
        Stopped,     // the compiler ended while it worked: see detail
        TimedOut,    // the set took longer than kTimeoutMs and was given up
        Cancelled,   // cancel() stopped it
        CannotRead,  // a source could not be read: see diagnostics' file and detail
    };
    Outcome outcome = Outcome::Failed;
    QList<Diagnostic> diagnostics;
    QList<SkippedJar> skippedJars;
    // The classes made, nested ones included, in a private folder that lives
    // as long as this result (or a copy of it) does.
    QStringList classFiles;
    QString detail;
    std::shared_ptr<const QTemporaryDir> folder;

    bool compiled() const { return outcome == Outcome::Compiled; }
    qsizetype errorCount() const;
};

// What the compiler process is asked, and how its answers are read: fields
// of UTF-8 text, each ended by a NUL byte.
QByteArray encodeRequest(const QString &outputFolder, const QStringList &classPath, const QStringList &sources);

class AnswerReader
{
public:
    // Takes the next bytes of the answers; true once an answer is complete.
    bool feed(const QByteArray &bytes);
    bool complete() const { return m_complete; }
    // The answer read: its outcome (Compiled, Failed or NoCompiler), what
    // the compiler said and the JARs it left out.
    Result take();
    // Whether the bytes so far break the format.
    bool broken() const { return m_broken; }

private:
    void record(const QStringList &fields);

    QByteArray m_pending;
    QStringList m_fields;
    Result m_result;
    bool m_complete = false;
    bool m_broken = false;
};

// What a set compiles against: the servlet, JSP, EL and annotation APIs of the
// server home TOMCAT_HOME, the JARs in the application's WEB-INF/lib and those
// of the set (SET_JARS, which go there with it), and WEB-INF/classes.
QStringList classPathFor(const QString &tomcatHome, const QString &appDir, const QStringList &setJars);

// The Java executable of the JDK folder JDK_HOME, and the JAR of the
// compiler's server in the server home TOMCAT_HOME.
QString javaIn(const QString &jdkHome);
QString compilerJarIn(const QString &tomcatHome);

class JavaCompiler : public QObject
{
    Q_OBJECT

public:
    // A set that takes longer is given up, and the compiler started afresh.
    static constexpr int kTimeoutMs = 120000;

    JavaCompiler(const QString &java, const QString &compilerJar, QObject *parent = nullptr);
    ~JavaCompiler() override;

    // Starts the compiler now, when it is not running, so that it is warm
    // when a set comes.
    void prepare();
    // Compiles SOURCES together against CLASS_PATH; finished() tells, once.
    // One set at a time: a second while one runs ends at once as Stopped.
    void compile(const QList<webcontent::SourceFile> &sources, const QStringList &classPath);
    // Stops the set under way: finished() tells Cancelled.
    void cancel();
    bool busy() const { return m_busy; }
    // Whether the compiler's JVM is running now.
    bool running() const;
    // Ends the compiler's JVM (a set under way ends as Stopped); the next
    // set starts it again, cold.
    void stop();

    void setTimeoutMs(int ms) { m_timeout.setInterval(ms); }

signals:
    void finished(const javacompiler::Result &result);

private:
    bool start(QString *why);
    void readAnswers();
    void processEnded();
    void finish(Result result);
    // Ends the set under way with OUTCOME, and nothing else to say but DETAIL.
    void finish(Result::Outcome outcome, const QString &detail = QString());
    void stopProcess();

    const QString m_java;
    const QString m_compilerJar;
    QProcess *m_process = nullptr;
    AnswerReader m_reader;
    QByteArray m_errors;
    QTimer m_timeout;
    bool m_busy = false;
    // The set under way: its folder, and each copy's learner's file.
    std::shared_ptr<QTemporaryDir> m_folder;
    QHash<QString, QString> m_learnerFileOf;
};

} // namespace javacompiler

Q_DECLARE_METATYPE(javacompiler::Result)
