#include "view/ServerOutputWnd.h"

#include "framework/Application.h"
#include "framework/StringTable.h"
#include "platform/UrlLauncher.h"
#include "res/resource.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

using fw::StringTable;

CServerOutputWnd::CServerOutputWnd(const QString &logFile, QWidget *parent)
    : QWidget(parent, Qt::Window), m_follower(logFile)
{
    setObjectName(QStringLiteral("ServerOutputWnd"));
    setWindowTitle(StringTable::load(IDS_CONSOLE_TITLE));
    setAccessibleName(StringTable::load(IDS_CONSOLE_TITLE));
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("serverOutputText"));
    m_text->setAccessibleName(StringTable::load(IDS_CONSOLE_ACC_TEXT));
    m_text->setReadOnly(true);
    m_text->setUndoRedoEnabled(false);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setMaximumBlockCount(kMaxLines);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("serverOutputState"));
    m_state->setAccessibleName(StringTable::load(IDS_CONSOLE_ACC_STATE));
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_state->setText(StringTable::load(IDS_CONSOLE_FOLLOWING).arg(QDir::toNativeSeparators(logFile)));
    m_state->setMinimumWidth(0);
    m_state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_copy = new QPushButton(StringTable::load(IDS_CONSOLE_COPY), this);
    m_copy->setObjectName(QStringLiteral("serverOutputCopy"));
    m_copy->setAccessibleName(QString(StringTable::load(IDS_CONSOLE_COPY)).remove(QStringLiteral("(&C)")));
    m_openFolder = new QPushButton(StringTable::load(IDS_CONSOLE_OPEN_FOLDER), this);
    m_openFolder->setObjectName(QStringLiteral("serverOutputOpenFolder"));
    m_openFolder->setAccessibleName(QString(StringTable::load(IDS_CONSOLE_OPEN_FOLDER)).remove(QStringLiteral("(&L)")));
    connect(m_copy, &QPushButton::clicked, this, &CServerOutputWnd::copy);
    connect(m_openFolder, &QPushButton::clicked, this, &CServerOutputWnd::openFolder);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_state, 1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_openFolder);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(780, 480);

    connect(&m_follower, &ServerLogFollower::pieces, this, &CServerOutputWnd::showPieces);
    m_follower.start();
}

CServerOutputWnd::~CServerOutputWnd() = default;

void CServerOutputWnd::present()
{
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void CServerOutputWnd::showWithoutFocus()
{
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void CServerOutputWnd::insertMark(const QString &text)
{
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock();
    QTextCharFormat mark;
    mark.setFontWeight(QFont::Bold);
    cursor.insertText(text, mark);
    cursor.insertBlock();
    cursor.setCharFormat(QTextCharFormat());
}

void CServerOutputWnd::showPieces(const QList<ServerLogPiece> &pieces)
{
    QScrollBar *bar = m_text->verticalScrollBar();
    // Follows the output only while the user is at its end.
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor cursor(m_text->document());
    cursor.beginEditBlock();
    for (const ServerLogPiece &piece : pieces) {
        switch (piece.kind) {
        case ServerLogPiece::Text:
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(piece.text, QTextCharFormat());
            break;
        case ServerLogPiece::LineCut:
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(StringTable::load(IDS_CONSOLE_LINE_CUT).arg(piece.text), QTextCharFormat());
            break;
        case ServerLogPiece::Start:
            insertMark(piece.text.isEmpty() ? StringTable::load(IDS_CONSOLE_START)
                                            : StringTable::load(IDS_CONSOLE_START_AT).arg(piece.text));
            break;
        case ServerLogPiece::Rotated:
            insertMark(StringTable::load(IDS_CONSOLE_ROTATED));
            break;
        case ServerLogPiece::Truncated:
            insertMark(StringTable::load(IDS_CONSOLE_TRUNCATED));
            break;
        case ServerLogPiece::Deleted:
            insertMark(StringTable::load(IDS_CONSOLE_DELETED));
            break;
        case ServerLogPiece::Skipped:
            insertMark(StringTable::load(IDS_CONSOLE_SKIPPED).arg(piece.text));
            break;
        case ServerLogPiece::Missing: {
            const QString path = QDir::toNativeSeparators(logFile());
            m_text->setPlaceholderText(StringTable::load(IDS_CONSOLE_EMPTY).arg(path));
            m_state->setText(StringTable::load(IDS_CONSOLE_MISSING).arg(path));
            break;
        }
        case ServerLogPiece::Appeared:
            m_state->setText(StringTable::load(IDS_CONSOLE_FOLLOWING).arg(QDir::toNativeSeparators(logFile())));
            break;
        }
    }
    cursor.endEditBlock();
    if (atEnd)
        bar->setValue(bar->maximum());
    if (!m_caughtUp) {
        m_caughtUp = true;
        const QStringList notes = std::exchange(m_waitingNotes, {});
        for (const QString &note : notes)
            addNote(note);
        emit caughtUp();
    }
}

void CServerOutputWnd::addNote(const QString &text)
{
    if (!m_caughtUp) {
        m_waitingNotes << text;
        return;
    }
    QScrollBar *bar = m_text->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    insertMark(StringTable::load(IDS_CONSOLE_NOTE).arg(text));
    if (atEnd)
        bar->setValue(bar->maximum());
}

void CServerOutputWnd::copy()
{
    const QString selected = m_text->textCursor().selection().toPlainText();
    QGuiApplication::clipboard()->setText(selected.isEmpty() ? m_text->toPlainText() : selected);
}

void CServerOutputWnd::openFolder()
{
    const QString folder = QFileInfo(logFile()).absolutePath();
    platform::openUrlThen(QUrl::fromLocalFile(folder).toString(), this, [folder](int exitCode) {
        if (exitCode != 0)
            fw::Application::messageBox(StringTable::load(IDP_CONSOLE_FOLDER_FAILED)
                                            .arg(exitCode)
                                            .arg(QDir::toNativeSeparators(folder)));
    });
}
