#include "model/StartFailure.h"

#include "framework/StringTable.h"
#include "res/resource.h"

#include <QRegularExpression>

namespace startfailure {

namespace {

constexpr qsizetype kQuotedLineMax = 300;

// The first line of TEXT that holds any of WORDS, quoted.
QString lineWith(const QString &text, const QStringList &words)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        for (const QString &word : words) {
            if (line.contains(word))
                return quoted(line);
        }
    }
    return QString();
}

QString lastLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty())
            return quoted(*it);
    }
    return QString();
}

// A port that the server could not bind: the first port whose listener is a
// program other than this base's server, as the snapshot names it. A
// listener without a known owner may be the server on its way out, so then
// the server's own words name the port.
Failure portTaken(const Evidence &evidence, const Rule &rule)
{
    for (int port : evidence.ports) {
        const qint64 listener = evidence.snapshot.listenerOf(port);
        if (listener <= 0 || evidence.servers.contains(listener))
            continue;
        const platform::ProcessInfo *process = evidence.snapshot.find(listener);
        return {IDS_SERVER_PORT_TAKEN_BY,
                {QString::number(port), process ? process->programName : QString(), QString::number(listener)},
                LogFile::Server};
    }
    QStringList lineWords = rule.words;
    QStringList portWords;
    for (int port : evidence.ports) {
        lineWords << QString::number(port);
        portWords << QString::number(port) + QLatin1Char(']');
    }
    // Tomcat names a connector "[http-nio-127.0.0.1-8080]" or "[...:8005]".
    static const QRegularExpression portPattern(QStringLiteral("[-:](\\d{2,5})\\]"));
    const QRegularExpressionMatch match = portPattern.match(lineWith(evidence.serverText, portWords));
    return {IDS_SERVER_PORT_TAKEN, {match.hasMatch() ? match.captured(1) : lineWith(evidence.serverText, lineWords)},
            LogFile::Server};
}

const QStringList &detailWords()
{
    static const QStringList words = {QStringLiteral("SEVERE"), QStringLiteral("Exception"), QStringLiteral("Error")};
    return words;
}

// The server's severe line, else the launch's last words.
Failure withDetail(const Evidence &evidence, int reasonId, QStringList args)
{
    QString detail = lineWith(evidence.serverText, detailWords());
    LogFile log = LogFile::Server;
    if (detail.isEmpty()) {
        detail = lastLine(evidence.launchText);
        if (!detail.isEmpty())
            log = LogFile::Launch;
    }
    return {reasonId, args << detail, log};
}

} // namespace

const QList<Rule> &rules()
{
    static const QList<Rule> table = {
        {IDS_SERVER_PORT_TAKEN, Moment::AtOnce, false,
         {QStringLiteral("java.net.BindException"), QStringLiteral("Address already in use")}},
        {IDS_SERVER_NO_JAVA, Moment::AtOnce, true,
         {QStringLiteral("environment variable is not defined correctly"),
          QStringLiteral("Neither the JAVA_HOME nor the JRE_HOME"), QStringLiteral("failed to run command")}},
        {IDS_SERVER_BAD_CONFIG, Moment::Ended, false,
         {QStringLiteral("server configuration"), QStringLiteral("Server instance is not configured"),
          QStringLiteral("SAXParseException"), QStringLiteral("parse")}},
        {IDS_SERVER_ENDED, Moment::Ended, false, {}},
        {IDS_SERVER_NO_ANSWER, Moment::Late, false, {}},
    };
    return table;
}

std::optional<Failure> failureOf(const Evidence &evidence)
{
    for (const Rule &rule : rules()) {
        const bool due = rule.moment == Moment::AtOnce || (rule.moment == Moment::Ended && !evidence.running)
            || (rule.moment == Moment::Late && evidence.running && evidence.late);
        if (!due)
            continue;
        if (rule.words.isEmpty()) {
            QStringList args;
            if (rule.reasonId == IDS_SERVER_NO_ANSWER)
                args << QString::number(evidence.boundSeconds);
            return withDetail(evidence, rule.reasonId, args);
        }
        const QString text = rule.launchLogToo ? evidence.launchText + evidence.serverText : evidence.serverText;
        const QString line = lineWith(text, rule.words);
        if (line.isEmpty())
            continue;
        if (rule.reasonId == IDS_SERVER_PORT_TAKEN)
            return portTaken(evidence, rule);
        // The line as quoted may be cut short, so the log named is the one
        // that holds such a line at all, the launch log first.
        const bool inLaunchLog = rule.launchLogToo && !lineWith(evidence.launchText, rule.words).isEmpty();
        return Failure{rule.reasonId, {line}, inLaunchLog ? LogFile::Launch : LogFile::Server};
    }
    return std::nullopt;
}

QString reasonText(const Failure &failure)
{
    const QString text = fw::StringTable::load(failure.reasonId);
    const QStringList &a = failure.args;
    switch (a.size()) {
    case 0:
        return text;
    case 1:
        return text.arg(a.at(0));
    case 2:
        return text.arg(a.at(0), a.at(1));
    default:
        return text.arg(a.at(0), a.at(1), a.at(2));
    }
}

QStringList wordsOfInterest()
{
    QStringList words = detailWords();
    for (const Rule &rule : rules())
        words += rule.words;
    return words;
}

void keepFirstLines(QString &kept, QStringView text, const QStringList &words)
{
    // One search for all the words over the text, then a look at the lines
    // it finds: a start's megabyte of output costs one pass.
    static thread_local QStringList anyOfWords;
    static thread_local QRegularExpression anyOf;
    if (anyOfWords != words) {
        QStringList escaped;
        for (const QString &word : words)
            escaped << QRegularExpression::escape(word);
        anyOf = QRegularExpression(escaped.join(QLatin1Char('|')));
        anyOf.optimize();
        anyOfWords = words;
    }
    QRegularExpressionMatchIterator found = anyOf.globalMatch(text);
    qsizetype from = 0;
    while (found.hasNext()) {
        const qsizetype at = found.next().capturedStart();
        if (at < from)
            continue;
        const qsizetype start = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        from = end + 1;
        for (const QString &word : words) {
            if (line.contains(word) && !kept.contains(word)) {
                kept += line.left(kKeptLineChars);
                kept += QLatin1Char('\n');
                break;
            }
        }
    }
}

QString quoted(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.size() <= kQuotedLineMax)
        return trimmed;
    qsizetype cut = kQuotedLineMax;
    // Never half a character outside the Basic Multilingual Plane.
    if (trimmed.at(cut - 1).isHighSurrogate())
        --cut;
    return trimmed.left(cut) + QChar(0x2026);
}

} // namespace startfailure
