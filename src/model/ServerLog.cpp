#include "model/ServerLog.h"

#include "platform/Descriptor.h"
#include "platform/FollowedFile.h"
#include "platform/SafePath.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Read in pieces of this size, so a large catch-up never needs one big buffer.
constexpr qint64 kChunkBytes = 64 * 1024;
// One poll's text is at most this many lines; a view keeps no more anyway.
constexpr int kMaxLines = 10000;

// Tomcat's start, as the log shows it: the JVM names the options that
// catalina.sh gives every start first, then Tomcat names its version.
bool isJvmStartLine(const QString &line)
{
    return line.startsWith(QLatin1String("NOTE: Picked up JDK_JAVA_OPTIONS"));
}

bool isVersionLine(const QString &line)
{
    return line.contains(QLatin1String("VersionLoggerListener")) && line.contains(QLatin1String("Server version name"));
}

// The time at the head of a line of Tomcat's one-line format
// ("13-Dec-2026 15:30:00.123 INFO [main] ...").
QString lineTime(const QString &line)
{
    static const QRegularExpression time(QStringLiteral("^(\\d{2}-\\w{3}-\\d{4} \\d{2}:\\d{2}:\\d{2})"));
    const QRegularExpressionMatch match = time.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The last kMaxLines lines of TEXT.
QString lastLines(const QString &text)
{
    int lines = 0;
    for (qsizetype at = text.size() - 1; at > 0; --at) {
        if (text.at(at - 1) == QLatin1Char('\n') && ++lines == kMaxLines)
            return text.mid(at);
    }
    return text;
}

// Shows LINE on one line, in glyphs every font here has: a carriage return
// as "↵", the Unicode line and paragraph breaks (and NEL) as "¶", another
// control character in caret notation as cat -v writes it ("^@", "^[",
// "^?"), and the text document's frame marks as U+FFFD; four or more of one
// in a row as one with their count ("↵×1000").
void makeOneLine(QString &line)
{
    const auto plain = [](char16_t u) {
        return u == u'\t' || (u >= 0x20 && u < 0x7f) || (u > 0x9f && u < 0x2028) || (u > 0x2029 && u < 0xfdd0)
            || u > 0xfdd1;
    };
    if (std::all_of(line.cbegin(), line.cend(), [&plain](QChar c) { return plain(c.unicode()); }))
        return;
    QString shown;
    shown.reserve(line.size() + 16);
    for (qsizetype at = 0; at < line.size();) {
        const char16_t u = line.at(at).unicode();
        if (plain(u)) {
            shown += line.at(at++);
            continue;
        }
        QString standIn;
        if (u == u'\r')
            standIn = QChar(char16_t(0x21b5));
        else if (u < 0x20)
            standIn = QStringLiteral("^") + QLatin1Char(char(u + 0x40));
        else if (u == 0x7f)
            standIn = QStringLiteral("^?");
        else if (u == 0x85 || u == 0x2028 || u == 0x2029)
            standIn = QChar(char16_t(0xb6));
        else if (u == 0xfdd0 || u == 0xfdd1)
            standIn = QChar(QChar::ReplacementCharacter);
        else
            standIn = QChar(u); // the other C1 controls draw nothing and break nothing
        // A run of one such character is counted, not drawn: a line of a
        // thousand carriage returns reads "↵×1000", and costs the window
        // nothing to lay out.
        qsizetype run = 1;
        while (at + run < line.size() && line.at(at + run).unicode() == u)
            ++run;
        if (run >= 4)
            shown += standIn + QChar(char16_t(0xd7)) + QString::number(run);
        else
            shown += standIn.repeated(run);
        at += run;
    }
    line = std::move(shown);
}

// How many bytes before the read offset are compared at each look, to tell a
// log that was cut short and grew again past that offset.
constexpr qint64 kCheckBytes = 32;

} // namespace

// The follower's work, on its own thread.
class ServerLogReader : public QObject
{
    Q_OBJECT

public:
    ServerLogReader(const QString &path, int pollMs, bool paced)
        : m_path(QFile::encodeName(path)), m_pollMs(pollMs), m_paced(paced)
    {
    }
    ~ServerLogReader() override { closeFile(); }

    void begin()
    {
        m_timer = new QTimer(this);
        m_timer->setInterval(m_pollMs);
        connect(m_timer, &QTimer::timeout, this, &ServerLogReader::poll);
        m_timer->start();
        poll();
    }

