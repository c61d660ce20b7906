#include "model/ServerLog.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

// The follower's work, on its own thread.
class ServerLogReader : public QObject
{
    Q_OBJECT

public:
    ServerLogReader(const QString &path, int pollMs) : m_path(QFile::encodeName(path)), m_pollMs(pollMs) {}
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

signals:
    void pieces(const QList<ServerLogPiece> &pieces);

private:
    bool openFile(QList<ServerLogPiece> &out, bool fromTail);
    void closeFile();
    // Reads what the open file gained; true when there was anything.
    bool readNew(QList<ServerLogPiece> &out);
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
    QTimer *m_timer = nullptr;
    int m_fd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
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
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ServerLogReader::openFile(QList<ServerLogPiece> &out, bool fromTail)
{
    // Only a regular file of this user, never through a link at its name.
    const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    struct stat st{};
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_offset = fromTail ? std::max<qint64>(0, st.st_size - ServerLogFollower::kTailBytes) : 0;
    m_skipToLineStart = m_offset > 0;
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

bool ServerLogReader::readNew(QList<ServerLogPiece> &out)
{
    struct stat st{};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    if (st.st_size < m_offset) {
        restart(out);
        add(out, ServerLogPiece::Truncated);
        m_offset = 0;
        m_skipToLineStart = false;
    }
    if (st.st_size - m_offset > ServerLogFollower::kTailBytes) {
        const qint64 skipped = st.st_size - ServerLogFollower::kTailBytes - m_offset;
        restart(out);
        add(out, ServerLogPiece::Skipped, QString::number(skipped));
        m_offset = st.st_size - ServerLogFollower::kTailBytes;
        m_skipToLineStart = true;
    }
    bool any = false;
    QByteArray buffer;
    while (m_offset < st.st_size) {
        buffer.resize(std::min(kChunkBytes, st.st_size - m_offset));
        const ssize_t got = ::pread(m_fd, buffer.data(), size_t(buffer.size()), m_offset);
        if (got <= 0)
            break;
        buffer.resize(got);
        m_offset += got;
        any = true;
        take(buffer, out);
    }
    return any;
}

void ServerLogReader::poll()
{
    QList<ServerLogPiece> out;
    struct stat st{};
    const bool exists = ::stat(m_path.constData(), &st) == 0 && S_ISREG(st.st_mode);
    bool gained = false;
    if (m_fd < 0) {
        if (exists && openFile(out, m_firstOpen)) {
            if (!m_firstOpen)
                add(out, ServerLogPiece::Appeared);
            m_firstOpen = false;
        } else if (!m_missingTold) {
            add(out, ServerLogPiece::Missing);
            m_missingTold = true;
            m_firstOpen = false;
        }
    } else if (exists && (st.st_dev != m_dev || st.st_ino != m_ino)) {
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
    m_reader = new ServerLogReader(m_path, pollMs);
    m_reader->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    connect(m_reader, &ServerLogReader::pieces, this, &ServerLogFollower::pieces, Qt::QueuedConnection);
    connect(m_thread, &QThread::started, m_reader, &ServerLogReader::begin);
    m_thread->start();
}

void ServerLogFollower::pollNow()
{
    if (m_reader)
        QMetaObject::invokeMethod(m_reader, &ServerLogReader::poll, Qt::BlockingQueuedConnection);
}

#include "ServerLog.moc"
