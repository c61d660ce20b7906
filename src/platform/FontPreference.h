#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The family that the font configuration prefers for sans-serif text in a
// language (an RFC 3066 tag such as "zh-cn"), when that family covers the
// language; empty when no installed font does. One match against the
// configuration, without the sort over every installed font that a search
// for fallback fonts makes; the answer is kept in the startup cache under
// fontCacheKey(), so a start with nothing changed makes no match at all.
QString preferredSansFamily(const QString &language);

// The key of values that hold while the font configuration, the installed
// fonts and the executable stay as they are: fontconfig's version and
// variables, and the stamps of its configuration files and folders (the
// user's too, made or not), of its font folders and of the executable.
QByteArray fontCacheKey();

} // namespace platform
