#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace fw {
struct DocumentType;
}

// The contents of the files that tell the desktop about Brewdeck: the desktop
// entry, the MIME package, the D-Bus activation file, the AppStream metainfo
// and the marked icons and interface description. The program's own
// registration and the install step both write them from here, so their
// quoting and their marks exist once. Needs Qt Core only.
namespace shellreg {

// The names that the document type gives the file type.
struct FileTypeNames
{
    QString mimeType;     // from the file type id, e.g. application/x-brewdeck-document
    QString typeName;     // the readable name of the file type
    QString glob;         // "*" and the document extension
    QString documentIcon; // the icon name of the MIME type
    QString busName;      // the bus name of the automation class, the file type id
};
FileTypeNames fileTypeNames(const fw::DocumentType &type);

// The icon name of the application.
QString appIconName();

// The line that marks a file as written by our registration; only files that
// carry it are ever replaced or removed.
QString registrationMarker();

// The line that marks a file as installed. The program takes none of them
// for its own, so its registration never replaces an installed file.
QString installMarker();

// True when the content carries the registration marker.
bool carriesMarker(const QByteArray &content);

// An XML file (an icon, an interface description) with the marker as a
// comment after its XML declaration, or first when it has none.
QByteArray withMarker(const QByteArray &xml, const QString &marker = registrationMarker());

// True for a registered copy of the XML file: marked, or the bare file that
// an earlier version wrote.
bool isMarkedCopyOf(const QByteArray &content, const QByteArray &xml);

// The template with each @NAME@ replaced by its value.
QByteArray fillTemplate(QByteArray text, const QList<QPair<QString, QString>> &values);

// The shared-mime-info package of the file type; it binds the glob only when
// asked to, so that another program's claim on the extension can win.
QByteArray mimePackage(const FileTypeNames &names, bool bindGlob, const QString &marker);

// The desktop entry that opens documents with the executable.
QByteArray desktopEntry(const FileTypeNames &names, const QString &executable, const QString &marker);

// The D-Bus activation file that starts the executable for the bus name;
// empty when the executable's path holds a line break, which the line-based
// file cannot carry.
QByteArray activationFile(const QString &busName, const QString &executable, const QString &marker);

// The AppStream metainfo of an installed copy.
QByteArray metainfo(const FileTypeNames &names);

// Where each file lies below a data folder: $XDG_DATA_HOME for the program's
// own registration, the prefix's share folder for an install.
QString mimePackageFile();
QString desktopEntryFile();
// The desktop entry's name before it took the application's id; a registration
// removes a marked one of its own there.
QString legacyDesktopEntryFile();
QString appIconFile();
QString documentIconFile(const FileTypeNames &names);
QString activationFileOf(const QString &busName);
QString interfaceFileOf(const QString &interfaceName);
QString metainfoFile();

} // namespace shellreg
