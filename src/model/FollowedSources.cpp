/*
 * Keeps one JSON record per web application with three things: which learner's files and folders
 * are followed, what each placed file became in the application and at what stamp, and which files
 * were dropped because their result was deleted. load fills the three collections from disk, and
 * save writes them back through QSaveFile. Between those calls, addOrigins, placed and
 * removedTarget change the collections, while wanted and originOf answer from them. placed and
 * removedTarget keep two rules: each target belongs to one source, and a chosen file whose targets
 * are all gone stops being followed.
 */
#include "model/FollowedSources.h"

#include "model/WebApp.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace followed {

namespace {

// A record larger than this is not one of ours.
constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

// True only for paths strictly inside FOLDER. For folder /a/b, the path /a/b/c qualifies, but
// /a/b, /a/b/ and /a/bc do not, because the character after the prefix must be '/' and something
// must follow it.
bool isBelow(const QString &path, const QString &folder)
{
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

} // namespace

Stamp stampOf(const QString &path)
{
    const QFileInfo file(path);
    // A missing file gives the default stamp, whose size of -1 makes wanted() refuse it.
    if (!file.exists())
        return {};
    return {file.lastModified().toMSecsSinceEpoch(), file.size()};
}

QString Record::fileOf(const CWebApp &app)
{
    // The server's folder that holds the application's folder of
    // applications: the base's conf, which the server never serves.
    const QString base = app.GetServerDirs().constLast();
    return base + QStringLiteral("/conf/brewdeck-") + app.GetName() + QStringLiteral(".sources.json");
}

bool Record::load()
{
    // Emptied first, so a failed or absent read leaves an empty record rather than a stale one.
    m_origins.clear();
    m_placed.clear();
    m_dropped.clear();
    QFile in(m_file);
    if (!in.exists())
        return true;
    // A file over the size limit is refused before anything is read from it.
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxRecordBytes) {
        m_error = in.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &parseError);
    // Anything but a JSON object at the top fails the load, including malformed JSON.
    if (!document.isObject()) {
        m_error = parseError.errorString();
        return false;
    }
    const QJsonObject root = document.object();
    for (const QJsonValue &value : root.value(QStringLiteral("origins")).toArray()) {
        const QJsonObject origin = value.toObject();
        const QString path = origin.value(QStringLiteral("path")).toString();
        // Only absolute paths are kept as origins. An entry without a string path gives an empty
        // path and is skipped.
        if (path.startsWith(QLatin1Char('/')))
            m_origins.append({path, origin.value(QStringLiteral("folder")).toBool()});
    }
    const QJsonObject placed = root.value(QStringLiteral("placed")).toObject();
    for (auto it = placed.constBegin(); it != placed.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        Placed p;
        for (const QJsonValue &target : entry.value(QStringLiteral("targets")).toArray())
            p.targets << target.toString();
        // JSON holds these as doubles. A missing field gives -1, so the entry does not match an
        // existing file's stamp, and that file is placed again.
        p.stamp.modifiedMs = qint64(entry.value(QStringLiteral("modified")).toDouble(-1));
        p.stamp.size = qint64(entry.value(QStringLiteral("size")).toDouble(-1));
        m_placed.insert(it.key(), p);
    }
    for (const QJsonValue &dropped : root.value(QStringLiteral("dropped")).toArray())
        m_dropped.insert(dropped.toString());
    return true;
}

