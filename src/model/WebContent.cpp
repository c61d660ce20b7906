#include "model/WebContent.h"

#include "model/WebApp.h"
#include "model/WebLayout.h"
#include "platform/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

namespace webcontent {

namespace {

using weblayout::Folder;

// Where a dropped folder's classes already lie where the server reads them.
const QString kClassesBelow = weblayout::relativePath(Folder::Classes) + QLatin1Char('/');

// The wildcard of class files' names, "*.class".
QString classPattern()
{
    return weblayout::patternsOf(Folder::Classes).constFirst();
}

// The wildcard that matches the name itself and nothing else.
QString literalWildcard(const QString &name)
{
    QString escaped;
    for (const QChar c : name) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// Why the walk of a dropped folder passed an entry by.
Refusal refusalOf(platform::TreeEntry::Kind kind)
{
    switch (kind) {
    case platform::TreeEntry::Kind::LinkOutside:
        return Refusal::LinkOutside;
    case platform::TreeEntry::Kind::LinkLoop:
        return Refusal::LinkLoop;
    case platform::TreeEntry::Kind::Special:
        return Refusal::Special;
    case platform::TreeEntry::Kind::NotUtf8:
        return Refusal::NotUtf8;
    case platform::TreeEntry::Kind::TooDeep:
        return Refusal::TooDeep;
    case platform::TreeEntry::Kind::Repeated:
        return Refusal::Repeated;
    case platform::TreeEntry::Kind::Unreadable:
    case platform::TreeEntry::Kind::File:
        break;
    }
    return Refusal::Unreadable;
}

// The file a path names now, for the copy to check against: the one a
// link leads to, and whether it is a link.
using Identity = platform::CopyOptions::ExpectedSource;

Identity identityOf(const QString &path)
{
    Identity identity;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return identity;
    identity.followLink = S_ISLNK(st.st_mode);
    if (identity.followLink && ::stat(name.constData(), &st) != 0)
        return identity;
    identity.check = true;
    identity.device = quint64(st.st_dev);
    identity.inode = quint64(st.st_ino);
    return identity;
}

Identity identityOf(const platform::TreeEntry &entry)
{
    return {true, entry.viaLink, entry.device, entry.inode};
}

class Planner
{
public:
    explicit Planner(const Destination &destination)
        : m_appDir(destination.appDir), m_classesDir(weblayout::pathIn(destination.appDir, Folder::Classes)),
          m_appReal(QFileInfo(destination.appDir).canonicalFilePath())
    {
    }

    Plan plan;

    void refuse(const QString &path, Refusal refusal, const QString &detail = QString(), int error = 0)
    {
        plan.refused.append({path, refusal, classfile::Problem::None, detail, error});
    }

    // A class goes by the name it declares.
    void placeClass(const QString &source, qint64 size, const Identity &identity)
    {
        if (m_only && !m_only(source))
            return;
        const classfile::Result name = classfile::read(source);
        if (!name.ok()) {
            plan.refused.append({source, Refusal::BadClass, name.problem, QString(), name.error});
            return;
        }
        place(source, m_classesDir + QLatin1Char('/') + name.relativePath(), size, identity);
    }

    void place(const QString &source, const QString &target, qint64 size, const Identity &identity)
    {
        if (m_only && !m_only(source))
            return;
        // A file chosen twice goes once; two files for one place, never.
        if (const auto taken = m_targets.constFind(target); taken != m_targets.cend()) {
            if (*taken != source)
                refuse(source, Refusal::SameTarget, target);
            return;
        }
        const QFileInfo where(target);
        if (!reachesInside(where.path())) {
            refuse(source, Refusal::OutsideApplication, where.path());
            return;
        }
        m_targets.insert(target, source);
        plan.files.append({source, where.path(), where.fileName(), size, identity});
    }

    // A file by its name alone, in the folder of the layout for it.
    void placeByName(const QString &source, const QString &fileName, qint64 size, const Identity &identity)
    {
        place(source, weblayout::pathIn(m_appDir, weblayout::folderOfName(fileName)) + QLatin1Char('/') + fileName, size,
              identity);
    }

    // Chosen files, each by its name or its class.
    void placeChosen(const QStringList &sources)
    {
        for (const QString &source : sources) {
            const QFileInfo file(source);
            if (weblayout::isSourceName(file.fileName())) {
                addSource(source, file.size(), identityOf(source));
                continue;
            }
            if (!weblayout::isClassName(file.fileName())) {
                placeByName(source, file.fileName(), file.size(), identityOf(source));
                continue;
            }
            placeClass(source, file.size(), identityOf(source));
            // Its nested classes, which the compiler wrote beside it.
            const QString base = file.completeBaseName();
            const QStringList nested = platform::listMatchingFiles(file.path() + QLatin1Char('/') + literalWildcard(base)
                                                                   + QLatin1Char('$') + classPattern());
            for (const QString &name : nested) {
                const QString path = file.path() + QLatin1Char('/') + name;
                if (!sources.contains(path))
                    placeClass(path, QFileInfo(path).size(), identityOf(path));
            }
        }
    }

    // The tree of a dropped folder; false when the walk was stopped.
    bool placeFolder(const QString &folder, const SetControl &control)
    {
        const QString folderReal = QFileInfo(folder).canonicalFilePath();
        if (!folderReal.isEmpty() && !m_appReal.isEmpty()
            && (folderReal == m_appReal || m_appReal.startsWith(folderReal + QLatin1Char('/'))
                || folderReal == QLatin1String("/") || folderReal.startsWith(m_appReal + QLatin1Char('/')))) {
            refuse(folder, Refusal::HoldsApplication);
            return true;
        }

        platform::TreeOptions options;
        options.links = platform::TreeOptions::Links::FollowInside;
        options.maxFiles = control.maxFiles;
        options.maxFolders = control.maxFolders;
        // Counted on from the folders before, so the progress grows.
        const qsizetype before = m_found;
        if (control.progress) {
            options.progress = [this, before, &control](qsizetype found) {
                m_found = before + found;
                return control.progress(m_found);
            };
        }
        const platform::TreeListing tree = platform::walkTree(folder, options);
        m_found = before + tree.entries.size();
        if (tree.cancelled)
            return false;
        if (tree.rootError != 0) {
            refuse(folder, Refusal::Unreadable, QString(), tree.rootError);
            return true;
        }
        if (tree.tooMany || tree.tooManyFolders) {
            refuse(folder, tree.tooMany ? Refusal::TooMany : Refusal::TooManyFolders);
            return true;
        }
        const QString root = QDir::cleanPath(folder);
        const Roots roots = rootsOf(root);
        for (const platform::TreeEntry &entry : tree.entries) {
            const QString source = root + QLatin1Char('/') + entry.relativePath;
            const QString &path = entry.relativePath;
            if (entry.kind != platform::TreeEntry::Kind::File) {
                refuse(source, refusalOf(entry.kind), QString(), entry.error);
            } else if (roots.isProject()) {
                // The web folder first: Maven's lies below src.
                if (const QString below = belowRoot(path, roots.web); !below.isNull())
                    placeContent(source, below, entry);
                else if (const QString below = belowRoot(path, roots.resources); !below.isNull())
                    placeResource(source, below, entry);
                else if (const QString below = belowRoot(path, roots.sources); !below.isNull())
                    placeResource(source, below, entry);
            } else {
                placeContent(source, path, entry);
            }
        }
        return true;
    }

    // The folders of a dropped project, relative to it; all null for a
    // folder of web content, sources alone (as "") for a source folder.
    struct Roots
    {
        QString web;
        QString sources;
        QString resources;

        bool isProject() const { return !web.isNull() || !sources.isNull(); }
    };

    static Roots rootsOf(const QString &folder)
    {
        Roots roots;
        const auto isFolder = [&folder](const QString &relative) {
            return QFileInfo(folder + QLatin1Char('/') + relative).isDir();
        };
        const QString webInf = weblayout::relativePath(Folder::WebInf);
        if (isFolder(webInf))
            return roots;
        for (const char *web : weblayout::kWebRoots) {
            if (isFolder(QLatin1String(web))) {
                roots.web = QLatin1String(web);
                break;
            }
        }
        if (roots.web.isNull()) {
            const QString name = QFileInfo(folder).fileName();
            if (name == QLatin1String("src") || name == QLatin1String("java"))
                roots.sources = QLatin1String("");
            return roots;
        }
        for (const char *sources : weblayout::kSourceRoots) {
            if (isFolder(QLatin1String(sources))) {
                roots.sources = QLatin1String(sources);
                break;
            }
        }
        if (isFolder(QLatin1String(weblayout::kResourceRoot)))
            roots.resources = QLatin1String(weblayout::kResourceRoot);
        return roots;
    }

    // PATH relative to ROOT ("" is the whole folder), or null when it lies
    // elsewhere or ROOT is null.
    static QString belowRoot(const QString &path, const QString &root)
    {
        if (root.isNull())
            return QString();
        if (root.isEmpty())
            return path;
        if (path.size() > root.size() + 1 && path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'))
            return path.mid(root.size() + 1);
        return QString();
    }

    // A file of web content at PATH below the content's top.
    void placeContent(const QString &source, const QString &path, const platform::TreeEntry &entry)
    {
        const QString name = path.section(QLatin1Char('/'), -1);
        if (weblayout::isSourceName(name)) {
            addSource(source, entry.size, identityOf(entry));
        } else if (weblayout::isClassName(name) && !path.startsWith(kClassesBelow)) {
            placeClass(source, entry.size, identityOf(entry));
        } else if (!path.contains(QLatin1Char('/')) && weblayout::isConfigurationName(path)) {
            // At the top, the server would serve it; it reads it below.
            placeByName(source, path, entry.size, identityOf(entry));
        } else {
            place(source, m_appDir + QLatin1Char('/') + path, entry.size, identityOf(entry));
        }
    }

    // A file of a source folder at PATH below it: a source, a class by its
    // name, or a resource below classes by its path.
    void placeResource(const QString &source, const QString &path, const platform::TreeEntry &entry)
    {
        const QString name = path.section(QLatin1Char('/'), -1);
        if (weblayout::isSourceName(name))
            addSource(source, entry.size, identityOf(entry));
        else if (weblayout::isClassName(name))
            placeClass(source, entry.size, identityOf(entry));
        else
            place(source, m_classesDir + QLatin1Char('/') + path, entry.size, identityOf(entry));
    }

    void addSource(const QString &source, qint64 size, const Identity &identity)
    {
        // A source given twice is compiled once.
        if (m_sources.contains(source) || (m_only && !m_only(source)))
            return;
        m_sources.insert(source);
        plan.sources.append({source, size, identity});
    }

    // Whether a folder of the application, made where missing, stays in it:
    // its nearest existing folder must not be a link that leads elsewhere.
    bool reachesInside(const QString &folder)
    {
        // Asked once per folder: a dropped tree puts many files in each.
        if (const auto known = m_insideByFolder.constFind(folder); known != m_insideByFolder.cend())
            return *known;
        QString existing = folder;
        while (!QFileInfo::exists(existing) && existing.size() > m_appDir.size())
            existing = QFileInfo(existing).path();
        const QString real = QFileInfo(existing).canonicalFilePath();
        // A missing application folder is the copy's own failure to tell.
        const bool inside = m_appReal.isEmpty() || real == m_appReal || real.startsWith(m_appReal + QLatin1Char('/'));
        m_insideByFolder.insert(folder, inside);
        return inside;
    }

    QString m_appDir;
    QString m_classesDir;
    QString m_appReal;
    // Each target taken, with the source that takes it.
    QHash<QString, QString> m_targets;
    QHash<QString, bool> m_insideByFolder;
    QSet<QString> m_sources;
    std::function<bool(const QString &)> m_only;
    qsizetype m_found = 0;
};

} // namespace

Destination Destination::of(const CWebApp &app)
{
    return {app.GetAppDir()};
}

Plan placeSet(const Destination &destination, const QStringList &paths, const SetControl &control)
{
    Planner planner(destination);
    planner.m_only = control.only;
    QStringList files;
    QStringList folders;
    for (const QString &path : paths)
        (QFileInfo(path).isDir() ? folders : files) << path;
    // The chosen files first, then each folder's tree: what comes later
    // and goes to a place already taken is refused.
    planner.placeChosen(files);
    for (const QString &folder : folders) {
        if (!planner.placeFolder(folder, control)) {
            Plan cancelled;
            cancelled.cancelled = true;
            return cancelled;
        }
    }
    return planner.plan;
}

Plan placeSet(const CWebApp &app, const QStringList &paths, const SetControl &control)
{
    return placeSet(Destination::of(app), paths, control);
}

} // namespace webcontent
