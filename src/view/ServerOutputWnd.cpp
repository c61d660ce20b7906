/*
 * Builds the console's widgets and feeds the followed log into a read-only plain text view. Pieces
 * from the follower pile up in m_waiting through takePieces. showWaiting drains them in time-boxed
 * slices: non-text pieces go to showPiece, and text goes to insertText, which classifies each new
 * line, formats its block and tags it with a LineState that nextError later looks for. Only once
 * the queue is empty does it call taken(), mark the first catch-up and flush the notes addNote
 * held back, so a note always lands after the log lines taken before it. The scroll bar's signals
 * keep m_atEnd, which decides whether followEnd runs after each insertion.
 */
#include "view/ServerOutputWnd.h"

#include "framework/Application.h"
#include "framework/StringTable.h"
#include "platform/UrlLauncher.h"
#include "res/resource.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using fw::StringTable;

namespace {

// One turn of the event loop inserts for this long at most, in runs of about
// this many characters, so the window answers input however fast the server
// prints: laying out what was inserted, at the end of the turn, costs several
// times the insertion.
constexpr int kSliceMs = 4;
constexpr qsizetype kRunChars = 4096;

// Error lines: dark red on a pale red band, readable in a light or dark
// theme's text colours alike.
QTextBlockFormat blockFormat(loglines::Kind kind)
{
    QTextBlockFormat format;
    format.setNonBreakableLines(true);
    // Both error kinds get the band, so an error's further lines read as part of it.
    if (kind != loglines::Kind::Plain)
        format.setBackground(QColor(0xfd, 0xe7, 0xe9));
    return format;
}

QTextCharFormat charFormat(loglines::Kind kind)
{
    QTextCharFormat format;
    if (kind != loglines::Kind::Plain)
        format.setForeground(QColor(0xa1, 0x0e, 0x1a));
    // Only an error's first line is bold, which makes each new error stand out in a run of red
    // lines.
    if (kind == loglines::Kind::ErrorStart)
        format.setFontWeight(QFont::Bold);
    return format;
}

// Gives the value stored as a block's user state. PlainLine is -1, which is also what QTextBlock
// reports for a block never given a state, so untouched blocks read as plain.
int lineState(loglines::Kind kind)
{
    switch (kind) {
    case loglines::Kind::ErrorStart:
        return CServerOutputWnd::ErrorStartLine;
    case loglines::Kind::ErrorMore:
        return CServerOutputWnd::ErrorMoreLine;
    case loglines::Kind::Plain:
        break;
    }
    return CServerOutputWnd::PlainLine;
}

// Screen readers meet the console as a window of its own, not as a pane.
QAccessibleInterface *accessibleWindow(const QString &className, QObject *object)
{
    // Qt asks an installed factory for every object's interface. Only this class's widgets get an
    // answer here; anything else gets nullptr, so Qt's own factories take over.
    if (className == QLatin1String("CServerOutputWnd") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

QString withoutMnemonic(QString text)
{
    // Removes either a bracketed mnemonic as a whole or a bare ampersand. For example, "Copy (&C)"
    // becomes "Copy " and "&Copy" becomes "Copy". The static is compiled once.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
    return text.remove(mnemonic);
}

} // namespace

CServerOutputWnd::CServerOutputWnd(const QString &logFile, QWidget *parent)
    : QWidget(parent, Qt::Window), m_follower(logFile)
{
    // The static's initialiser runs only the first time, so the factory is installed once per
    // process, by the first window made.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(accessibleWindow);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);

    setObjectName(QStringLiteral("ServerOutputWnd"));
    setWindowTitle(StringTable::load(IDS_CONSOLE_TITLE));
    setAccessibleName(StringTable::load(IDS_CONSOLE_TITLE));
    // Closing only hides the window, so a pointer held by whoever made it stays valid and shows
    // the same text when presented again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("serverOutputText"));
    m_text->setAccessibleName(StringTable::load(IDS_CONSOLE_ACC_TEXT));
    m_text->setReadOnly(true);
    // No undo stack grows with the log.
    m_text->setUndoRedoEnabled(false);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Once kMaxLines blocks are held, QPlainTextEdit drops the oldest from the top.
    m_text->setMaximumBlockCount(kMaxLines);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    m_cureBar = new QWidget(this);
    m_cureBar->setObjectName(QStringLiteral("serverOutputCure"));
    auto *cureText = new QLabel(StringTable::load(IDS_CONSOLE_JSTL_MISSING), m_cureBar);
    cureText->setObjectName(QStringLiteral("serverOutputCureText"));
    cureText->setAccessibleName(cureText->text());
    cureText->setWordWrap(true);
    m_addJstl = new QPushButton(StringTable::load(IDS_CONSOLE_ADD_JSTL), m_cureBar);
    m_addJstl->setObjectName(QStringLiteral("serverOutputAddJstl"));
    m_addJstl->setAccessibleName(withoutMnemonic(m_addJstl->text()));
    auto *cureLayout = new QHBoxLayout(m_cureBar);
    cureLayout->setContentsMargins(0, 0, 0, 0);
    cureLayout->addWidget(cureText, 1);
    cureLayout->addWidget(m_addJstl);
    // Hidden until offerCure meets the JSTL error in the log.
    m_cureBar->hide();
    connect(m_addJstl, &QPushButton::clicked, this, &CServerOutputWnd::addJstl);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("serverOutputState"));
    m_state->setAccessibleName(StringTable::load(IDS_CONSOLE_ACC_STATE));
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_state->setText(StringTable::load(IDS_CONSOLE_FOLLOWING).arg(QDir::toNativeSeparators(logFile)));
    m_state->setMinimumWidth(0);
    // An Ignored horizontal policy lets a long log path be cut off rather than widen the window.
    m_state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_errors = new QLabel(this);
    m_errors->setObjectName(QStringLiteral("serverOutputErrors"));
    // The accessible name carries the count even while the label is hidden at zero.
    m_errors->setAccessibleName(StringTable::load(IDS_CONSOLE_ERRORS).arg(0));
    m_nextError = new QPushButton(StringTable::load(IDS_CONSOLE_NEXT_ERROR), this);
    m_nextError->setObjectName(QStringLiteral("serverOutputNextError"));
    m_nextError->setAccessibleName(withoutMnemonic(m_nextError->text()));
    connect(m_nextError, &QPushButton::clicked, this, &CServerOutputWnd::nextError);
    // At zero errors this hides the count and disables "next error".
    updateErrorCount();

    m_copy = new QPushButton(StringTable::load(IDS_CONSOLE_COPY), this);
    m_copy->setObjectName(QStringLiteral("serverOutputCopy"));
    m_copy->setAccessibleName(withoutMnemonic(m_copy->text()));
    m_openFolder = new QPushButton(StringTable::load(IDS_CONSOLE_OPEN_FOLDER), this);
    m_openFolder->setObjectName(QStringLiteral("serverOutputOpenFolder"));
    m_openFolder->setAccessibleName(withoutMnemonic(m_openFolder->text()));
    connect(m_copy, &QPushButton::clicked, this, &CServerOutputWnd::copy);
    connect(m_openFolder, &QPushButton::clicked, this, &CServerOutputWnd::openFolder);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_state, 1);
    buttons->addWidget(m_errors);
    buttons->addWidget(m_nextError);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_openFolder);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_cureBar);
    layout->addLayout(buttons);
    resize(780, 480);

    // Whether the user is at the end is known from where the user put the
    // view; a range that changes (new lines, a horizontal scroll bar coming
    // or going) then keeps the end in view.
    QScrollBar *bar = m_text->verticalScrollBar();
    // followEnd's own moves are set aside through m_scrolling, so only the user's scrolling
    // changes m_atEnd. For example, dragging to value 120 of maximum 500 clears it, and dragging
    // back to 500 sets it again.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!m_scrolling)
            m_atEnd = value >= bar->maximum();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_atEnd)
            followEnd();
    });

    // Paced, the follower sends a new batch only after taken(), which showWaiting calls once
    // everything is shown. The connection is made before start so the first pieces reach
    // takePieces.
    m_follower.setPaced(true);
    connect(&m_follower, &ServerLogFollower::pieces, this, &CServerOutputWnd::takePieces);
    m_follower.start();
}