    void poll();
    void taken()
    {
        m_awaiting = false;
        poll();
    }

signals:
    void pieces(const QList<ServerLogPiece> &pieces);

private:
    bool openFile(QList<ServerLogPiece> &out, bool fromTail);
    void closeFile();
    // Reads what the open file gained; true when there was anything.
    bool readNew(QList<ServerLogPiece> &out);
    // The bytes just before the offset, as they were read; empty at the start.
    QByteArray bytesBeforeOffset() const;
    void take(const QByteArray &bytes, QList<ServerLogPiece> &out);
    void endLine(QList<ServerLogPiece> &out);
    // The unfinished line so far, shown as it is; the rest follows it.
    void showPartialLine(QList<ServerLogPiece> &out);
    // Starts afresh at a line start: what came before is finished.
    void restart(QList<ServerLogPiece> &out);
    void addText(QList<ServerLogPiece> &out, const QString &text);
    static void add(QList<ServerLogPiece> &out, ServerLogPiece::Kind kind, const QString &text = QString());

    QByteArray m_path;
    int m_pollMs;
    bool m_paced;
    // Paced: a batch went out and was not taken yet.
    bool m_awaiting = false;
    QByteArray m_seenBeforeOffset;
    QTimer *m_timer = nullptr;
    platform::Descriptor m_file;
    // The file open, as it was when it was opened.
    platform::FileIdentity m_identity;
    qint64 m_offset = 0;
    bool m_firstOpen = true;
    bool m_missingTold = false;
    bool m_deletedTold = false;
    // Bytes up to the next line break are skipped: the read began mid-line.
    bool m_skipToLineStart = false;
    // Past the first reading: a start seen now happens now.
    bool m_live = false;
    bool m_toldOnce = false;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    // The current line: its part not yet passed on, how much of it was, and
    // how many of its characters are left out.
    QString m_line;
    qsizetype m_lineShown = 0;
    qint64 m_lineLeftOut = 0;
    // Lines since the last start was marked, so one start is marked once.
    int m_linesSinceStart = -1;
};

void ServerLogReader::add(QList<ServerLogPiece> &out, ServerLogPiece::Kind kind, const QString &text)
{
    out.append({kind, text});
}

void ServerLogReader::addText(QList<ServerLogPiece> &out, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!out.isEmpty() && out.constLast().kind == ServerLogPiece::Text)
        out.last().text += text;
    else
        add(out, ServerLogPiece::Text, text);
}

void ServerLogReader::closeFile()
{
    m_file.reset();
}

bool ServerLogReader::openFile(QList<ServerLogPiece> &out, bool fromTail)
{
    // Only a regular file of this user, never through a link at its name,
    // and never waiting on a pipe.
    const int fd = platform::openOwnLog(QFile::decodeName(m_path), false);
    if (fd < 0)
        return false;
    m_file.adopt(fd);
    const platform::FileIdentity file = platform::identityOf(m_file.get());
    if (!file.regular) {
        closeFile();
        return false;
    }
    m_identity = file;
    m_offset = fromTail ? std::max<qint64>(0, file.size - ServerLogFollower::kTailBytes) : 0;
    m_skipToLineStart = m_offset > 0;
    m_seenBeforeOffset.clear();
    m_deletedTold = false;
    restart(out);
    return true;
}

void ServerLogReader::restart(QList<ServerLogPiece> &out)
{
    showPartialLine(out);
    if (m_lineShown > 0 || m_lineLeftOut > 0)
        endLine(out);
    m_decoder.resetState();
}

void ServerLogReader::showPartialLine(QList<ServerLogPiece> &out)
{
    makeOneLine(m_line);
    addText(out, m_line);
    m_lineShown += m_line.size();
    m_line.clear();
}

void ServerLogReader::endLine(QList<ServerLogPiece> &out)
{
    if (m_lineShown == 0 && m_linesSinceStart != 0) {
        const bool jvm = isJvmStartLine(m_line);
        // Tomcat's own words mark a start whose JVM said nothing first.
        if (jvm || (isVersionLine(m_line) && (m_linesSinceStart < 0 || m_linesSinceStart > 50))) {
            QString time = lineTime(m_line);
            if (time.isEmpty() && m_live)
                time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            add(out, ServerLogPiece::Start, time);
            m_linesSinceStart = 0;
        }
    }
    if (m_line.endsWith(QLatin1Char('\r')) && m_lineLeftOut == 0)
        m_line.chop(1);
    makeOneLine(m_line);
    addText(out, m_line);
    if (m_lineLeftOut > 0)
        add(out, ServerLogPiece::LineCut, QString::number(m_lineLeftOut));
    addText(out, QStringLiteral("\n"));
    m_line.clear();
    m_lineShown = 0;
    m_lineLeftOut = 0;
    if (m_linesSinceStart >= 0)
        ++m_linesSinceStart;
}

void ServerLogReader::take(const QByteArray &bytes, QList<ServerLogPiece> &out)
{
    QByteArrayView view(bytes);
    if (m_skipToLineStart) {
        const qsizetype newline = view.indexOf('\n');
        if (newline < 0)
            return;
        view = view.sliced(newline + 1);
        m_skipToLineStart = false;
    }
    const QString text = m_decoder.decode(view);
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype newline = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype end = newline < 0 ? text.size() : newline;
        const qsizetype room = ServerLogFollower::kMaxLineChars - m_lineShown - m_line.size();
        const qsizetype kept = std::clamp<qsizetype>(end - from, 0, std::max<qsizetype>(room, 0));
        m_line += QStringView(text).sliced(from, kept);
        m_lineLeftOut += end - from - kept;
        if (newline < 0)
            break;
        endLine(out);
        from = newline + 1;
    }
}

