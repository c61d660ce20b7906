#pragma once

#include <QListWidget>
#include <QString>

class QContextMenuEvent;
class QFontMetrics;

namespace fw {

// PATH as it fits in WIDTH pixels: whole when it fits; else its first folder,
// "…" and as many of its last folders as fit before the file's name
// ("com/…/web/HelloServlet.class"); else "…/" and the name; else the name
// itself cut in the middle.
QString elidePath(const QString &path, const QFontMetrics &metrics, int width);

// A list of lines that the user selects from, one or several (extended
// selection: Shift extends, Ctrl with a click or Space adds and takes away,
// Ctrl with a navigation key moves the focus alone). Its keyboard works the
// way a desktop list box's does: the focus coming in selects nothing, the
// first navigation key then lands on the first item (the last for End and
// Page Down), and a navigation key without Ctrl selects the item it reaches,
// even when that is the one already current. A click beside the items keeps
// the selection, and a list with the focus but no item to show it on draws it
// along its top. Lines too long for the list are cut in the middle, between
// folders where they are paths (see elidePath), so the name stays in sight. The context menu, asked for with the
// mouse, the Menu key or Shift+F10, is the owner's: see contextMenuWanted.
class ListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit ListBox(QWidget *parent = nullptr);

signals:
    // The user asked for the context menu, which belongs at globalPos: where
    // the mouse was, or below the current item when asked from the keyboard.
    void contextMenuWanted(const QPoint &globalPos);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
};

} // namespace fw
