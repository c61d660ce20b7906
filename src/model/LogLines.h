#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// What the lines of the server's log mean to a learner: which are errors,
// which name a failure of the web application's start, and which have a
// known cure. Pure: fed line by line, in order, it keeps only what the next
// line's meaning depends on.
namespace loglines {

// How a line reads.
enum class Kind {
    Plain,      // ordinary output
    ErrorStart, // an error begins: a SEVERE or ERROR record, an exception, a compile failure
    ErrorMore,  // more of the error above: its message, stack frames, "Caused by:"
};

// Tells each line's kind from the lines before it. A SEVERE record goes on
// over its message's lines and the throwable Tomcat prints indented after
// it, up to the first line at the margin after the throwable's frames; an
// exception printed on its own goes on while its frames do.
class Classifier
{
public:
    Kind classify(QStringView line);
    // Forgets the lines before: the log was cut, replaced or skipped.
    void reset() { m_in = In::Nothing; }

private:
    enum class In { Nothing, Record, Trace };
    In m_in = In::Nothing;
    // The record's throwable has shown its frames.
    bool m_framesSeen = false;
};

// A known cure for what a line tells.
enum class Cure {
    None,
    JstlJars, // a page names JSTL's taglib, which the application does not have
};

Cure cureOf(QStringView line);

// Debian's JSTL 1.2 (libtaglibs-standard-impl-java, libtaglibs-standard-spec-java).
QStringList jstlJars();

// Hears the log for failed starts of the web application at CONTEXTPATH
// ("/brewdeck"): Tomcat says so once per start that failed, after the
// errors that caused it. The cause told is the first exception since the
// application last began to start, else its first SEVERE line.
class AppStartWatch
{
public:
    explicit AppStartWatch(const QString &contextPath);

    // The cause, quoted, when LINE says the application's start failed.
    std::optional<QString> feed(QStringView line);
    void reset();

private:
    QString m_failedLine;
    QString m_startingLine;
    QString m_reloadingLine;
    QString m_exception;
    QString m_severe;
};

} // namespace loglines