QByteArray ServerLogReader::bytesBeforeOffset() const
{
    const qint64 from = std::max<qint64>(0, m_offset - kCheckBytes);
    return platform::readAt(m_file.get(), from, m_offset - from);
}

bool ServerLogReader::readNew(QList<ServerLogPiece> &out)
{
    const platform::FileIdentity file = platform::identityOf(m_file.get());
    if (!file.regular)
        return false;
    const qint64 size = file.size;
    // Cut short and written again past the offset: the bytes before it changed.
    const bool rewritten = size >= m_offset && !m_seenBeforeOffset.isEmpty()
        && bytesBeforeOffset() != m_seenBeforeOffset;
    if (size < m_offset || rewritten) {
        restart(out);
        add(out, ServerLogPiece::Truncated);
        m_offset = 0;
        m_skipToLineStart = false;
    }
    if (size - m_offset > ServerLogFollower::kTailBytes) {
        const qint64 skipped = size - ServerLogFollower::kTailBytes - m_offset;
        restart(out);
        add(out, ServerLogPiece::Skipped, QString::number(skipped));
        m_offset = size - ServerLogFollower::kTailBytes;
        m_skipToLineStart = true;
    }
    bool any = false;
    while (m_offset < size) {
        const QByteArray buffer = platform::readAt(m_file.get(), m_offset, std::min(kChunkBytes, size - m_offset));
        if (buffer.isEmpty())
            break;
        m_offset += buffer.size();
        any = true;
        take(buffer, out);
    }
    m_seenBeforeOffset = bytesBeforeOffset();
    return any;
}

void ServerLogReader::poll()
{
    if (m_awaiting)
        return;
    QList<ServerLogPiece> out;
    const platform::FileIdentity named = platform::identityOfPath(m_path);
    const bool exists = named.regular;
    bool gained = false;
    if (m_file.get() < 0) {
        if (exists && openFile(out, m_firstOpen)) {
            if (!m_firstOpen)
                add(out, ServerLogPiece::Appeared);
            m_firstOpen = false;
        } else if (!m_missingTold) {
            add(out, ServerLogPiece::Missing);
            m_missingTold = true;
            m_firstOpen = false;
        }
    } else if (exists && !named.sameFile(m_identity)) {
        // Rotated: the old file's last words first.
        readNew(out);
        closeFile();
        restart(out);
        if (openFile(out, false))
            add(out, ServerLogPiece::Rotated);
    } else if (!exists && !m_deletedTold) {
        gained = readNew(out);
        add(out, ServerLogPiece::Deleted);
        m_deletedTold = true;
    }
    gained = readNew(out) || gained;
    // An unfinished line is shown once the server has paused, or once it is
    // as long as a line is ever shown.
    if (!gained || m_lineShown + m_line.size() >= ServerLogFollower::kMaxLineChars)
        showPartialLine(out);
    m_live = true;
    for (ServerLogPiece &piece : out) {
        if (piece.kind == ServerLogPiece::Text)
            piece.text = lastLines(piece.text);
    }
    out.removeIf([](const ServerLogPiece &piece) { return piece.kind == ServerLogPiece::Text && piece.text.isEmpty(); });
    // The first reading is passed on even when empty: it is the log as it was.
    if (!out.isEmpty() || !m_toldOnce) {
        m_toldOnce = true;
        m_awaiting = m_paced;
        emit pieces(out);
    }
}

ServerLogFollower::ServerLogFollower(const QString &path, QObject *parent)
    : QObject(parent), m_path(path)
{
    qRegisterMetaType<ServerLogPiece>();
    qRegisterMetaType<QList<ServerLogPiece>>();
}

ServerLogFollower::~ServerLogFollower()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

void ServerLogFollower::start(int pollMs)
{
    if (m_thread)
        return;
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("server log"));
    m_reader = new ServerLogReader(m_path, pollMs, m_paced);
    m_reader->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    connect(m_reader, &ServerLogReader::pieces, this, &ServerLogFollower::pieces, Qt::QueuedConnection);
    connect(m_thread, &QThread::started, m_reader, &ServerLogReader::begin);
    m_thread->start();
}

void ServerLogFollower::taken()
{
    if (m_reader)
        QMetaObject::invokeMethod(m_reader, &ServerLogReader::taken, Qt::QueuedConnection);
}

void ServerLogFollower::pollNow()
{
    if (m_reader)
        QMetaObject::invokeMethod(m_reader, &ServerLogReader::poll, Qt::BlockingQueuedConnection);
}

#include "ServerLog.moc"
