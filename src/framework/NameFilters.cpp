#include "framework/NameFilters.h"

#include <QComboBox>
#include <QFileDialog>
#include <QRegularExpression>

namespace fw {

namespace {

// The characters Qt's file dialog accepts inside a filter's parentheses, and
// its rule for finding them (QPlatformFileDialogHelper::filterRegExp).
constexpr char kQtPatternChars[] = "a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|";

const QRegularExpression &qtFilterRule()
{
    static const QRegularExpression rule(QStringLiteral("^(.*)\\(([%1]*)\\)$").arg(QLatin1String(kQtPatternChars)));
    return rule;
}

} // namespace

QStringList qtPatternsOf(const QString &qtFilter)
{
    const QRegularExpressionMatch match = qtFilterRule().match(qtFilter);
    if (!match.hasMatch())
        return {};
    return match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

NameFilter nameFilter(const QString &label, const QStringList &patterns)
{
    NameFilter filter{label, {}, {}};
    for (const QString &pattern : patterns) {
        // Qt matches "*.*" literally, which would hide every name without a
        // dot (README, a document saved as "notes").
        const QString usable = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
        if (!filter.patterns.contains(usable))
            filter.patterns << usable;
    }
    filter.qtFilter = qtPatternsOf(label) == filter.patterns
        ? label
        : label + QStringLiteral(" (") + filter.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    return filter;
}

void setNameFilters(QFileDialog &dialog, const QList<NameFilter> &filters)
{
    QStringList qtFilters;
    for (const NameFilter &filter : filters)
        qtFilters << filter.qtFilter;
    dialog.setNameFilters(qtFilters);
    // Qt's dialog shows each filter as given; where Qt needs patterns that
    // the label does not show, its type list gets the label back. The
    // dialog picks filters by position, so the text is only what is shown.
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    if (!types || types->count() != filters.size())
        return;
    for (qsizetype i = 0; i < filters.size(); ++i)
        types->setItemText(int(i), filters.at(i).label);
}

} // namespace fw
