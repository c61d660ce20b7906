/*
 * Keeps the process-wide current core, a per-user settings store opened lazily under the registry
 * key, and a recent-file list read at load and written back at exit. It also counts locks: when
 * the count falls to zero while no user controls the program, the program ends. Without windows, a
 * file error goes to the log, the save question answers Cancel and no file is chosen.
 */
#include "framework/ApplicationCore.h"

#include "framework/CommandIds.h"
#include "framework/RecentFileList.h"
#include "framework/StringTable.h"
#include "platform/XdgDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace fw {

namespace {

// The most recently constructed core; a destructor clears it only while it still points at that
// object.
ApplicationCore *g_current = nullptr;

} // namespace

ApplicationCore::ApplicationCore()
{
    g_current = this;
}

ApplicationCore::~ApplicationCore()
{
    if (g_current == this)
        g_current = nullptr;
}

ApplicationCore *ApplicationCore::current()
{
    return g_current;
}

bool ApplicationCore::initInstance()
{
    return true;
}

int ApplicationCore::exitInstance()
{
    // Nothing is written when no list was loaded or when no registry key is set.
    if (m_writeProfileAtExit && m_recentFiles) {
        if (QSettings *store = settings()) {
            m_recentFiles->write(*store);
            store->sync();
        }
    }
    return m_exitCode;
}

QString ApplicationCore::installDirectory() const
{
    return {};
}

QString ApplicationCore::appTitle()
{
    return StringTable::load(ids::IDS_APP_TITLE);
}

void ApplicationCore::setRegistryKey(const QString &key)
{
    m_registryKey = key;
    // Dropping the open store makes the next settings() call open the file under the new key.
    m_settings.reset();
}

QString ApplicationCore::settingsFilePath() const
{
    // Key "K" and title "T" give $XDG_CONFIG_HOME/K/T.conf.
    return platform::xdgConfigHome() + QLatin1Char('/') + m_registryKey + QLatin1Char('/') + appTitle()
        + QStringLiteral(".conf");
}

QSettings *ApplicationCore::settings()
{
    if (m_registryKey.isEmpty())
        return nullptr;
    if (!m_settings)
        m_settings = std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
    return m_settings.get();
}

void ApplicationCore::closeSettings()
{
    m_settings.reset();
}

void ApplicationCore::loadStdProfileSettings(int recentFiles)
{
    m_recentFiles = std::make_unique<RecentFileList>(QStringLiteral("Recent File List"),
                                                     QStringLiteral("File%1"), recentFiles);
    if (QSettings *store = settings())
        m_recentFiles->read(*store);
}

void ApplicationCore::addToRecentFileList(const QString &path)
{
    if (m_recentFiles)
        m_recentFiles->add(path);
}

bool ApplicationCore::deleteProfile()
{
    // The store is closed before the file goes, so it cannot write the file back afterwards.
    m_settings.reset();
    if (m_registryKey.isEmpty())
        return true;
    const QString file = settingsFilePath();
    bool ok = !QFileInfo::exists(file) || QFile::remove(file);
    QDir keyFolder(QFileInfo(file).absolutePath());
    if (keyFolder.exists() && keyFolder.isEmpty())
        ok = keyFolder.removeRecursively() && ok;
    return ok;
}

void ApplicationCore::lockApp()
{
    ++m_lockCount;
}

void ApplicationCore::unlockApp()
{
    if (m_lockCount > 0)
        --m_lockCount;
    // With a count of 1 and no user control, the unlock drops the count to 0, hands control to the
    // user and ends the program once. Later unlocks find control set and do nothing more.
    if (m_lockCount == 0 && !m_userControl) {
        m_userControl = true;
        onLastLockReleased();
    }
}

void ApplicationCore::onLastLockReleased()
{
    QCoreApplication::quit();
}

void ApplicationCore::reportFileError(int stringId, const QString &path, const QString &reason)
{
    qWarning("%s", qUtf8Printable(StringTable::load(stringId).arg(path, reason)));
}

ApplicationCore::SaveAnswer ApplicationCore::askSaveChanges(const QString &)
{
    return SaveAnswer::Cancel;
}

bool ApplicationCore::doPromptFileName(QString &, bool, DocumentTemplate *)
{
    return false;
}

} // namespace fw
