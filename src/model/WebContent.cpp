#include "model/WebContent.h"

#include "model/WebApp.h"
#include "platform/FolderListing.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace webcontent {

namespace {

const QString kClassSuffix = QStringLiteral(".class");
const QString kClassesBelow = QStringLiteral("WEB-INF/classes/");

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
    case platform::TreeEntry::Kind::Unreadable:
    case platform::TreeEntry::Kind::File:
        break;
    }
    return Refusal::Unreadable;
}

class Planner
{
public:
    explicit Planner(const CWebApp &app)
        : m_appDir(app.GetJspDir()), m_classesDir(app.GetClassesDir()),
          m_appReal(QFileInfo(app.GetJspDir()).canonicalFilePath())
    {
    }

    Plan plan;

    void refuse(const QString &path, Refusal refusal, const QString &detail = QString(), int error = 0)
    {
        plan.refused.append({path, refusal, classfile::Problem::None, detail, error});
    }

    // A class goes by the name it declares.
    void placeClass(const QString &source, qint64 size)
    {
        const classfile::Result name = classfile::read(source);
        if (!name.ok()) {
            plan.refused.append({source, Refusal::BadClass, name.problem, QString(), name.error});
            return;
        }
        place(source, m_classesDir + QLatin1Char('/') + name.relativePath(), size);
    }

    void place(const QString &source, const QString &target, qint64 size)
    {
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
        plan.files.append({source, where.path(), where.fileName(), size});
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
};

} // namespace

QString placeOfName(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".jar"), Qt::CaseInsensitive))
        return QStringLiteral("WEB-INF/lib");
    if (fileName == QLatin1String("web.xml") || fileName.endsWith(QLatin1String(".tld"), Qt::CaseInsensitive))
        return QStringLiteral("WEB-INF");
    return QString();
}

Plan placeFiles(const CWebApp &app, const QStringList &sources)
{
    Planner planner(app);
    for (const QString &source : sources) {
        const QFileInfo file(source);
        if (!file.fileName().endsWith(kClassSuffix)) {
            const QString below = placeOfName(file.fileName());
            planner.place(source,
                          app.GetJspDir() + (below.isEmpty() ? QString() : QLatin1Char('/') + below) + QLatin1Char('/')
                              + file.fileName(),
                          file.size());
            continue;
        }
        planner.placeClass(source, file.size());
        // Its nested classes, which the compiler wrote beside it.
        const QString base = file.fileName().chopped(kClassSuffix.size());
        const QStringList nested =
            platform::listMatchingFiles(file.path() + QLatin1Char('/') + literalWildcard(base) + QStringLiteral("$*.class"));
        for (const QString &name : nested) {
            const QString path = file.path() + QLatin1Char('/') + name;
            if (!sources.contains(path))
                planner.placeClass(path, QFileInfo(path).size());
        }
    }
    return planner.plan;
}

Plan placeFolder(const CWebApp &app, const QString &folder)
{
    Planner planner(app);
    const QString folderReal = QFileInfo(folder).canonicalFilePath();
    if (!folderReal.isEmpty() && !planner.m_appReal.isEmpty()
        && (folderReal == planner.m_appReal || planner.m_appReal.startsWith(folderReal + QLatin1Char('/'))
            || folderReal == QLatin1String("/") || folderReal.startsWith(planner.m_appReal + QLatin1Char('/')))) {
        planner.refuse(folder, Refusal::HoldsApplication);
        return planner.plan;
    }

    platform::TreeOptions options;
    options.links = platform::TreeOptions::Links::FollowInside;
    options.maxFiles = kMaxDroppedFiles;
    const platform::TreeListing tree = platform::walkTree(folder, options);
    if (tree.rootError != 0) {
        planner.refuse(folder, Refusal::Unreadable, QString(), tree.rootError);
        return planner.plan;
    }
    if (tree.tooMany) {
        planner.refuse(folder, Refusal::TooMany);
        return planner.plan;
    }
    const QString root = QDir::cleanPath(folder);
    for (const platform::TreeEntry &entry : tree.entries) {
        const QString source = root + QLatin1Char('/') + entry.relativePath;
        if (entry.kind != platform::TreeEntry::Kind::File)
            planner.refuse(source, refusalOf(entry.kind), QString(), entry.error);
        else if (entry.relativePath.endsWith(kClassSuffix) && !entry.relativePath.startsWith(kClassesBelow))
            planner.placeClass(source, entry.size);
        else
            planner.place(source, app.GetJspDir() + QLatin1Char('/') + entry.relativePath, entry.size);
    }
    return planner.plan;
}

} // namespace webcontent
