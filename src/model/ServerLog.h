#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class QThread;
class ServerLogReader;

// One piece of what a followed log told: text as the server wrote it, or
// what happened to the file around it.
struct ServerLogPiece
{
    enum Kind {
        Text,      // decoded text; lines end in '\n', the last may be unfinished
        Start,     // a server start begins at the next text; TEXT: its time, when the log tells it
        Missing,   // the log does not exist (yet): no server has written it
        Appeared,  // the log exists again, or for the first time
        Rotated,   // another file took the log's name: what follows is the new file
        Truncated, // the log was cut short: what follows is from its new start
        Deleted,   // the log's name is gone; what the server still writes to it follows
        Skipped,   // TEXT holds how many bytes were passed over to keep up
        LineCut,   // TEXT holds how many more characters the line before had
    };
    Kind kind = Text;
    QString text;

    bool operator==(const ServerLogPiece &) const = default;
};
Q_DECLARE_METATYPE(ServerLogPiece)

// Follows the server's log as "tail -F" does, on a thread of its own: at first
// only its tail (the last kTailBytes, from a line start), then what it gains,
// polled, never more than kTailBytes at a time. A log that is rotated,
// truncated, deleted or not there yet is followed on; bytes are decoded as
// UTF-8 (a bad sequence becomes U+FFFD, a character split between two reads
// is kept whole), and a line is shown up to kMaxLineChars characters with a
// note of how many more it had. A line's text never holds a line or paragraph
// break of any kind: carriage returns, other separators and control
// characters come as visible stand-ins (a "\r" ending a line is dropped).
// A log cut short and grown again past where it was read between two looks
// is told as truncated. Nothing here blocks the caller's thread.
//
// Paced, the follower sends nothing more until the receiver has said it took
// what came (taken()); output that grows meanwhile by more than kTailBytes is
// skipped to its newest tail, and the skip told.
class ServerLogFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kTailBytes = 1024 * 1024;
    static constexpr int kMaxLineChars = 4096;

    explicit ServerLogFollower(const QString &path, QObject *parent = nullptr);
    // Stops the thread; a read under way is short and ends first.
    ~ServerLogFollower() override;

    QString path() const { return m_path; }

    // Before start(): waits for taken() after each batch of pieces.
    void setPaced(bool paced) { m_paced = paced; }
    // Starts following; POLLMS is how often the file is looked at.
    void start(int pollMs = 250);
    // The receiver has shown the last batch: the next may come, at once.
    void taken();
    // Looks at the log now, and returns once what it found is on its way
    // (the pieces arrive from the caller's event loop).
    void pollNow();

signals:
    // In order, on the caller's thread.
    void pieces(const QList<ServerLogPiece> &pieces);

private:
    QString m_path;
    bool m_paced = false;
    QThread *m_thread = nullptr;
    ServerLogReader *m_reader = nullptr;
};
