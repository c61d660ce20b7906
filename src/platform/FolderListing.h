#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// The names of the regular files directly in a folder that match a wildcard,
// given together as one pattern "FOLDER/WILDCARD" (e.g. "/srv/app/*.jsp").
// Subfolders (even matching ones) and hidden dot-files are left out, matching
// is case-sensitive, and the names come sorted by name (ignoring letter case
// first). A folder that cannot be read gives an empty list.
// Names that are not valid UTF-8 are left out: no text can name them without
// changing them, so the program could neither choose nor browse them, and the
// server (Java) cannot open them either. Their raw bytes go to `notUtf8`.
QStringList listMatchingFiles(const QString &pattern, QList<QByteArray> *notUtf8 = nullptr);

// One entry found by walkTree.
struct TreeEntry
{
    enum class Kind {
        File,        // a regular file (or a link to one, where links are followed)
        LinkOutside, // a symbolic link that leads out of the walked folder, or nowhere
        LinkLoop,    // a symbolic link to a folder that holds the link itself
        Special,     // a pipe, a socket or a device
        NotUtf8,     // a name that is not UTF-8; relativePath shows its bytes as \xNN
        Unreadable,  // a folder that cannot be opened
        TooDeep,     // a folder nested deeper than any web application needs
        Repeated,    // a link to a folder the walk has entered by another path
    };
    Kind kind = Kind::File;
    // Below the walked folder, parts separated by '/'.
    QString relativePath;
    qint64 size = 0;
    // The system's error number, for Unreadable.
    int error = 0;
    // The file the walk found there (for a link, the file it leads to), so
    // that whoever opens it later can tell whether it is still that file.
    quint64 device = 0;
    quint64 inode = 0;
    // The entry itself is a symbolic link the walk followed.
    bool viaLink = false;
};

struct TreeOptions
{
    enum class Links {
        // A link counts as what it leads to, if that is a regular file;
        // links to folders are not entered, and nothing else is reported.
        AsFiles,
        // Links are followed when they lead inside the walked folder; the
        // others, loops and special files are reported as entries.
        FollowInside,
    };
    Links links = Links::AsFiles;
    // Only files whose name matches this wildcard; empty: every file.
    QString wildcard;
    // Folders directly in the walked folder that are not entered.
    QStringList skipTopFolders;
    // The walk stops once it has found more files than this.
    qsizetype maxFiles = 0;
    // The walk stops once it has entered more folders than this (the walked
    // folder itself not counted); 0: no bound.
    qsizetype maxFolders = 0;
    // Told the number of files and folders found so far, now and then (from
    // the thread the walk runs on); returning false stops the walk.
    std::function<bool(qsizetype found)> progress;
};

struct TreeListing
{
    // Sorted as listMatchingFiles sorts names, by the whole relative path.
    QList<TreeEntry> entries;
    // The walked folder itself cannot be opened; errno's value.
    int rootError = 0;
    // More than TreeOptions::maxFiles files: the walk stopped early.
    bool tooMany = false;
    // More than TreeOptions::maxFolders folders: the walk stopped early.
    bool tooManyFolders = false;
    // Stopped through TreeOptions::progress.
    bool cancelled = false;
};

// Walks the tree below a folder: its files, and those of its subfolders.
// Hidden dot-files and dot-folders are left out, as the lists leave them out.
// The folder is read through descriptors, so a folder renamed meanwhile
// cannot send the walk elsewhere. No folder is entered twice (by device and
// inode): where links lead to a folder that is walked by its own path, or by
// another link, the later ones are reported as Repeated. Links to folders
// are followed after the folders themselves, so a folder is listed by its
// own path wherever it can be.
TreeListing walkTree(const QString &folder, const TreeOptions &options);

// A name that is not UTF-8 as a reader can tell it apart: its valid
// characters as they are, every other byte as \xNN.
QString shownName(const QByteArray &name);

// Whether a file name read from the disk is valid UTF-8, so that it survives
// the round trip through text.
bool isUtf8Name(const QByteArray &name);

} // namespace platform
