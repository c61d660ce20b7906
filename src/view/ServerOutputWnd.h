#pragma once

#include "model/LogLines.h"
#include "model/ServerLog.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextCursor;
class QWidget;

// The server's console: a window of its own, beside the main window and never
// modal, that shows what the server writes to its log as it writes it (the
// last kMaxLines lines), each start marked, in a fixed-pitch font. Errors are
// set apart (their lines coloured, counted, and reached one by one with
// "next error"); a page that lacks JSTL gets the offer to add it. It follows
// the output while the user is at its end, and stays where the user scrolled
// otherwise; text can be selected and copied, and the logs folder opened.
// The program adds its own notes about the server (a start that failed, a
// start not made) between the lines.
//
// The log is taken at the pace it can be shown: a batch is shown a slice per
// turn of the event loop, and the follower sends the next once it is shown,
// skipping what the server wrote meanwhile past a tail's worth.
class CServerOutputWnd : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 10000;
    // A block's user state: how its line reads.
    enum LineState { PlainLine = -1, ErrorStartLine = 1, ErrorMoreLine = 2 };

    // Follows LOGFILE from the moment it is made.
    explicit CServerOutputWnd(const QString &logFile, QWidget *parent = nullptr);
    ~CServerOutputWnd() override;

    QString logFile() const { return m_follower.path(); }

    // Adds the program's own words after what the log has shown so far;
    // ERROR sets them apart as the log's errors are.
    void addNote(const QString &text, bool error = false);

    // The application's library folder: JSTL is offered only while it does
    // not hold the JARs (a log keeps the errors of before they were added).
    void setLibFolder(const QString &folder) { m_libFolder = folder; }

    // Shows the window, raised and active.
    void present();
    // Shows the window above the others without taking the keyboard from
    // the program the learner types in.
    void showWithoutFocus();

    QPlainTextEdit *textView() const { return m_text; }

signals:
    // The log's first reading has been shown.
    void caughtUp();
    // Everything the follower sent so far has been shown.
    void shown();
    // The user asked to add these files to the web application.
    void filesWanted(const QStringList &paths);

private:
    void takePieces(const QList<ServerLogPiece> &pieces);
    // Shows what is waiting, for a bounded time; the rest at the next turn.
    void showWaiting();
    void showPiece(QTextCursor &cursor, const ServerLogPiece &piece);
    // Lines of the log's text; the first may go on the line before.
    void insertText(QTextCursor &cursor, QStringView text);
    // A line of the program's own, on a line of its own.
    void insertMark(const QString &text, bool error = false);
    void followEnd();
    void updateErrorCount();
    void nextError();
    void offerCure(loglines::Cure cure);
    void addJstl();
    void copy();
    void openFolder();

    ServerLogFollower m_follower;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_errors = nullptr;
    QPushButton *m_nextError = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_openFolder = nullptr;
    QWidget *m_cureBar = nullptr;
    QPushButton *m_addJstl = nullptr;
    loglines::Classifier m_classifier;
    QString m_libFolder;
    // The last line shown is unfinished: its rest goes on it.
    bool m_lineOpen = false;
    // Pieces taken and not yet shown, and how far into the first one.
    QList<ServerLogPiece> m_waiting;
    qsizetype m_waitingAt = 0;
    // The user is at the end of the output: the view goes along with it.
    bool m_atEnd = true;
    bool m_scrolling = false;
    int m_errorCount = 0;
    // Notes wait for the log's first reading, which comes before them.
    bool m_caughtUp = false;
    QList<QPair<QString, bool>> m_waitingNotes;
};
