/*
 * Reads the registration templates and icons out of the Qt resources compiled into the library,
 * each under :/registration/ by its file name, as raw bytes.
 */
#include "res/RegistrationResources.h"

#include <QFile>
#include <QString>

// Resources compiled into a static library are registered by hand.
static void initRegistrationResources()
{
    Q_INIT_RESOURCE(registration);
}

namespace res {

namespace {

QByteArray load(const char *name)
{
    // Registers the resource on the first load, whichever accessor calls first.
    static const bool registered = (initRegistrationResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/registration/") + QLatin1String(name));
    // A file missing from the resource gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray desktopEntryTemplate()
{
    return load("brewdeck.desktop.in");
}

QByteArray mimePackageTemplate()
{
    return load("brewdeck-mime.xml.in");
}

QByteArray dbusServiceTemplate()
{
    return load("Brewdeck.Document.service.in");
}

QByteArray metainfoTemplate()
{
    return load("brewdeck.metainfo.xml.in");
}

QByteArray appIcon()
{
    return load("brewdeck.svg");
}

QByteArray documentIcon()
{
    return load("brewdeck-document.svg");
}

QByteArray documentInterfaceDescription()
{
    return load("Brewdeck.IBrewdeck.xml");
}

} // namespace res
