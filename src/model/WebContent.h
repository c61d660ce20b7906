#pragma once

#include "model/ClassFile.h"
#include "platform/FileCopy.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CWebApp;

// Where files belong in the web application, so that the server finds them
// whichever way they came: pages, stylesheets, scripts and other web files in
// the application folder; web.xml and tag library descriptors in WEB-INF;
// classes in the folder of their package below WEB-INF/classes, by the name
// the class file gives itself; JARs in WEB-INF/lib. A dropped folder is the
// application's content as it is laid out, merged in by relative paths.
namespace webcontent {

// One file to copy: from where, and to which path.
struct Placement
{
    QString source;
    QString targetFolder;
    QString targetName;
    qint64 size = 0;
    // The file that was looked at when it was placed (for a link, the file
    // it led to): the copy takes that file or none.
    platform::CopyOptions::ExpectedSource identity;

    QString target() const { return targetFolder + QLatin1Char('/') + targetName; }
};

// Why a file or folder is not copied.
enum class Refusal {
    BadClass,        // a class file whose name cannot be read; see classProblem and error
    LinkOutside,     // a link in a dropped folder that leads out of it, or nowhere
    LinkLoop,        // a link in a dropped folder back to a folder above it
    Special,         // a pipe, a socket or a device
    NotUtf8,         // a name that is not UTF-8
    Unreadable,      // a folder that cannot be read; see error
    TooDeep,         // folders nested too deep
    TooMany,         // a dropped folder with more files than kMaxDroppedFiles
    HoldsApplication, // a dropped folder that holds the application itself, or lies in it
    OutsideApplication, // the file's place is reached through a link that leads out of the application
    SameTarget,      // another file of the same set goes to the same place; detail names it
    Repeated,        // a link in a dropped folder to a folder that is copied by another path
    TooManyFolders,  // a dropped folder with more folders than kMaxDroppedFolders
};

struct Refused
{
    QString path;
    Refusal refusal = Refusal::BadClass;
    classfile::Problem classProblem = classfile::Problem::None;
    // The path that OutsideApplication and SameTarget speak of.
    QString detail;
    // The system's error number, for Unreadable and an unreadable class.
    int error = 0;
};

struct Plan
{
    QList<Placement> files;
    QList<Refused> refused;
    // Stopped through SetControl::progress: nothing is to be copied.
    bool cancelled = false;
};

// A dropped folder may hold at most this many files, and this many folders.
inline constexpr qsizetype kMaxDroppedFiles = 50000;
inline constexpr qsizetype kMaxDroppedFolders = 20000;

// The application's folders a set of files goes to, taken from the record
// once, so that a set can be placed on another thread.
struct Destination
{
    QString appDir;
    QString classesDir;

    static Destination of(const CWebApp &app);
};

// How a set is placed.
struct SetControl
{
    // Told, now and then, the files and folders found so far in the
    // dropped folders (from the thread that places the set); returning
    // false stops the placing, and the plan is cancelled.
    std::function<bool(qsizetype found)> progress;
    // Bounds of a dropped folder; tests set them low.
    qsizetype maxFiles = kMaxDroppedFiles;
    qsizetype maxFolders = kMaxDroppedFolders;
};

// The folder below the application folder where a file of this name goes by
// itself (not a class file): "WEB-INF/lib", "WEB-INF", "META-INF" (for
// context.xml and MANIFEST.MF, which the server reads there and never
// serves) or "" for the application folder.
QString placeOfName(const QString &fileName);

// Places chosen files, each by the rules above. A class brings the nested
// classes that lie beside it ("Outer$Inner.class" with "Outer.class"); a file
// chosen twice is placed once.
Plan placeFiles(const CWebApp &app, const QStringList &sources);

// Places the files below a dropped folder by their paths in it; a class that
// is not already below WEB-INF/classes goes by its package. Links that lead
// outside the folder, loops, special files and names that are not UTF-8 are
// refused; so is the whole folder when it holds the application or lies in it.
// The files of a dropped folder that the server reads as its configuration
// (web.xml, context.xml, MANIFEST.MF) go to their folder below WEB-INF or
// META-INF when they lie at the folder's top, where they would be served.
Plan placeFolder(const CWebApp &app, const QString &folder);

// Places one set: chosen files and dropped folders together (a path that is
// a folder is dropped content), in one plan that never puts two files at
// one place; the later one is refused and named.
Plan placeSet(const Destination &destination, const QStringList &paths, const SetControl &control = {});
Plan placeSet(const CWebApp &app, const QStringList &paths, const SetControl &control = {});

} // namespace webcontent
