/*
 * Shortens lists for message boxes: items past maxItems become one count line, and long items are
 * cut in the middle; systemError hands the number to systemErrorText.
 */
#include "view/MessageText.h"

#include "framework/StringTable.h"
#include "model/ErrorText.h"
#include "res/resource.h"

#include <utility>

namespace viewtext {

QString boundedList(const QStringList &items, int maxItems, int maxChars)
{
    QStringList lines;
    // A maxItems of zero or less still shows one item.
    const int shown = int(qMin<qsizetype>(items.size(), qMax(maxItems, 1)));
    for (int i = 0; i < shown; ++i) {
        const QString &item = items.at(i);
        if (item.size() <= maxChars) {
            lines << item;
            continue;
        }
        // Both ends stay: the folder at the front, the name at the back.
        const int head = (maxChars - 1) / 2;
        // With maxChars 100, head is 49 and tail 50, so with the ellipsis the line is exactly 100
        // characters.
        const int tail = maxChars - 1 - head;
        lines << item.left(head) + QChar(0x2026) + item.right(tail);
    }
    if (items.size() > shown)
        lines << fw::StringTable::load(IDS_MORE_ITEMS).arg(items.size() - shown);
    return lines.join(QLatin1Char('\n'));
}

QString systemError(int error)
{
    return systemErrorText(error);
}

} // namespace viewtext
