/*
 * Switches a QFileDialog to Qt's widget dialog and replaces the date column's delegate. The new
 * delegate formats file times with the default QLocale instead of the model's own text.
 */
#include "framework/FileDialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QTreeView>

namespace fw {

namespace {

// The column of QFileSystemModel that holds the time of the last change.
constexpr int kTimeColumn = 3;

} // namespace

void useOwnFileDialog(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The delegate is parented to the view and goes with it; without a child named treeView
    // nothing is replaced.
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
        details->setItemDelegateForColumn(kTimeColumn, new FileTimeDelegate(details));
}

QString FileTimeDelegate::text(const QModelIndex &index)
{
    const auto *model = qobject_cast<const QFileSystemModel *>(index.model());
    // For another model or an invalid index the text is empty, and initStyleOption then keeps the
    // base text.
    if (!model || !index.isValid())
        return {};
    return QLocale().toString(model->lastModified(index), QLocale::ShortFormat);
}

void FileTimeDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString shown = text(index);
    if (!shown.isEmpty())
        option->text = shown;
}

} // namespace fw
