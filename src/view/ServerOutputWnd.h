#pragma once

#include "model/ServerLog.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The server's console: a window of its own, beside the main window and never
// modal, that shows what the server writes to its log as it writes it (the
// last kMaxLines lines), each start marked, in a fixed-pitch font. It follows
// the output unless the user has scrolled up; text can be selected and
// copied, and the logs folder opened. The program adds its own notes about
// the server (a start that failed, a start not made) between the lines.
class CServerOutputWnd : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 10000;

    // Follows LOGFILE from the moment it is made.
    explicit CServerOutputWnd(const QString &logFile, QWidget *parent = nullptr);
    ~CServerOutputWnd() override;

    QString logFile() const { return m_follower.path(); }

    // Adds the program's own words after what the log has shown so far.
    void addNote(const QString &text);

    // Shows the window, raised and active.
    void present();
    // Shows the window above the others without taking the keyboard from
    // the program the learner types in.
    void showWithoutFocus();

    QPlainTextEdit *textView() const { return m_text; }

signals:
    // The log's first reading has been shown.
    void caughtUp();

private:
    void showPieces(const QList<ServerLogPiece> &pieces);
    // A line of the program's own, on a line of its own.
    void insertMark(const QString &text);
    void copy();
    void openFolder();

    ServerLogFollower m_follower;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_state = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_openFolder = nullptr;
    // Notes wait for the log's first reading, which comes before them.
    bool m_caughtUp = false;
    QStringList m_waitingNotes;
};
