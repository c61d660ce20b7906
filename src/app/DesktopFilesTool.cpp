// Writes the desktop files of an installed copy: run by the install step with
// the installed program's path and the share folder to write into (DESTDIR
// included). Their contents come from the same code as the program's own
// registration, marked as installed, so the program never takes them for
// files it registered. Prints each file it wrote, one per line.
//
// usage: brewdeck_desktop_files PROGRAM DATADIR
#include "app/AutomationIds.h"
#include "app/DesktopFiles.h"
#include "platform/DesktopRegistration.h"
#include "res/RegistrationResources.h"
#include "res/StringTableData.h"

#include <QFile>
#include <QList>
#include <QPair>

#include <cstdio>

namespace {

void writeLine(std::FILE *stream, const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        writeLine(stderr, QStringLiteral("用法：brewdeck_desktop_files 程序路径 数据文件夹"));
        return 2;
    }
    const QString program = QFile::decodeName(argv[1]);
    const QString share = QFile::decodeName(argv[2]);
    res::loadStringTable();

    using namespace shellreg;
    const FileTypeNames names = fileTypeNames(res::documentType());
    const QString marker = installMarker();
    const QByteArray activation = activationFile(names.busName, program, marker);
    if (activation.isEmpty()) {
        writeLine(stderr, QStringLiteral("brewdeck_desktop_files：程序路径中不能有换行：%1").arg(program));
        return 1;
    }
    const QList<QPair<QString, QByteArray>> files = {
        {desktopEntryFile(), desktopEntry(names, program, marker)},
        {mimePackageFile(), mimePackage(names, true, marker)},
        {metainfoFile(), metainfo(names)},
        {activationFileOf(names.busName), activation},
        {appIconFile(), withMarker(res::appIcon(), marker)},
        {documentIconFile(names), withMarker(res::documentIcon(), marker)},
        {interfaceFileOf(QLatin1String(kDocumentInterfaceName)),
         withMarker(res::documentInterfaceDescription(), marker)},
    };
    for (const auto &[file, content] : files) {
        const QString path = share + QLatin1Char('/') + file;
        // An install replaces whatever it finds at its own paths.
        const platform::FileUpdate update = platform::writeOwnFile(path, content, [](const QByteArray &) { return true; });
        if (update != platform::FileUpdate::Written && update != platform::FileUpdate::Unchanged) {
            writeLine(stderr, QStringLiteral("brewdeck_desktop_files：无法写入 %1").arg(path));
            return 1;
        }
        writeLine(stdout, path);
    }
    return 0;
}
