// The class file reader: any bytes give a result without reading past them,
// and a name it accepts is one that can only ever name a file below the
// classes folder.
#include "model/ClassFile.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input, so that a read past it is caught.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const classfile::Result result = classfile::parse(bytes);
    if (!result.ok())
        return 0;
    const QString path = result.relativePath();
    if (path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)) || path.contains(QLatin1String("//")))
        std::abort();
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.toUtf8().size() > 255)
            std::abort();
    }
    // The name survives the round trip through a file name.
    if (QString::fromUtf8(path.toUtf8()) != path)
        std::abort();
    return 0;
}
