#pragma once

#include "app/DesktopFiles.h"

#include <QString>
#include <QStringList>

namespace fw {
class SingleDocTemplate;
}

// The document file type on the desktop: a shared-mime-info package for the
// template's extension, a desktop entry that opens such files with the
// executable, and the application and document icons in the hicolor theme,
// all under $XDG_DATA_HOME. Files are written only when their content
// changes, and the databases are rebuilt (in the background) only after a
// change, so a start that finds everything in place writes nothing and starts
// nothing. A file at one of these paths that does not carry our marker
// belongs to someone else and is never replaced or removed.
namespace shellreg {

// Paths of what registration writes.
QString mimePackagePath();
QString desktopEntryPath();
QString appIconPath();
QString documentIconPath(const FileTypeNames &names);

// Registers the file type. The extension is bound only while no other MIME
// type claims it. Failures are skipped; gives the paths left alone because
// another program's file is there. A check that finds everything in place is
// recorded in the startup cache; later calls skip the check while the record
// holds: same executable (path, version, file), same data folders, and our
// files and the MIME and desktop databases unchanged since.
QStringList registerShellFileTypes(const fw::SingleDocTemplate &docTemplate, const QString &executable);

// Removes what registration wrote, and nothing of another program.
void unregisterShellFileTypes(const fw::SingleDocTemplate &docTemplate);

} // namespace shellreg
