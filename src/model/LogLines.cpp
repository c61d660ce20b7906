#include "model/LogLines.h"

#include "model/StartFailure.h"

#include <QRegularExpression>

namespace loglines {

namespace {

// Tomcat's one-line format: "14-Dec-2026 03:00:00.123 SEVERE [main] ...".
const QRegularExpression &recordHead()
{
    static const QRegularExpression re(
        QStringLiteral("^\\d{2}-[A-Za-z]{3}-\\d{4} \\d{2}:\\d{2}:\\d{2}(?:\\.\\d+)? ([A-Z]+) "));
    return re;
}

// Other loggers' error levels: "SEVERE: ...", "[ERROR] ...", "2026-12-14 03:00:00,1 ERROR ...".
const QRegularExpression &otherErrorHead()
{
    static const QRegularExpression re(
        QStringLiteral("^(?:\\d[\\d\\-/.]* [\\d:.,]+ )?\\[?(?:SEVERE|ERROR|FATAL)\\]?(?::|\\s|$)"));
    return re;
}

// "java.lang.NullPointerException: ...", "Exception in thread "main" java.lang.Error".
const QRegularExpression &exceptionLine()
{
    static const QRegularExpression re(QStringLiteral(
        "^(?:Exception in thread \"[^\"]*\" )?(?:[a-zA-Z_$][\\w$]*\\.)+[A-Z][\\w$]*(?:Exception|Error|Throwable)(?::|\\s*$)"));
    return re;
}

// What follows an exception: its frames, its causes, what was left out.
const QRegularExpression &traceLine()
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s+at [\\w$.<>/-]+\\(|^\\s+\\.\\.\\. \\d+ (?:more|common frames omitted)|^\\s*(?:Caused by|Suppressed): "));
    return re;
}

bool isLevel(const QString &level)
{
    return level == QLatin1String("SEVERE") || level == QLatin1String("ERROR");
}

// A record at an error level: where an error told by a logger begins.
bool isErrorRecord(QStringView line)
{
    const QRegularExpressionMatch head = recordHead().match(line);
    if (head.hasMatch())
        return isLevel(head.captured(1));
    return otherErrorHead().match(line).hasMatch();
}

} // namespace

Kind Classifier::classify(QStringView line)
{
    const QRegularExpressionMatch head = recordHead().match(line);
    if (head.hasMatch()) {
        // A record ends what came before it, and may begin an error of its own.
        m_in = isLevel(head.captured(1)) ? In::Record : In::Nothing;
        m_framesSeen = false;
        return m_in == In::Record ? Kind::ErrorStart : Kind::Plain;
    }
    if (otherErrorHead().match(line).hasMatch()) {
        m_in = In::Record;
        m_framesSeen = false;
        return Kind::ErrorStart;
    }
    // A record's message may run over several lines at the margin (a JSP
    // compile error's does); Tomcat indents the throwable after it, whose
    // frames end the record: output printed after them starts at the margin.
    if (m_in == In::Record) {
        const bool indented = !line.isEmpty() && line.front().isSpace();
        if (indented && traceLine().match(line).hasMatch())
            m_framesSeen = true;
        if (indented || !m_framesSeen)
            return Kind::ErrorMore;
    }
    if (traceLine().match(line).hasMatch()) {
        const bool more = m_in == In::Trace;
        m_in = In::Trace;
        return more ? Kind::ErrorMore : Kind::ErrorStart;
    }
    if (exceptionLine().match(line).hasMatch()) {
        m_in = In::Trace;
        return Kind::ErrorStart;
    }
    m_in = In::Nothing;
    return Kind::Plain;
}

Cure cureOf(QStringView line)
{
    // Jasper: "The absolute uri: [http://java.sun.com/jsp/jstl/core] cannot be
    // resolved in either web.xml or the jar files deployed with this application".
    static const QRegularExpression jstl(QStringLiteral(
        "The absolute uri: \\[?https?://java\\.sun\\.com/jsp/jstl/[\\w/]+\\]? cannot be resolved"));
    return jstl.match(line).hasMatch() ? Cure::JstlJars : Cure::None;
}

QStringList jstlJars()
{
    return {QStringLiteral("/usr/share/java/taglibs-standard-impl.jar"),
            QStringLiteral("/usr/share/java/taglibs-standard-spec.jar")};
}

AppStartWatch::AppStartWatch(const QString &contextPath)
    : m_failedLine(QStringLiteral("Context [%1] startup failed").arg(contextPath)),
      m_startingLine(QStringLiteral("%1]").arg(contextPath.mid(1))),
      m_reloadingLine(QStringLiteral("Reloading Context with name [%1] has started").arg(contextPath))
{
}

void AppStartWatch::reset()
{
    m_exception.clear();
    m_severe.clear();
}

std::optional<QString> AppStartWatch::feed(QStringView line)
{
    // Each start of the application gathers its own cause.
    if (line.contains(m_reloadingLine)
        || (line.contains(QLatin1String("Deploying web application")) && line.contains(m_startingLine))) {
        reset();
        return std::nullopt;
    }
    if (line.contains(m_failedLine)) {
        QString cause = !m_exception.isEmpty() ? m_exception : m_severe;
        reset();
        return cause.isEmpty() ? startfailure::quoted(line.toString()) : cause;
    }
    // Plain words first: most of a log is neither, and is passed over at once.
    if (m_exception.isEmpty()
        && (line.contains(QLatin1String("Exception")) || line.contains(QLatin1String("Error"))
            || line.contains(QLatin1String("Throwable")))) {
        QStringView exception = line.trimmed();
        if (exception.startsWith(QLatin1String("Caused by: ")))
            exception = exception.sliced(11);
        if (exceptionLine().match(exception).hasMatch())
            m_exception = startfailure::quoted(exception.toString());
    }
    if (m_severe.isEmpty()
        && (line.contains(QLatin1String("SEVERE")) || line.contains(QLatin1String("ERROR"))
            || line.contains(QLatin1String("FATAL")))
        && !line.contains(QLatin1String("One or more")) && isErrorRecord(line))
        m_severe = startfailure::quoted(line.toString());
    return std::nullopt;
}

} // namespace loglines
