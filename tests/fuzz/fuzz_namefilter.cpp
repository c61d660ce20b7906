// File-dialog entries against what Qt's file dialog reads back. The input is
// a label, "|", and patterns separated by ";". For any one-line label and
// any patterns of Qt's filter syntax: Qt reads from the entry exactly the
// patterns it lets through, never none; the label the type list shows stays
// the start of what Qt is given; "*.*" lets names without a dot through; and
// making an entry of its own label and patterns again gives the same entry.
#include "framework/NameFilters.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "name filter invariant broken: %s\n", what);
        std::abort();
    }
}

bool matchesWildcard(const QString &pattern, const QString &name)
{
    const QRegularExpression rule = QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive);
    return rule.isValid() && rule.match(name).hasMatch();
}

// The characters Qt's filter syntax carries in a pattern.
bool isPatternChar(QChar c)
{
    static const QString others = QStringLiteral("_.,*?+#-[]@{}/!<>$%&=^~:|");
    return c.unicode() < 0x7f && (c.isLetterOrNumber() || others.contains(c));
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype bar = input.indexOf(QLatin1Char('|'));
    QString label = input.left(bar < 0 ? input.size() : bar);
    label.removeIf(isControl);
    QStringList patterns;
    if (bar >= 0) {
        const QStringList tokens = input.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &token : tokens) {
            if (std::all_of(token.cbegin(), token.cend(), isPatternChar))
                patterns << token;
        }
    }
    if (patterns.isEmpty())
        return 0;

    const fw::NameFilter filter = fw::nameFilter(label, patterns);
    check(filter.label == label, "the label is not what the type list shows");
    check(!filter.patterns.isEmpty(), "an entry lets nothing through");
    check(fw::qtPatternsOf(filter.qtFilter) == filter.patterns, "Qt reads other patterns than meant");
    check(filter.qtFilter == filter.label || filter.qtFilter.startsWith(filter.label + QStringLiteral(" (")),
          "what Qt is given does not start with the label");
    for (const QString &pattern : patterns) {
        const QString meant = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
        check(filter.patterns.contains(meant), "a pattern was lost");
    }
    if (patterns.contains(QStringLiteral("*.*"))) {
        check(std::any_of(filter.patterns.cbegin(), filter.patterns.cend(),
                          [](const QString &pattern) { return matchesWildcard(pattern, QStringLiteral("README")); }),
              "\"*.*\" misses a dotless name");
    }

    const fw::NameFilter again = fw::nameFilter(filter.label, filter.patterns);
    check(again.patterns == filter.patterns && again.qtFilter == filter.qtFilter, "making the entry again changes it");
    return 0;
}
