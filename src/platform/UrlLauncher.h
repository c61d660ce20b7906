#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// Opens an address with the desktop's handler for its scheme (xdg-open,
// which honours $BROWSER). The handler runs detached with the program's
// environment as it is now, gets the address as one argument and never
// passes through a shell; nothing waits for it. False when it could not
// be started.
bool openUrl(const QString &address);

// Opens an address as openUrl does, and tells DONE, on CONTEXT's thread and
// only while CONTEXT lives, how the handler ended: xdg-open's exit code (0
// when the address was opened), or -1 when it could not be started. The
// handler runs in a session of its own with its standard streams on
// /dev/null; nothing waits for it, and it is never ended by this program,
// not even when the program ends first. xdg-open may end only when the
// browser it started does.
void openUrlThen(const QString &address, QObject *context, std::function<void(int exitCode)> done);

} // namespace platform
