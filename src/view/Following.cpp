#include "view/BrewdeckView.h"

#include "framework/Application.h"
#include "framework/CommandUi.h"
#include "framework/StringTable.h"
#include "model/BrewdeckDoc.h"
#include "model/FollowedSources.h"
#include "model/WebApp.h"
#include "model/WebContent.h"
#include "platform/FolderWatch.h"
#include "res/resource.h"
#include "view/ServerOutputWnd.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>

namespace {

// A save is placed once its folder has been quiet this long: an editor that
// writes a file in several steps, or many files at once, gives one set.
constexpr int kSettleMs = 150;

const QString kAutoSyncKey = QStringLiteral("Settings/AutoSync");

QSettings *settings()
{
    fw::Application *app = fw::Application::current();
    return app ? app->settings() : nullptr;
}

} // namespace

void CBrewdeckView::startFollowing()
{
    // The learner's files are followed from the start, and what changed
    // while the program was closed is placed once it runs.
    if (QSettings *store = settings())
        m_autoSync = store->value(kAutoSyncKey, true).toBool();
    watchOrigins();
    if (m_autoSync && record() && !record()->origins().isEmpty())
        QTimer::singleShot(0, this, [this] { SyncNow(); });
}

followed::Record *CBrewdeckView::record()
{
    const CWebApp *app = webApp();
    if (!app)
        return nullptr;
    const QString file = followed::Record::fileOf(*app);
    if (m_recordApp != file) {
        m_recordApp = file;
        m_record = followed::Record(file);
        // An unreadable record follows nothing, and is written anew.
        m_record.load();
    }
    return &m_record;
}

void CBrewdeckView::saveRecord()
{
    if (!m_record.save() && !m_record.errorString().isEmpty())
        tellFollowing({fw::StringTable::load(IDS_FOLLOW_RECORD_FAILED).arg(m_record.file(), m_record.errorString())});
}

void CBrewdeckView::watchOrigins()
{
    if (!m_watch) {
        m_watch = std::make_unique<platform::FolderWatch>();
        connect(m_watch.get(), &platform::FolderWatch::changed, this, &CBrewdeckView::followedChanged);
        connect(m_watch.get(), &platform::FolderWatch::overflowed, this, [this] { m_settle.start(); });
        m_settle.setSingleShot(true);
        m_settle.setInterval(kSettleMs);
        connect(&m_settle, &QTimer::timeout, this, [this] {
            if (m_autoSync)
                SyncNow();
        });
    }
    m_watch->clear();
    followed::Record *record = this->record();
    if (!record || !m_autoSync)
        return;
    for (const followed::Origin &origin : record->origins()) {
        if (origin.folder)
            watchTree(origin.path);
        else
            m_watch->add(QFileInfo(origin.path).path());
    }
}

void CBrewdeckView::watchTree(const QString &folder)
{
    // Within the bounds of a dropped folder's walk; links are not followed.
    if (!m_watch->add(folder))
        return;
    QDirIterator below(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (below.hasNext() && m_watch->count() < webcontent::kMaxDroppedFolders) {
        const QString path = below.next();
        if (!below.fileInfo().isSymLink())
            m_watch->add(path);
    }
}

void CBrewdeckView::followedChanged(const QString &folder, const QString &name, bool isFolder)
{
    const QString path = folder + QLatin1Char('/') + name;
    followed::Record *record = this->record();
    if (!record || !record->originOf(path))
        return;
    // A folder made or moved into a followed one is followed too.
    if (isFolder && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        watchTree(path);
    m_settle.start();
}

void CBrewdeckView::SyncNow()
{
    followed::Record *record = this->record();
    if (!record)
        return;
    if (m_adding) {
        m_syncAgain = true;
        return;
    }
    // Not under a question or a dialog of the learner's: the set they are
    // choosing comes first, and the pass waits until it is answered.
    if (QApplication::activeModalWidget()) {
        m_settle.start();
        return;
    }
    QStringList paths;
    QStringList refused;
    for (const followed::Origin &origin : record->origins()) {
        const QFileInfo there(origin.path);
        if (origin.folder) {
            if (there.isDir())
                paths << origin.path;
            continue;
        }
        if (!record->wanted(origin.path, followed::stampOf(origin.path)))
            continue;
        // A chosen file that became a link to a file elsewhere is not the
        // learner's file any more, as a drop would not take it either.
        if (there.isSymLink() && QFileInfo(there.canonicalFilePath()).path() != QFileInfo(there.absolutePath()).canonicalFilePath()) {
            refused << fw::StringTable::load(IDS_FOLLOW_LINK_ELSEWHERE).arg(origin.path);
            continue;
        }
        paths << origin.path;
    }
    tellFollowing(refused);
    if (!paths.isEmpty()) {
        // The record as it is now decides, on the walk's thread, what changed.
        const followed::Record snapshot = *record;
        AddMode mode;
        mode.following = true;
        mode.only = [snapshot](const QString &source) {
            return snapshot.wanted(source, followed::stampOf(source));
        };
        addSet(paths, mode);
    }
    if (std::exchange(m_syncAgain, false))
        m_settle.start();
}

void CBrewdeckView::tellFollowing(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    CServerOutputWnd *window = ServerOutputWindow(true);
    if (!window)
        return;
    window->addNote(fw::StringTable::load(IDS_FOLLOW_FAILED), true);
    for (const QString &line : lines)
        window->addNote(line, true);
    if (!window->isVisible())
        window->showWithoutFocus();
}

void CBrewdeckView::OnWebAutoSync()
{
    m_autoSync = !m_autoSync;
    if (QSettings *store = settings()) {
        store->setValue(kAutoSyncKey, m_autoSync);
        store->sync();
    }
    watchOrigins();
    // What changed while nothing was followed is taken up now.
    if (m_autoSync)
        SyncNow();
}

void CBrewdeckView::OnUpdateWebAutoSync(fw::CommandUi &ui)
{
    ui.enable(webApp() != nullptr);
    ui.setCheck(m_autoSync);
}

void CBrewdeckView::OnWebSync()
{
    // Folders made or renamed while the watch was away are followed again.
    watchOrigins();
    SyncNow();
}

void CBrewdeckView::OnUpdateWebSync(fw::CommandUi &ui)
{
    ui.enable(webApp() != nullptr);
}
