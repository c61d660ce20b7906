/*
 * Reads the first interface of a D-Bus introspection description and its annotated identifiers. It
 * also installs or removes the description the executable carries, under $XDG_DATA_HOME.
 * Installing skips any file there that is not a marked copy of that description. Removal parses
 * the file first and checks its library identifier and version.
 */
#include "app/TypeLibrary.h"

#include "app/AutomationIds.h"
#include "app/DesktopFiles.h"
#include "platform/DesktopRegistration.h"
#include "platform/XdgDirs.h"
#include "res/RegistrationResources.h"

#include <QXmlStreamReader>

std::optional<TypeLibraryInfo> describeTypeLibrary(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    TypeLibraryInfo info;
    int depth = 0;
    // -1 until the first interface starts, its depth while inside it, and 0 after its end; 0 shuts
    // both branches below, so later interfaces are ignored.
    int interfaceDepth = -1;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            const QXmlStreamAttributes attributes = reader.attributes();
            if (interfaceDepth < 0 && reader.name() == QLatin1String("interface")) {
                interfaceDepth = depth;
                info.interfaceName = attributes.value(QLatin1String("name")).toString();
            } else if (interfaceDepth > 0 && depth == interfaceDepth + 1) {
                if (reader.name() == QLatin1String("annotation")) {
                    const auto name = attributes.value(QLatin1String("name"));
                    const auto value = attributes.value(QLatin1String("value"));
                    if (name == QLatin1String("Brewdeck.TypeLibrary.Id"))
                        info.libraryId = QUuid::fromString(value);
                    else if (name == QLatin1String("Brewdeck.TypeLibrary.Version"))
                        info.libraryVersion = value.toString();
                    else if (name == QLatin1String("Brewdeck.Interface.Id"))
                        info.interfaceId = QUuid::fromString(value);
                    else if (name == QLatin1String("Brewdeck.Class.Id"))
                        info.classId = QUuid::fromString(value);
                } else {
                    ++info.memberCount;
                }
            }
        } else if (reader.isEndElement()) {
            // Checked before the decrement, while depth still holds the closing element's own
            // level.
            if (depth == interfaceDepth)
                interfaceDepth = 0; // only the first interface counts
            --depth;
        }
    }
    // A parse error, or an interface with a missing or empty name, yields nothing even when
    // annotations were read.
    if (reader.hasError() || info.interfaceName.isEmpty())
        return std::nullopt;
    return info;
}

QString typeLibraryPath(const QString &interfaceName)
{
    return platform::xdgDataHome() + QLatin1Char('/') + shellreg::interfaceFileOf(interfaceName);
}

platform::FileUpdate registerTypeLib(const QUuid &libraryId, QString *path)
{
    // Another library is refused before path is set, so on Failed path keeps whatever it held.
    if (libraryId != LIBID_Brewdeck)
        return platform::FileUpdate::Failed;
    const QByteArray description = res::documentInterfaceDescription();
    const QString target = typeLibraryPath(QLatin1String(kDocumentInterfaceName));
    if (path)
        *path = target;
    return platform::writeOwnFile(target, shellreg::withMarker(description), [&](const QByteArray &content) {
        return shellreg::isMarkedCopyOf(content, description);
    });
}

bool unregisterTypeLib(const QUuid &libraryId, int major, int minor)
{
    const QByteArray description = res::documentInterfaceDescription();
    // Major 1 and minor 0 give "1.0", compared as text with the version the file declares.
    const QString version = QStringLiteral("%1.%2").arg(major).arg(minor);
    return platform::removeFileIf(typeLibraryPath(QLatin1String(kDocumentInterfaceName)), [&](const QByteArray &content) {
        const std::optional<TypeLibraryInfo> registered = describeTypeLibrary(content);
        return shellreg::isMarkedCopyOf(content, description) && registered && registered->libraryId == libraryId
            && registered->libraryVersion == version;
    });
}
