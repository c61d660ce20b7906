/*
 * Builds the bar's panes from string ids, one plain-text label each, and keeps the id and label
 * pairs in m_panes, through which every index and id lookup, text change and accessible name goes.
 * setIndicators works once; on an X11 display with a lock-key indicator it starts a monitor whose
 * changes fill or blank those panes. Each change of key state or of the speech patterns renames
 * the indicator panes for screen readers.
 */
#include "framework/StatusBar.h"

#include "framework/CommandIds.h"
#include "framework/StringTable.h"
#include "platform/LockKeys.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>

namespace fw {

StatusBar::StatusBar(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    // The frames that carry a status bar here have a fixed size.
    setSizeGripEnabled(false);
    // Room after the last pane, where a size grip would otherwise be.
    setContentsMargins(0, 0, 3, 0);
}

StatusBar::~StatusBar() = default;

bool StatusBar::setIndicators(const QList<int> &ids)
{
    // A second call is refused while panes exist, so they are never doubled; a list without
    // ID_SEPARATOR is accepted and leaves no message pane.
    if (ids.isEmpty() || ids.count(ids::ID_SEPARATOR) > 1 || !m_panes.isEmpty())
        return false;
    bool lockKeys = false;
    for (int id : ids) {
        auto *label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (id == ids::ID_SEPARATOR) {
            label->setObjectName(QStringLiteral("messagePane"));
            // The ignored policy and a width of 1 let a long message be cut rather than widen the
            // bar; stretch 1 gives it what the indicators leave.
            label->setMinimumWidth(1);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            addWidget(label, 1);
            m_messagePane = label;
        } else {
            label->setObjectName(QStringLiteral("pane_%1").arg(id));
            label->setAlignment(Qt::AlignCenter);
            // An indicator keeps its width whether it shows its text or not.
            const int textWidth = label->fontMetrics().horizontalAdvance(StringTable::load(id));
            label->setFixedWidth(textWidth + 2 * label->frameWidth() + label->fontMetrics().averageCharWidth());
            addPermanentWidget(label);
            lockKeys = lockKeys || id == ids::ID_INDICATOR_CAPS || id == ids::ID_INDICATOR_NUM
                || id == ids::ID_INDICATOR_SCRL;
        }
        m_panes.append({id, label});
    }
    // The message pane shows the idle message from the start; with no message pane this does
    // nothing.
    setMessage(QString());

    // Only the X server tells the lock keys; other display backends (and the
    // offscreen one of the tests) leave the indicators empty.
    auto *x11 = lockKeys && QGuiApplication::platformName() == QLatin1String("xcb")
        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
        : nullptr;
    if (x11) {
        m_lockKeys = new platform::LockKeyMonitor(x11->connection(), this);
        connect(m_lockKeys, &platform::LockKeyMonitor::changed, this, &StatusBar::showLockKeys);
        // The present state is shown at once rather than at the first change.
        showLockKeys(m_lockKeys->state());
    }
    return true;
}

int StatusBar::paneId(int index) const
{
    // An index out of range gives -1, as commandToIndex does for an unknown id.
    return index >= 0 && index < m_panes.size() ? m_panes.at(index).id : -1;
}

int StatusBar::commandToIndex(int id) const
{
    // The first pane with the id is found, so the index stays the same for a given list.
    for (qsizetype i = 0; i < m_panes.size(); ++i) {
        if (m_panes.at(i).id == id)
            return int(i);
    }
    return -1;
}

QString StatusBar::paneText(int index) const
{
    return index >= 0 && index < m_panes.size() ? m_panes.at(index).label->text() : QString();
}

void StatusBar::setPaneText(int index, const QString &text)
{
    if (index >= 0 && index < m_panes.size())
        m_panes.at(index).label->setText(text);
}

void StatusBar::setMessage(const QString &text)
{
    if (m_messagePane)
        m_messagePane->setText(text.isEmpty() ? StringTable::load(ids::IDS_IDLEMESSAGE) : text);
}

QString StatusBar::message() const
{
    return m_messagePane ? m_messagePane->text() : QString();
}

void StatusBar::showLockKeys(const platform::LockKeyState &state)
{
    const std::pair<int, bool> keys[] = {
        {ids::ID_INDICATOR_CAPS, state.capsLock},
        {ids::ID_INDICATOR_NUM, state.numLock},
        {ids::ID_INDICATOR_SCRL, state.scrollLock},
    };
    for (const auto &[id, on] : keys) {
        const int index = commandToIndex(id);
        if (index >= 0)
            setPaneText(index, on ? StringTable::load(id) : QString());
    }
    nameIndicators();
}

void StatusBar::setIndicatorSpeech(const IndicatorSpeech &speech)
{
    m_speech = speech;
    nameIndicators();
}

void StatusBar::nameIndicators()
{
    for (const Pane &pane : std::as_const(m_panes)) {
        const QString key = m_speech.keyNames.value(pane.id);
        // Panes without a key name, the message pane among them, keep their accessible name.
        if (key.isEmpty())
            continue;
        // Without a monitor the blank pane says nothing about the key.
        const QString &pattern = !m_lockKeys ? m_speech.unknown
            : pane.label->text().isEmpty()   ? m_speech.off
                                             : m_speech.on;
        // For example, with the on pattern "%1 on" and the key name "Caps Lock", the pane is named
        // "Caps Lock on".
        pane.label->setAccessibleName(pattern.arg(key));
    }
}

} // namespace fw