bool Record::save()
{
    QJsonArray origins;
    for (const Origin &origin : m_origins)
        origins.append(QJsonObject{{QStringLiteral("path"), origin.path}, {QStringLiteral("folder"), origin.folder}});
    QJsonObject placed;
    for (auto it = m_placed.cbegin(); it != m_placed.cend(); ++it) {
        placed.insert(it.key(), QJsonObject{{QStringLiteral("targets"), QJsonArray::fromStringList(it->targets)},
                                            {QStringLiteral("modified"), double(it->stamp.modifiedMs)},
                                            {QStringLiteral("size"), double(it->stamp.size)}});
    }
    // Sorted, so the same set always saves the same bytes.
    QStringList dropped(m_dropped.cbegin(), m_dropped.cend());
    dropped.sort();
    const QJsonObject root{{QStringLiteral("origins"), origins},
                           {QStringLiteral("placed"), placed},
                           {QStringLiteral("dropped"), QJsonArray::fromStringList(dropped)}};
    // QSaveFile replaces the record only on commit, so a failed write leaves the old record in
    // place.
    QSaveFile out(m_file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0
        || !out.commit()) {
        m_error = out.errorString();
        return false;
    }
    return true;
}

void Record::addOrigins(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Judged on disk at the moment of adding, so a path that does not exist counts as a file.
        const bool folder = QFileInfo(path).isDir();
        // Added again by hand: followed again.
        m_dropped.remove(path);
        // Re-adding a folder also revives every dropped file below it.
        if (folder)
            m_dropped.removeIf([&path](const QString &dropped) { return isBelow(dropped, path); });
        // A path already covered, by itself or by a followed folder, adds no new origin.
        if (originOf(path))
            continue;
        // A folder takes the place of what it holds.
        if (folder)
            m_origins.removeIf([&path](const Origin &origin) { return isBelow(origin.path, path); });
        m_origins.append({path, folder});
    }
}

void Record::placed(const QString &source, const QStringList &targets, const Stamp &stamp)
{
    // A target has one learner's file: the last one that was placed there.
    for (auto it = m_placed.begin(); it != m_placed.end();) {
        // Other sources lose these targets. SOURCE keeps its own, and its new ones are merged
        // below.
        if (it.key() != source) {
            for (const QString &target : targets)
                it->targets.removeAll(target);
        }
        // When another source is left with no targets, its entry is erased. If a followed folder
        // still covers it, it is marked dropped so that wanted() will not place it again.
        if (it->targets.isEmpty() && it.key() != source) {
            const QString other = it.key();
            it = m_placed.erase(it);
            // A chosen file that gives nothing any more is not followed.
            m_origins.removeIf([&other](const Origin &origin) { return !origin.folder && origin.path == other; });
            if (originOf(other))
                m_dropped.insert(other);
        } else {
            ++it;
        }
    }
    // The entry is created on the first placement. Targets are added without duplicates and only
    // the stamp is replaced, so placing a source again with fewer targets keeps its earlier ones.
    Placed &entry = m_placed[source];
    for (const QString &target : targets) {
        if (!entry.targets.contains(target))
            entry.targets << target;
    }
    entry.stamp = stamp;
    // Placing a file clears any earlier drop of it.
    m_dropped.remove(source);
}

void Record::removedTarget(const QString &target)
{
    for (auto it = m_placed.begin(); it != m_placed.end();) {
        // Skipped when this source did not give TARGET, or still gives other targets after losing
        // it.
        if (!it->targets.removeAll(target) || !it->targets.isEmpty()) {
            ++it;
            continue;
        }
        const QString source = it.key();
        it = m_placed.erase(it);
        m_origins.removeIf([&source](const Origin &origin) { return !origin.folder && origin.path == source; });
        if (originOf(source))
            m_dropped.insert(source);
    }
}

bool Record::wanted(const QString &source, const Stamp &now) const
{
    // A dropped file, or one absent now (size -1), is never wanted. Otherwise a file is wanted
    // when it has no entry or its stamp differs, for example the same size but a later
    // modification time.
    if (m_dropped.contains(source) || now.size < 0)
        return false;
    const auto placed = m_placed.constFind(source);
    return placed == m_placed.cend() || !(placed->stamp == now);
}

const Origin *Record::originOf(const QString &path) const
{
    // The first origin in list order wins: either PATH itself or a folder containing it.
    for (const Origin &origin : m_origins) {
        if (origin.path == path || (origin.folder && isBelow(path, origin.path)))
            return &origin;
    }
    return nullptr;
}

} // namespace followed
