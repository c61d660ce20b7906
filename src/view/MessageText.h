#pragma once

#include <QString>
#include <QStringList>

// Texts for messages that must stay readable: lists of any length, and the
// system's errors in the program's language.
namespace viewtext {

// At most maxItems lines, each cut in the middle to at most maxChars
// characters, and a last line that says how many more there are.
QString boundedList(const QStringList &items, int maxItems = 10, int maxChars = 100);

// The system's error number in the program's words; never the system's own
// (English) text.
QString systemError(int error);

} // namespace viewtext
