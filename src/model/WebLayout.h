#pragma once

#include <QString>
#include <QStringList>

// How a web application is laid out for the server: its folders, which
// files it looks for where, what it reads only when the application starts,
// and what it never serves. The one table of it: the record's folders, the
// placing of added files, the file lists and the reload all read it here.
namespace weblayout {

// The folders the server reads, below the application folder.
enum class Folder { Application, WebInf, MetaInf, Classes, Lib };

struct FolderRow
{
    Folder folder;
    Folder parent;
    const char *name;
    // Whether the server hands out what lies below it as web content.
    bool served;
    // Whether everything below it is read once, when the application starts:
    // through the application's class loader, which keeps what it has read,
    // classes and the resources beside them (message bundles, properties).
    bool readAtStart;
};

inline constexpr FolderRow kFolders[] = {
    {Folder::Application, Folder::Application, "", true, false},
    {Folder::WebInf, Folder::Application, "WEB-INF", false, false},
    {Folder::MetaInf, Folder::Application, "META-INF", false, false},
    {Folder::Classes, Folder::WebInf, "classes", false, true},
    {Folder::Lib, Folder::WebInf, "lib", false, false},
};

// Whether the server reads a file of a name only when the application
// starts: No (it reads it when asked for it, or not at all), InFolder (when
// it lies in the row's folder itself) or BelowFolder (anywhere below that
// folder, but for the folders with rows of their own below it).
enum class AtStart { No, InFolder, BelowFolder };

// Where a file goes by its name. A pattern "*.x" is a name's ending, any
// other the whole name; the first row that matches decides.
struct NameRow
{
    const char *pattern;
    Qt::CaseSensitivity letterCase;
    Folder folder;
    // Configuration the server reads in its folder, and would serve at the
    // top of the application: at the top of a dropped folder too it goes to
    // its folder.
    bool configuration;
    AtStart atStart;
};

inline constexpr NameRow kNames[] = {
    // By the class name written inside, in the folder of its package; read
    // at start as everything below classes is.
    {"*.class", Qt::CaseSensitive, Folder::Classes, false, AtStart::No},
    {"*.jar", Qt::CaseInsensitive, Folder::Lib, false, AtStart::InFolder},
    {"web.xml", Qt::CaseSensitive, Folder::WebInf, true, AtStart::InFolder},
    {"tomcat-web.xml", Qt::CaseSensitive, Folder::WebInf, true, AtStart::InFolder},
    // Tag library descriptors anywhere below WEB-INF, but not in classes or lib.
    {"*.tld", Qt::CaseInsensitive, Folder::WebInf, false, AtStart::BelowFolder},
    {"context.xml", Qt::CaseInsensitive, Folder::MetaInf, true, AtStart::No},
    {"MANIFEST.MF", Qt::CaseInsensitive, Folder::MetaInf, true, AtStart::No},
};

// Java sources are compiled, each set's together, into the folder of their
// package below classes; a source itself goes nowhere, so the server never
// serves it as text.
inline constexpr char kSourcePattern[] = "*.java";

// A dropped project that keeps its web content in a folder of its own (the
// layouts of Eclipse, MyEclipse, NetBeans and Maven): the first of these
// folders that it holds is its web content, and the first of kSourceRoots
// its sources, with the resources beside them (message bundles,
// properties), which go below classes. What else it holds (build output,
// the IDE's own files) is not the application's.
inline constexpr const char *kWebRoots[] = {"WebContent", "WebRoot", "web", "src/main/webapp"};
inline constexpr const char *kSourceRoots[] = {"src/main/java", "src"};
// Resources that a Maven project keeps apart from its sources.
inline constexpr char kResourceRoot[] = "src/main/resources";

// The three lists of the form: the files of a kind in a folder, or in its
// whole tree by their paths, where the folders the server never serves are
// left out.
enum class List { Pages, Classes, Jars };

struct ListRow
{
    List list;
    Folder folder;
    const char *pattern;
    bool wholeTree;
};

inline constexpr ListRow kLists[] = {
    {List::Pages, Folder::Application, "*.jsp", true},
    {List::Classes, Folder::Classes, "*.class", true},
    // The server loads the JARs of lib itself only.
    {List::Jars, Folder::Lib, "*.jar", false},
};

// A folder's path below the application folder: "" for the application
// itself, "WEB-INF/classes" for the classes.
QString relativePath(Folder folder);
// Its path in the application folder APP_DIR.
QString pathIn(const QString &appDir, Folder folder);

// The row for a file name; null for web content, which goes to the
// application folder.
const NameRow *rowOfName(const QString &fileName);
// The folder where a file of this name goes by its name alone.
Folder folderOfName(const QString &fileName);
// Whether the name is that of a class file, placed by the name inside it.
bool isClassName(const QString &fileName);
// Whether the name is that of a Java source, compiled rather than placed.
bool isSourceName(const QString &fileName);
// Whether the name is one of the server's configuration files.
bool isConfigurationName(const QString &fileName);
// The patterns of the names that go to FOLDER by their names.
QStringList patternsOf(Folder folder);

// Whether the file at RELATIVE_PATH, below the application folder and
// without "." or "..", is read only when the application starts.
bool readAtStart(const QString &relativePath);

// The row of a list.
const ListRow &rowOf(List list);
// The names of the folders right in FOLDER that the server never serves,
// where FOLDER itself is served: a list of the whole tree leaves them out.
QStringList unservedFoldersIn(Folder folder);

} // namespace weblayout
