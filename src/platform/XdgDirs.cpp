/*
 * Resolves the three per-user base directories from their environment variables, falling back to
 * fixed folders under the home directory.
 */
#include "platform/XdgDirs.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace platform {

namespace {

// The base directory specification says to ignore relative values.
QString fromEnvironment(const char *name, const char *fallbackUnderHome)
{
    const char *value = std::getenv(name);
    // Unset, empty or not starting with '/' takes the fallback: XDG_DATA_HOME=data gives the home
    // path plus "/.local/share".
    if (value && *value == '/')
        return QFile::decodeName(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

} // namespace

QString xdgConfigHome()
{
    return fromEnvironment("XDG_CONFIG_HOME", ".config");
}

QString xdgDataHome()
{
    return fromEnvironment("XDG_DATA_HOME", ".local/share");
}

QString xdgStateHome()
{
    return fromEnvironment("XDG_STATE_HOME", ".local/state");
}

} // namespace platform
