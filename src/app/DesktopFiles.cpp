/*
 * Builds the names, contents and relative paths of the files that register the document type with
 * the desktop. fileTypeNames derives every name from the document type; each content builder fills
 * a bundled template through fillTemplate and stamps it with the marker it is given. carriesMarker
 * and isMarkedCopyOf let a caller tell the files of its own registration from other files. The
 * path functions give locations below a data folder, which the caller prefixes.
 */
#include "app/DesktopFiles.h"

#include "framework/ApplicationCore.h"
#include "framework/DocumentTemplate.h"
#include "platform/DesktopRegistration.h"
#include "res/RegistrationResources.h"

#include <algorithm>

namespace shellreg {

// For an id "Brewdeck.Document": lower case gives "brewdeck.document", the dots become
// "brewdeck-document", and the MIME type is "application/x-brewdeck-document". The icon name is
// "application-x-brewdeck-document", while busName keeps the id exactly as given.
FileTypeNames fileTypeNames(const fw::DocumentType &type)
{
    FileTypeNames names;
    QString id = type.regFileTypeId.toLower();
    id.replace(QLatin1Char('.'), QLatin1Char('-'));
    names.mimeType = QStringLiteral("application/x-") + id;
    names.typeName = type.regFileTypeName;
    names.glob = QLatin1Char('*') + type.filterExt;
    // QString(...) makes a copy first, because replace changes its string in place and mimeType
    // must keep its '/'.
    names.documentIcon = QString(names.mimeType).replace(QLatin1Char('/'), QLatin1Char('-'));
    names.busName = type.regFileTypeId;
    return names;
}

QString appIconName()
{
    return QStringLiteral("brewdeck");
}

QString registrationMarker()
{
    return QStringLiteral("Registered for this user by Brewdeck; \"brewdeck -Unregister\" removes it.");
}

QString installMarker()
{
    return QStringLiteral("Installed with Brewdeck " BREWDECK_VERSION ".");
}

bool carriesMarker(const QByteArray &content)
{
    // Only the registration marker counts here, so a file stamped with installMarker is never
    // taken for one of ours.
    return content.contains(registrationMarker().toUtf8());
}

QByteArray withMarker(const QByteArray &xml, const QString &marker)
{
    const QByteArray comment = "<!-- " + marker.toUtf8() + " -->\n";
    qsizetype at = 0;
    // The XML declaration must stay first, so the comment goes after "?>"; with no "?>" it goes at
    // 0. For "<?xml version=\"1.0\"?>\n<svg/>", "?>" is at 19, at becomes 21, and the newline
    // there moves it to 22, the start of "<svg/>".
    if (xml.startsWith("<?xml")) {
        const qsizetype end = xml.indexOf("?>");
        at = end < 0 ? 0 : end + 2;
        if (at > 0 && at < xml.size() && xml.at(at) == '\n')
            ++at;
    }
    return QByteArray(xml).insert(at, comment);
}

bool isMarkedCopyOf(const QByteArray &content, const QByteArray &xml)
{
    // The isEmpty check keeps an empty file from counting as a copy of an empty template.
    return carriesMarker(content) || (!xml.isEmpty() && content == xml);
}

QByteArray fillTemplate(QByteArray text, const QList<QPair<QString, QString>> &values)
{
    // One pass over the template: a value that itself holds "@NAME@" (a
    // program path may) is put in as it stands, never filled in again.
    QByteArray filled;
    qsizetype from = 0;
    while (from < text.size()) {
        // Example "a@x@b@MARKER@c" with only MARKER known: "x" is unknown, so "a@x" is copied and
        // from stays on the second '@'. "b" is unknown too, so "@b" is copied. MARKER is then
        // replaced by its value. The loop ends with no '@' left, and the "c" is appended, giving
        // "a@x@b" + value + "c".
        const qsizetype open = text.indexOf('@', from);
        const qsizetype close = open < 0 ? -1 : text.indexOf('@', open + 1);
        // A lone '@' with no partner ends the scan; everything from from onward is copied
        // unchanged by the return.
        if (close < 0)
            break;
        const QString name = QString::fromUtf8(text.mid(open + 1, close - open - 1));
        const auto value =
            std::find_if(values.cbegin(), values.cend(), [&](const auto &pair) { return pair.first == name; });
        if (value == values.cend()) {
            // Not a placeholder: its closing '@' may open the next one.
            filled += text.mid(from, close - from);
            from = close;
            continue;
        }
        filled += text.mid(from, open - from) + value->second.toUtf8();
        from = close + 1;
    }
    return filled + text.mid(from);
}

QByteArray mimePackage(const FileTypeNames &names, bool bindGlob, const QString &marker)
{
    // With bindGlob false GLOBS is empty, so the package defines the type without claiming the
    // extension. Values going into these XML templates pass through toHtmlEscaped.
    const QString globs = bindGlob ? QStringLiteral("    <glob pattern=\"%1\"/>\n").arg(names.glob.toHtmlEscaped())
                                   : QString();
    return fillTemplate(res::mimePackageTemplate(), {{QStringLiteral("MARKER"), marker},
                                                     {QStringLiteral("MIME_TYPE"), names.mimeType.toHtmlEscaped()},
                                                     {QStringLiteral("TYPE_NAME"), names.typeName.toHtmlEscaped()},
                                                     {QStringLiteral("DOCUMENT_ICON"), names.documentIcon.toHtmlEscaped()},
                                                     {QStringLiteral("GLOBS"), globs}});
}

QByteArray desktopEntry(const FileTypeNames &names, const QString &executable, const QString &marker)
{
    return fillTemplate(res::desktopEntryTemplate(),
                        {{QStringLiteral("MARKER"), marker},
                         {QStringLiteral("APP_NAME"), fw::ApplicationCore::appTitle()},
                         {QStringLiteral("APP_ICON"), appIconName()},
                         {QStringLiteral("EXEC"), platform::desktopExecArgument(executable)},
                         {QStringLiteral("MIME_TYPE"), names.mimeType},
                         {QStringLiteral("VERSION"), QStringLiteral(BREWDECK_VERSION)}});
}

QByteArray activationFile(const QString &busName, const QString &executable, const QString &marker)
{
    // An empty result is the refusal the tool checks for; an empty bus name is refused as well,
    // since the file would name no service.
    if (busName.isEmpty() || executable.contains(QLatin1Char('\n')))
        return {};
    return fillTemplate(res::dbusServiceTemplate(), {{QStringLiteral("MARKER"), marker},
                                                     {QStringLiteral("BUS_NAME"), busName},
                                                     {QStringLiteral("EXEC"), platform::dbusExecArgument(executable)}});
}

QByteArray metainfo(const FileTypeNames &names)
{
    return fillTemplate(res::metainfoTemplate(), {{QStringLiteral("APP_ID"), QStringLiteral(BREWDECK_APP_ID)},
                                                  {QStringLiteral("MIME_TYPE"), names.mimeType.toHtmlEscaped()},
                                                  {QStringLiteral("BUS_NAME"), names.busName.toHtmlEscaped()},
                                                  {QStringLiteral("VERSION"), QStringLiteral(BREWDECK_VERSION)}});
}

QString mimePackageFile()
{
    return QStringLiteral("mime/packages/brewdeck.xml");
}

QString desktopEntryFile()
{
    return QStringLiteral("applications/" BREWDECK_APP_ID ".desktop");
}

QString legacyDesktopEntryFile()
{
    return QStringLiteral("applications/brewdeck.desktop");
}

QString appIconFile()
{
    return QStringLiteral("icons/hicolor/scalable/apps/") + appIconName() + QStringLiteral(".svg");
}

QString documentIconFile(const FileTypeNames &names)
{
    return QStringLiteral("icons/hicolor/scalable/mimetypes/") + names.documentIcon + QStringLiteral(".svg");
}

QString activationFileOf(const QString &busName)
{
    // The bus name is used as it stands, for example "Brewdeck.Document.service".
    return QStringLiteral("dbus-1/services/") + busName + QStringLiteral(".service");
}

QString interfaceFileOf(const QString &interfaceName)
{
    return QStringLiteral("dbus-1/interfaces/") + interfaceName + QStringLiteral(".xml");
}

QString metainfoFile()
{
    return QStringLiteral("metainfo/" BREWDECK_APP_ID ".metainfo.xml");
}

} // namespace shellreg
