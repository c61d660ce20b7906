#include "ShellRegistration.h"

#include "DesktopRegistration.h"
#include "DocTemplate.h"
#include "RegistrationResources.h"
#include "XdgDirs.h"

namespace shellreg {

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
    QStringList leftAlone;
    auto write = [&](const QString &path, const QByteArray &content, const platform::OwnershipTest &isOurs) {
        const platform::FileUpdate update = platform::writeOwnFile(path, content, isOurs);
        if (update == platform::FileUpdate::NotOurs)
            leftAlone << path;
        return update;
    };

    // Icons first: the MIME type and the desktop entry name them.
    const QByteArray app = res::appIcon();
    write(appIconPath(), withMarker(app), [&](const QByteArray &content) { return isMarkedCopyOf(content, app); });
    const QByteArray document = res::documentIcon();
    write(documentIconPath(names), withMarker(document),
          [&](const QByteArray &content) { return isMarkedCopyOf(content, document); });

    // Another program's claim on the extension wins; our type then exists
    // without a glob, and its files open with whatever the other type says.
    const bool bindGlob = platform::mimeTypesClaimingGlob(names.glob, names.mimeType).isEmpty();
    const QByteArray package = mimePackage(names, bindGlob, registrationMarker());
    // The databases are rebuilt after our change, and again when a rebuild
    // that an earlier start began never finished.
    const platform::FileUpdate packageUpdate = write(mimePackagePath(), package, carriesMarker);
    if (packageUpdate == platform::FileUpdate::Written
        || (packageUpdate == platform::FileUpdate::Unchanged
            && platform::mimeDatabaseIsStale(platform::xdgDataHome() + QStringLiteral("/mime"))))
        platform::refreshMimeDatabase();

    const QByteArray entry = desktopEntry(names, executable, registrationMarker());
    const platform::FileUpdate entryUpdate = write(desktopEntryPath(), entry, carriesMarker);
    if (entryUpdate == platform::FileUpdate::Written
        || (entryUpdate == platform::FileUpdate::Unchanged && platform::desktopDatabaseIsStale(desktopEntryPath())))
        platform::refreshDesktopDatabase();
    return leftAlone;
}

void unregisterShellFileTypes(const fw::SingleDocTemplate &docTemplate)
{
    const FileTypeNames names = fileTypeNames(docTemplate.documentType());
    if (platform::removeFileIf(desktopEntryPath(), carriesMarker))
        platform::refreshDesktopDatabase();
    if (platform::removeFileIf(mimePackagePath(), carriesMarker))
        platform::refreshMimeDatabase();
    const QByteArray app = res::appIcon();
    platform::removeFileIf(appIconPath(), [&](const QByteArray &content) { return isMarkedCopyOf(content, app); });
    const QByteArray document = res::documentIcon();
    platform::removeFileIf(documentIconPath(names),
                           [&](const QByteArray &content) { return isMarkedCopyOf(content, document); });
}

} // namespace shellreg
