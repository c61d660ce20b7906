#include "framework/ListBox.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

namespace fw {

namespace {

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Items never ask for more width than the list shows: Qt lays a line out as
// wide as the widest one, which it then clips at the list's edge instead of
// cutting it where the list's elide mode says.
class LineDelegate : public QStyledItemDelegate
{
public:
    explicit LineDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(qMin(size.width(), m_view->viewport()->width()));
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The style leaves a margin each side of the text, as it does when
        // it elides by itself.
        const QStyle *style = option->widget ? option->widget->style() : m_view->style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
        option->text = elidePath(option->text, option->fontMetrics, option->rect.width() - 2 * margin);
    }

private:
    QAbstractItemView *m_view;
};

} // namespace

QString elidePath(const QString &path, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    const QString ellipsis(QChar(0x2026));
    const QString &name = parts.constLast();
    if (parts.size() > 2) {
        // The first folder, then the last ones, as many as fit.
        QString best;
        QString tail = name;
        for (qsizetype i = parts.size() - 2; i >= 1; --i) {
            const QString candidate = parts.constFirst() + QLatin1Char('/') + ellipsis + QLatin1Char('/') + tail;
            if (metrics.horizontalAdvance(candidate) > width)
                break;
            best = candidate;
            tail = parts.at(i) + QLatin1Char('/') + tail;
        }
        if (!best.isEmpty())
            return best;
    }
    if (parts.size() > 1) {
        const QString shortest = ellipsis + QLatin1Char('/') + name;
        if (metrics.horizontalAdvance(shortest) <= width)
            return shortest;
    }
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

ListBox::ListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTextElideMode(Qt::ElideMiddle);
    setItemDelegate(new LineDelegate(this));
}

void ListBox::focusInEvent(QFocusEvent *event)
{
    // Qt makes the first item current when the keyboard brings the focus
    // into a list without one, and draws the focus on it unselected: the
    // user would see an item marked that nobody chose, and the first Down
    // would skip it. The list keeps the focus as a whole until a key picks
    // an item; an item the user left current keeps showing it.
    const bool hadCurrent = currentIndex().isValid();
    QListWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid() && selectedItems().isEmpty())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The desktops' second key for the context menu; the platform sends
        // the Menu key's on its own.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), event->modifiers());
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    if (!isNavigationKey(event->key()) || count() == 0) {
        QListWidget::keyPressEvent(event);
        return;
    }
    const bool focusOnly = event->modifiers() & Qt::ControlModifier;
    if (!currentItem()) {
        // Nothing marked yet: the keys towards the end land on the last
        // item, every other one on the first.
        const bool towardsEnd = event->key() == Qt::Key_End || event->key() == Qt::Key_PageDown;
        const QModelIndex target = model()->index(towardsEnd ? count() - 1 : 0, 0);
        selectionModel()->setCurrentIndex(target, focusOnly ? QItemSelectionModel::NoUpdate
                                                            : QItemSelectionModel::ClearAndSelect);
        scrollTo(target);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
    // Qt selects nothing when the key cannot move (Home on the first item,
    // End on the last).
    if (focusOnly || (event->modifiers() & Qt::ShiftModifier))
        return;
    if (QListWidgetItem *current = currentItem(); current && !(current->isSelected() && selectedItems().size() == 1))
        selectionModel()->setCurrentIndex(currentIndex(), QItemSelectionModel::ClearAndSelect);
}

void ListBox::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    // Qt draws the focus only around an item; a list with none to draw it
    // on still shows that the keyboard is here, one line high at the top.
    if (!hasFocus() || currentItem())
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Base);
    option.rect = QRect(0, 0, viewport()->width(), fontMetrics().height() + 2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void ListBox::contextMenuEvent(QContextMenuEvent *event)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&ListBox::contextMenuWanted))) {
        QListWidget::contextMenuEvent(event);
        return;
    }
    QPoint at = event->globalPos();
    if (event->reason() != QContextMenuEvent::Mouse) {
        // From the keyboard the menu opens below the current item where it
        // shows, else below the focus drawn along the top, never where the
        // pointer is.
        const QRect item = currentItem() ? visualItemRect(currentItem()).intersected(viewport()->rect()) : QRect();
        at = viewport()->mapToGlobal(item.isValid() ? item.bottomLeft() : QPoint(0, fontMetrics().height() + 2));
    }
    event->accept();
    emit contextMenuWanted(at);
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // A click beside the items keeps the selection.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    return QListWidget::selectionCommand(index, event);
}

} // namespace fw
