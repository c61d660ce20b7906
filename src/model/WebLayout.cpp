/*
 * Answers layout questions from the tables kFolders, kNames and kLists. A folder's path is built
 * by following parent links up to the application folder, and a file name is placed by the first
 * name row that matches it. readAtStart checks folder rows before name rows. A lookup for a folder
 * or list with no row falls back to the table's first row.
 */
#include "model/WebLayout.h"

namespace weblayout {

namespace {

const FolderRow &rowOf(Folder folder)
{
    for (const FolderRow &row : kFolders) {
        if (row.folder == folder)
            return row;
    }
    return kFolders[0];
}

bool matches(const NameRow &row, const QString &fileName)
{
    const QLatin1String pattern(row.pattern);
    if (pattern.startsWith(QLatin1Char('*')))
        return fileName.endsWith(pattern.mid(1), row.letterCase);
    return fileName.compare(pattern, row.letterCase) == 0;
}

// Whether INNER is a folder below OUTER (not OUTER itself).
bool isBelow(Folder inner, Folder outer)
{
    // The walk ends at Application, whose parent is itself. For example, Classes steps to WebInf
    // and then to Application.
    while (inner != Folder::Application) {
        inner = rowOf(inner).parent;
        if (inner == outer)
            return true;
    }
    return false;
}

bool liesBelow(const QString &relativePath, Folder folder)
{
    const QString path = weblayout::relativePath(folder);
    // An empty path means the application folder, which holds every path. The '/' check keeps
    // "WEB-INF-old/x" from counting as below "WEB-INF".
    return path.isEmpty() || (relativePath.startsWith(path) && relativePath.size() > path.size()
                              && relativePath.at(path.size()) == QLatin1Char('/'));
}

} // namespace

QString relativePath(Folder folder)
{
    const FolderRow &row = rowOf(folder);
    if (row.folder == Folder::Application)
        return QString();
    const QString parent = relativePath(row.parent);
    // For Classes, the parent path is "WEB-INF", so the result is "WEB-INF/classes".
    return parent.isEmpty() ? QString::fromLatin1(row.name) : parent + QLatin1Char('/') + QLatin1String(row.name);
}

QString pathIn(const QString &appDir, Folder folder)
{
    const QString below = relativePath(folder);
    return below.isEmpty() ? appDir : appDir + QLatin1Char('/') + below;
}

const NameRow *rowOfName(const QString &fileName)
{
    for (const NameRow &row : kNames) {
        if (matches(row, fileName))
            return &row;
    }
    return nullptr;
}

Folder folderOfName(const QString &fileName)
{
    const NameRow *row = rowOfName(fileName);
    return row ? row->folder : Folder::Application;
}

bool isClassName(const QString &fileName)
{
    return folderOfName(fileName) == Folder::Classes;
}

// kSourcePattern + 1 skips the star and leaves ".java". The size check rules out a bare ".java".
bool isSourceName(const QString &fileName)
{
    // Java's own rule: the compiler takes ".java" and no other spelling.
    return fileName.size() > 5 && fileName.endsWith(QLatin1String(kSourcePattern + 1), Qt::CaseSensitive);
}

bool isConfigurationName(const QString &fileName)
{
    const NameRow *row = rowOfName(fileName);
    return row && row->configuration;
}

QStringList patternsOf(Folder folder)
{
    QStringList patterns;
    for (const NameRow &row : kNames) {
        if (row.folder == folder)
            patterns << QString::fromLatin1(row.pattern);
    }
    return patterns;
}

bool readAtStart(const QString &relativePath)
{
    for (const FolderRow &row : kFolders) {
        if (row.readAtStart && liesBelow(relativePath, row.folder))
            return true;
    }
    const NameRow *name = rowOfName(relativePath.section(QLatin1Char('/'), -1));
    if (!name)
        return false;
    switch (name->atStart) {
    case AtStart::No:
        return false;
    case AtStart::InFolder:
        // For "WEB-INF/lib/a.jar" the folder part "WEB-INF/lib" equals Lib's path.
        // "WEB-INF/lib/x/a.jar" fails the comparison.
        return relativePath.section(QLatin1Char('/'), 0, -2) == weblayout::relativePath(name->folder);
    case AtStart::BelowFolder:
        if (!liesBelow(relativePath, name->folder))
            return false;
        // The folders of their own below it are read by their own rules.
        for (const FolderRow &row : kFolders) {
            // For example, "WEB-INF/lib/a.tld" lies in lib, which is below WebInf, so it is not
            // read at start.
            if (isBelow(row.folder, name->folder) && liesBelow(relativePath, row.folder))
                return false;
        }
        return true;
    }
    return false;
}

const ListRow &rowOf(List list)
{
    for (const ListRow &row : kLists) {
        if (row.list == list)
            return row;
    }
    return kLists[0];
}

QStringList unservedFoldersIn(Folder folder)
{
    QStringList folders;
    if (!rowOf(folder).served)
        return folders;
    for (const FolderRow &row : kFolders) {
        // row.folder != folder leaves out the application row, whose parent is itself. For
        // Application, the result is "WEB-INF" and "META-INF".
        if (row.parent == folder && row.folder != folder && !row.served)
            folders << QString::fromLatin1(row.name);
    }
    return folders;
}

} // namespace weblayout
