#pragma once

#include <QStyledItemDelegate>

class QFileDialog;

namespace fw {

// Makes a file dialog Qt's own widget dialog, the same on every desktop and
// reachable by tests, with its file times in the program's language.
void useOwnFileDialog(QFileDialog &dialog);

// Shows the time a file was last changed in the default locale, which is the
// program's language. Qt's file model writes it in the system's locale, so
// under LANG=C the date column of a Chinese dialog read "12 Dec".
class FileTimeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text shown for a row of a file system model; empty for other models.
    static QString text(const QModelIndex &index);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace fw