CServerOutputWnd::~CServerOutputWnd() = default;

void CServerOutputWnd::present()
{
    show();
    // showNormal runs only when the window is minimised, so a maximised window keeps its size.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void CServerOutputWnd::showWithoutFocus()
{
    // The attribute is set only around show and cleared after it, so later present calls still
    // activate the window.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void CServerOutputWnd::followEnd()
{
    QScrollBar *bar = m_text->verticalScrollBar();
    // Marks the move as the program's own, so the valueChanged handler leaves m_atEnd as it is.
    m_scrolling = true;
    bar->setValue(bar->maximum());
    m_scrolling = false;
}

void CServerOutputWnd::insertMark(const QString &text, bool error)
{
    const loglines::Kind kind = error ? loglines::Kind::ErrorStart : loglines::Kind::Plain;
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    // An empty last block, such as the one insertText leaves after a newline, is reused, so a mark
    // never has a blank line above it. An unfinished log line is closed first.
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock();
    cursor.setBlockFormat(blockFormat(kind));
    // The user state lets nextError stop at an error note as it does at a log error.
    cursor.block().setUserState(lineState(kind));
    QTextCharFormat mark = charFormat(kind);
    // Every mark is bold, plain ones included.
    mark.setFontWeight(QFont::Bold);
    cursor.insertText(text, mark);
    // A fresh plain block follows and m_lineOpen is cleared, so the log's next text starts a new
    // line instead of going on the mark.
    cursor.insertBlock(blockFormat(loglines::Kind::Plain), QTextCharFormat());
    m_lineOpen = false;
    if (error) {
        ++m_errorCount;
        updateErrorCount();
    }
}

void CServerOutputWnd::insertText(QTextCursor &cursor, QStringView text)
{
    // Always at the end of the document, whatever the user has selected.
    cursor.movePosition(QTextCursor::End);
    qsizetype from = 0;
    while (from < text.size()) {
        // Each pass takes one line, up to the next newline or to the text's end. For example,
        // "ab\ncd" gives "ab" and a new block, then "cd" with m_lineOpen set.
        const qsizetype newline = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype end = newline < 0 ? text.size() : newline;
        const QStringView line = text.sliced(from, end - from);
        if (m_lineOpen) {
            // The rest of a line already begun keeps that line's look.
            cursor.insertText(line.toString(), cursor.charFormat());
        } else {
            // Only a line's first part is classified and checked for a cure. The classifier keeps
            // state from line to line until showPiece resets it.
            const loglines::Kind kind = m_classifier.classify(line);
            if (!cursor.block().text().isEmpty())
                cursor.insertBlock();
            cursor.setBlockFormat(blockFormat(kind));
            cursor.block().setUserState(lineState(kind));
            cursor.insertText(line.toString(), charFormat(kind));
            if (kind == loglines::Kind::ErrorStart) {
                ++m_errorCount;
                updateErrorCount();
            }
            if (const loglines::Cure cure = loglines::cureOf(line); cure != loglines::Cure::None)
                offerCure(cure);
        }
        // With no newline left, the line stays open and the next text goes on its end.
        if (newline < 0) {
            m_lineOpen = true;
            break;
        }
        // The block for the next line is made when that line comes, so the
        // last line's format never runs on into an empty one.
        cursor.insertBlock(blockFormat(loglines::Kind::Plain), QTextCharFormat());
        m_lineOpen = false;
        from = newline + 1;
    }
}

void CServerOutputWnd::showPiece(QTextCursor &cursor, const ServerLogPiece &piece)
{
    switch (piece.kind) {
    case ServerLogPiece::Text:
        insertText(cursor, piece.text);
        break;
    case ServerLogPiece::LineCut:
        // A line the follower cut short gets its note on its own end, in the same format.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(StringTable::load(IDS_CONSOLE_LINE_CUT).arg(piece.text), cursor.charFormat());
        break;
    case ServerLogPiece::Start:
        // After a start, rotation, truncation or skip, earlier lines no longer lead into the next
        // ones, so the classifier's state is dropped. A deletion alone keeps it.
        m_classifier.reset();
        insertMark(piece.text.isEmpty() ? StringTable::load(IDS_CONSOLE_START)
                                        : StringTable::load(IDS_CONSOLE_START_AT).arg(piece.text));
        break;
    case ServerLogPiece::Rotated:
        m_classifier.reset();
        insertMark(StringTable::load(IDS_CONSOLE_ROTATED));
        break;
    case ServerLogPiece::Truncated:
        m_classifier.reset();
        insertMark(StringTable::load(IDS_CONSOLE_TRUNCATED));
        break;
    case ServerLogPiece::Deleted:
        insertMark(StringTable::load(IDS_CONSOLE_DELETED));
        break;
    case ServerLogPiece::Skipped:
        m_classifier.reset();
        insertMark(StringTable::load(IDS_CONSOLE_SKIPPED).arg(piece.text));
        break;
    case ServerLogPiece::Missing: {
        const QString path = QDir::toNativeSeparators(logFile());
        // Only the placeholder and the state label change, and the lines shown so far stay.
        // QPlainTextEdit shows the placeholder only while the document is empty.
        m_text->setPlaceholderText(StringTable::load(IDS_CONSOLE_EMPTY).arg(path));
        m_state->setText(StringTable::load(IDS_CONSOLE_MISSING).arg(path));
        break;
    }
    case ServerLogPiece::Appeared:
        m_state->setText(StringTable::load(IDS_CONSOLE_FOLLOWING).arg(QDir::toNativeSeparators(logFile())));
        break;
    }
}

void CServerOutputWnd::takePieces(const QList<ServerLogPiece> &pieces)
{
    m_waiting += pieces;
    showWaiting();
}

void CServerOutputWnd::showWaiting()
{
    QElapsedTimer clock;
    // The clock is checked before each step, so a slice can run past kSliceMs by at most one piece
    // or run.
    clock.start();
    QTextCursor cursor(m_text->document());
    // The whole slice goes to the document as one edit.
    cursor.beginEditBlock();
    while (!m_waiting.isEmpty() && !clock.hasExpired(kSliceMs)) {
        const ServerLogPiece &piece = m_waiting.constFirst();
        if (piece.kind != ServerLogPiece::Text) {
            showPiece(cursor, piece);
            m_waiting.removeFirst();
            continue;
        }
        // Text in runs of whole lines, a few thousand characters at a time.
        qsizetype end = m_waitingAt;
        // Whole lines are taken until at least kRunChars are gathered or the text ends. For
        // example, from 0 with 3000-character lines, the first ends at 3001, which is under 4096,
        // so a second is taken and the run ends at 6002. A single longer line is taken whole.
        while (end < piece.text.size() && end - m_waitingAt < kRunChars) {
            const qsizetype newline = piece.text.indexOf(QLatin1Char('\n'), end);
            end = newline < 0 ? piece.text.size() : newline + 1;
        }
        insertText(cursor, QStringView(piece.text).sliced(m_waitingAt, end - m_waitingAt));
        // m_waitingAt keeps the position within the first piece across slices.
        m_waitingAt = end;
        if (m_waitingAt >= piece.text.size()) {
            m_waiting.removeFirst();
            m_waitingAt = 0;
        }
    }
    cursor.endEditBlock();
    if (m_atEnd)
        followEnd();
    if (!m_waiting.isEmpty()) {
        // A zero-delay timer puts the rest off to the next turn, so input and painting come in
        // between.
        QTimer::singleShot(0, this, &CServerOutputWnd::showWaiting);
        return;
    }
    // The follower hears only when the whole queue is shown, which paces its next batch.
    m_follower.taken();
    const bool first = !m_caughtUp;
    m_caughtUp = true;
    // The notes are taken out first. With m_caughtUp now true and the queue empty, addNote inserts
    // each one at once instead of queueing it again.
    const QList<QPair<QString, bool>> notes = std::exchange(m_waitingNotes, {});
    for (const auto &[note, error] : notes)
        addNote(note, error);
    // caughtUp is emitted once, after the first drain; shown is emitted after every drain.
    if (first)
        emit caughtUp();
    emit shown();
}

void CServerOutputWnd::addNote(const QString &text, bool error)
{
    // After the log's lines taken before it.
    if (!m_caughtUp || !m_waiting.isEmpty()) {
        m_waitingNotes.append({text, error});
        return;
    }
    // Put in as a mark, so the note sits on a line of its own.
    insertMark(StringTable::load(IDS_CONSOLE_NOTE).arg(text), error);
    if (m_atEnd)
        followEnd();
}

void CServerOutputWnd::updateErrorCount()
{
    // At zero the label is empty and hidden, while its accessible name still states the count.
    m_errors->setText(m_errorCount > 0 ? StringTable::load(IDS_CONSOLE_ERRORS).arg(m_errorCount) : QString());
    m_errors->setAccessibleName(StringTable::load(IDS_CONSOLE_ERRORS).arg(m_errorCount));
    m_errors->setVisible(m_errorCount > 0);
    m_nextError->setEnabled(m_errorCount > 0);
}

void CServerOutputWnd::nextError()
{
    // From the line after the cursor's, round to the start; the error's first
    // line is selected, so a screen reader reads it and Copy takes it.
    const QTextBlock from = m_text->textCursor().block();
    QTextBlock block = from.next();
    // The loop makes at most one pass over all blocks, wrapping to the first, with the cursor's
    // own block last. For example, with the cursor on block 7 of 10 and the only error start on
    // block 2, it checks 8, 9, 0, 1 and 2. If none is found, nothing changes.
    for (int passed = 0; passed < m_text->document()->blockCount(); ++passed) {
        if (!block.isValid())
            block = m_text->document()->firstBlock();
        if (block.userState() == ErrorStartLine) {
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            m_text->setTextCursor(cursor);
            m_text->ensureCursorVisible();
            // ensureCursorVisible may have scrolled, so following goes on only if the error left
            // the view at its very end.
            m_atEnd = m_text->verticalScrollBar()->value() >= m_text->verticalScrollBar()->maximum();
            m_text->setFocus();
            return;
        }
        block = block.next();
    }
}

void CServerOutputWnd::offerCure(loglines::Cure cure)
{
    // Only the JSTL cure has a bar, and a bar already shown is not checked again.
    if (cure != loglines::Cure::JstlJars || m_cureBar->isVisible())
        return;
    const QStringList jars = loglines::jstlJars();
    // Each JAR's file name is looked for in the library folder. With no folder set, the bar is
    // always shown.
    const bool added = !m_libFolder.isEmpty() && std::all_of(jars.cbegin(), jars.cend(), [this](const QString &jar) {
        return QFileInfo::exists(m_libFolder + QLatin1Char('/') + QFileInfo(jar).fileName());
    });
    if (!added)
        m_cureBar->show();
}

void CServerOutputWnd::addJstl()
{
    QStringList missing;
    // The JARs' own paths must exist before anything is sent. Any missing one stops this with a
    // message listing them, one per line, and the bar stays up.
    for (const QString &jar : loglines::jstlJars()) {
        if (!QFileInfo(jar).isFile())
            missing << jar;
    }
    if (!missing.isEmpty()) {
        fw::Application::messageBox(StringTable::load(IDP_JSTL_NOT_INSTALLED).arg(missing.join(QLatin1Char('\n'))));
        return;
    }
    m_cureBar->hide();
    emit filesWanted(loglines::jstlJars());
}

void CServerOutputWnd::copy()
{
    const QString selected = m_text->textCursor().selection().toPlainText();
    // With no selection, all the text shown is copied, which is at most kMaxLines lines and not
    // the log file.
    QGuiApplication::clipboard()->setText(selected.isEmpty() ? m_text->toPlainText() : selected);
}

void CServerOutputWnd::openFolder()
{
    const QString folder = QFileInfo(logFile()).absolutePath();
    // Opens the log's folder, not the file. A nonzero exit code from the opener is reported with
    // the folder.
    platform::openUrlThen(QUrl::fromLocalFile(folder).toString(), this, [folder](int exitCode) {
        if (exitCode != 0)
            fw::Application::messageBox(StringTable::load(IDP_CONSOLE_FOLDER_FAILED)
                                            .arg(exitCode)
                                            .arg(QDir::toNativeSeparators(folder)));
    });
}
