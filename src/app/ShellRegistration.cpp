#include "app/ShellRegistration.h"

#include "framework/SingleDocTemplate.h"
#include "platform/DesktopRegistration.h"
#include "platform/StartupCache.h"
#include "platform/XdgDirs.h"
#include "res/RegistrationResources.h"

namespace shellreg {

namespace {

// The startup cache's record of a registration that a start found complete.
const char kRecordName[] = "registration";

// Everything a registration check reads: the executable (its path, version
// and stamp: a rebuilt or moved one registers anew), the data folders, our
// own files, and the MIME and desktop databases and packages that decide the
// glob and the rebuilds. A file deleted, edited or replaced by anyone changes
// it, so the next start checks again and repairs it.
QByteArray recordKey(const FileTypeNames &names, const QString &executable)
{
    QStringList watched = {desktopEntryPath(),
                           platform::xdgDataHome() + QLatin1Char('/') + legacyDesktopEntryFile(),
                           mimePackagePath(),
                           appIconPath(),
                           documentIconPath(names),
                           platform::xdgDataHome() + QStringLiteral("/applications/mimeinfo.cache")};
    for (const QString &dataDir : QStringList{platform::xdgDataHome()} + platform::xdgDataDirs())
        watched << dataDir + QStringLiteral("/mime/globs2") << dataDir + QStringLiteral("/mime/packages");
    return QByteArray(BREWDECK_VERSION) + '\n' + platform::fileStamp(executable) + qgetenv("XDG_DATA_DIRS") + '\n'
        + platform::fileStamps(watched);
}

// An icon we install, by its path and the file it is a marked copy of.
struct OwnIcon
{
    QString path;
    QByteArray original;

    bool isOurs(const QByteArray &content) const { return isMarkedCopyOf(content, original); }
};

QList<OwnIcon> ownIcons(const FileTypeNames &names)
{
    return {{appIconPath(), res::appIcon()}, {documentIconPath(names), res::documentIcon()}};
}

} // namespace

QString mimePackagePath()
{
    return platform::xdgDataHome() + QLatin1Char('/') + mimePackageFile();
}

QString desktopEntryPath()
{
    return platform::xdgDataHome() + QLatin1Char('/') + desktopEntryFile();
}

QString appIconPath()
{
    return platform::xdgDataHome() + QLatin1Char('/') + appIconFile();
}

QString documentIconPath(const FileTypeNames &names)
{
    return platform::xdgDataHome() + QLatin1Char('/') + documentIconFile(names);
}

QStringList registerShellFileTypes(const fw::SingleDocTemplate &docTemplate, const QString &executable)
{
    const FileTypeNames names = fileTypeNames(docTemplate.documentType());
    // Reading and comparing every file costs each start more than the
    // window's own work; a start that changes nothing it covers skips it.
    const QByteArray key = recordKey(names, executable);
    if (platform::cachedValue(kRecordName, key))
        return {};
    QStringList leftAlone;
    bool changed = false;
    auto write = [&](const QString &path, const QByteArray &content, const platform::OwnershipTest &isOurs) {
        const platform::FileUpdate update = platform::writeOwnFile(path, content, isOurs);
        if (update == platform::FileUpdate::NotOurs)
            leftAlone << path;
        changed = changed || update != platform::FileUpdate::Unchanged;
        return update;
    };

    // Icons first: the MIME type and the desktop entry name them.
    for (const OwnIcon &icon : ownIcons(names))
        write(icon.path, withMarker(icon.original), [&](const QByteArray &content) { return icon.isOurs(content); });

    // Another program's claim on the extension wins; our type then exists
    // without a glob, and its files open with whatever the other type says.
    const bool bindGlob = platform::mimeTypesClaimingGlob(names.glob, names.mimeType).isEmpty();
    const QByteArray package = mimePackage(names, bindGlob, registrationMarker());
    // The databases are rebuilt after our change, and again when a rebuild
    // that an earlier start began never finished.
    const platform::FileUpdate packageUpdate = write(mimePackagePath(), package, carriesMarker);
    if (packageUpdate == platform::FileUpdate::Written
        || (packageUpdate == platform::FileUpdate::Unchanged
            && platform::mimeDatabaseIsStale(platform::xdgDataHome() + QStringLiteral("/mime")))) {
        platform::refreshMimeDatabase();
        changed = true;
    }

    // An entry that an earlier version registered under the old name would
    // show the program twice.
    const bool legacyRemoved
        = platform::removeFileIf(platform::xdgDataHome() + QLatin1Char('/') + legacyDesktopEntryFile(), carriesMarker);
    const QByteArray entry = desktopEntry(names, executable, registrationMarker());
    const platform::FileUpdate entryUpdate = write(desktopEntryPath(), entry, carriesMarker);
    if (legacyRemoved || entryUpdate == platform::FileUpdate::Written
        || (entryUpdate == platform::FileUpdate::Unchanged && platform::desktopDatabaseIsStale(desktopEntryPath()))) {
        platform::refreshDesktopDatabase();
        changed = true;
    }
    // Only a check that found everything in place and up to date is
    // recorded: the files it stamped are then the ones the record vouches
    // for, and no rebuild is still to change the databases.
    if (!changed && leftAlone.isEmpty())
        platform::storeCachedValue(kRecordName, key, "registered");
    return leftAlone;
}

void unregisterShellFileTypes(const fw::SingleDocTemplate &docTemplate)
{
    const FileTypeNames names = fileTypeNames(docTemplate.documentType());
    const bool legacyRemoved
        = platform::removeFileIf(platform::xdgDataHome() + QLatin1Char('/') + legacyDesktopEntryFile(), carriesMarker);
    if (platform::removeFileIf(desktopEntryPath(), carriesMarker) || legacyRemoved)
        platform::refreshDesktopDatabase();
    if (platform::removeFileIf(mimePackagePath(), carriesMarker))
        platform::refreshMimeDatabase();
    for (const OwnIcon &icon : ownIcons(names))
        platform::removeFileIf(icon.path, [&](const QByteArray &content) { return icon.isOurs(content); });
}

} // namespace shellreg
