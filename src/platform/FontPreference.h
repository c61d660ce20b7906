#pragma once

#include <QString>

namespace platform {

// The family that the font configuration prefers for sans-serif text in a
// language (an RFC 3066 tag such as "zh-cn"), when that family covers the
// language; empty when no installed font does. One match against the
// configuration, without the sort over every installed font that a search
// for fallback fonts makes.
QString preferredSansFamily(const QString &language);

} // namespace platform
