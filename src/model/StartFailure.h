#pragma once

#include "platform/ProcessTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Why a start failed, read from what its logs say: a table of the server's
// own words and the message each one gives, as data.
namespace startfailure {

// When a row may decide.
enum class Moment {
    AtOnce, // as soon as the words are there, whether the start still runs or not
    Ended,  // once nothing of the start runs any more
    Late,   // once the start's bound has passed with something of it still running
};

// The log a failure's words came from, which the user is pointed at.
enum class LogFile { Server, Launch };

// One row: the words that tell it (any one of them on a line; none: the
// row needs no words), where they are looked for, and the message.
struct Rule
{
    int reasonId;
    Moment moment;
    // Looked for in the launch log as well as in the server's; the launch
    // log is the one named when it holds them.
    bool launchLogToo;
    QStringList words;
};

// The table, read in order: the first row whose moment has come and whose
// words are in its logs decides.
const QList<Rule> &rules();

// What a start shows at one look.
struct Evidence
{
    // What the logs gained since the start, whole lines only.
    QString launchText;
    QString serverText;
    // Something of the start still runs (a start shell or this base's server).
    bool running = true;
    // The start's bound has passed.
    bool late = false;
    int boundSeconds = 90;
    // The server's ports, HTTP first.
    QList<int> ports;
    // The snapshot taken before the logs were read, with the listeners of
    // PORTS, and this base's servers in it.
    platform::ProcessSnapshot snapshot;
    QList<qint64> servers;
};

// What the user is told: a message of the string table with its arguments,
// and the log that holds the reason.
struct Failure
{
    int reasonId = 0;
    QStringList args;
    LogFile log = LogFile::Server;

    bool operator==(const Failure &) const = default;
};

// The message of FAILURE from the string table, its arguments put in at once
// (a program's name or a log line holding "%1" stays as it is).
QString reasonText(const Failure &failure);

// Why the start failed, or nothing when it cannot be told yet.
std::optional<Failure> failureOf(const Evidence &evidence);

// The words the table and the start's other questions look for, besides
// the ports: every row's, and the ones a detail is quoted for.
QStringList wordsOfInterest();

// Adds to KEPT, of TEXT's lines, each first line that holds one of WORDS
// (cut at kKeptLineChars): the table reads a start's logs only for the first
// line with a word, so it decides on what is kept as on the whole text,
// however much the start printed, and KEPT stays a line or so per word.
constexpr qsizetype kKeptLineChars = 4096;
void keepFirstLines(QString &kept, QStringView text, const QStringList &words);

// LINE as a message quotes it: trimmed, and cut with "…" past 300
// characters (a server's line can be a whole stack trace or a page of binary).
QString quoted(const QString &line);

} // namespace startfailure
