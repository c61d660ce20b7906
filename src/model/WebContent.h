#pragma once

#include "model/ClassFile.h"
#include "platform/FileCopy.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CWebApp;

// Where the files a user adds go in the web application, so that the server
// finds them whichever way they came, by the layout of weblayout: pages,
// stylesheets, scripts and other web files in the application folder; web.xml
// and tag library descriptors in WEB-INF; classes in the folder of their
// package below WEB-INF/classes, by the name the class file gives itself;
// JARs in WEB-INF/lib. A dropped folder is the application's content as it is
// laid out, merged in by relative paths. What the user adds at once (one
// dialog, one drop) is placed as one set, in one plan.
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

// A Java source of the set, compiled with the others rather than copied.
struct SourceFile
{
    QString path;
    qint64 size = 0;
    // The file that was looked at, as for a placement.
    platform::CopyOptions::ExpectedSource identity;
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
    // The set's Java sources: compiled together, their classes placed by
    // their packages; a source is never placed itself.
    QList<SourceFile> sources;
    QList<Refused> refused;
    // Stopped through SetControl::progress: nothing is to be copied.
    bool cancelled = false;
};

// A dropped folder may hold at most this many files, and this many folders.
inline constexpr qsizetype kMaxDroppedFiles = 50000;
inline constexpr qsizetype kMaxDroppedFolders = 20000;

// Where a set of files goes: the application folder, taken from the record
// once, so that a set can be placed on another thread. Its other folders
// follow from the layout.
struct Destination
{
    QString appDir;

    static Destination of(const CWebApp &app);
};

// How a set is placed.
struct SetControl
{
    // Told, now and then, the files and folders found so far in the
    // dropped folders (from the thread that places the set); returning
    // false stops the placing, and the plan is cancelled.
    std::function<bool(qsizetype found)> progress;
    // When set, only the learner's files it lets through are placed or
    // compiled (the files of a followed folder that changed); the rest of
    // the folder is walked as ever.
    std::function<bool(const QString &source)> only;
    // Bounds of a dropped folder; tests set them low.
    qsizetype maxFiles = kMaxDroppedFiles;
    qsizetype maxFolders = kMaxDroppedFolders;
};

// Places one set: the chosen files and the dropped folders the user added at
// once (a path that is a folder is dropped content), in one plan that never
// puts two files at one place.
//
// A chosen file goes by its name; a class by the name it declares, with the
// nested classes that lie beside it ("Outer$Inner.class" with "Outer.class").
// A dropped folder's files go by their paths in it; a class that is not
// already below WEB-INF/classes goes by its package, and the configuration
// the server reads (web.xml, context.xml, MANIFEST.MF) goes to its folder
// below WEB-INF or META-INF when it lies at the folder's top, where it would
// be served. Links that lead outside a dropped folder, loops, special files
// and names that are not UTF-8 are refused; so is a whole folder when it holds
// the application or lies in it.
//
// Java sources, chosen or anywhere in a dropped folder, are the plan's
// sources. A dropped project with a web content folder of its own (see
// weblayout::kWebRoots) gives that folder as the application's content, its
// source folder's sources, and the other files of its source and resource
// folders below WEB-INF/classes; the rest of it is left out. A dropped
// folder named "src" or "java" without a WEB-INF is a source folder.
//
// Two files of the set for one place: the first given keeps it, the chosen
// files before the folders and the folders in their order, and each later
// one is refused as SameTarget, naming the place. A file given twice is
// placed once.
Plan placeSet(const Destination &destination, const QStringList &paths, const SetControl &control = {});
Plan placeSet(const CWebApp &app, const QStringList &paths, const SetControl &control = {});

} // namespace webcontent
