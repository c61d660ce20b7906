#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QFileDialog;

namespace fw {

// One entry of a file dialog's type list.
struct NameFilter
{
    // What the type list shows, e.g. "所有文件(*.*)".
    QString label;
    // The wildcards that the entry lets through, in Qt's syntax.
    QStringList patterns;
    // What QFileDialog is given: the label itself when Qt reads exactly these
    // patterns from it, else the label followed by "(patterns)".
    QString qtFilter;
};

// The entry that shows label and lets patterns through. "*.*" lets every
// name through, with or without a dot, as the label promises. The label is
// one line of the program's own text; each pattern is a wildcard of Qt's
// filter syntax (no space, no parenthesis).
NameFilter nameFilter(const QString &label, const QStringList &patterns);

// The patterns Qt's file dialog reads from one of its name filters, by its
// own rule; empty when the filter has no "(patterns)" at its end.
QStringList qtPatternsOf(const QString &qtFilter);

// Gives Qt's own (not the desktop's) file dialog the entries, each shown by
// its label. The first entry is selected; selectNameFilter() and
// selectedNameFilter() then speak of an entry by its label.
void setNameFilters(QFileDialog &dialog, const QList<NameFilter> &filters);

} // namespace fw
