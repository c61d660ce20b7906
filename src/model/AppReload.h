#pragma once

#include <QString>

class CWebApp;

// The server loads some files of the application only when the application
// starts: its classes (and whatever else lies below WEB-INF/classes), its
// JARs, web.xml and tomcat-web.xml, and tag library descriptors. After a
// set of such files was added or removed, the program asks the running
// application to reload once, through a marker below WEB-INF that the server
// watches; pages and other web files are served new at the next request and
// need no reload.
namespace appreload {

// The marker's name, below the application's WEB-INF.
inline constexpr char kMarkerName[] = "brewdeck-reload.stamp";

// Whether the file at TARGET, a path in the application folder, is read only
// when the application starts.
bool readAtStart(const CWebApp &app, const QString &target);

// The marker file of the application.
QString markerPath(const CWebApp &app);

// Stamps the marker (making it when missing) with a new time and the next
// count of stamps in its one line, so that a running server reloads the
// application once, at its next check, also for two stamps in one second. Without a
// server nothing else happens. False, with errno set, when the marker could
// not be written: a link, a pipe or a folder in its place, or a WEB-INF that
// cannot be written.
bool requestReload(const CWebApp &app);

} // namespace appreload
