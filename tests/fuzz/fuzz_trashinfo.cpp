// The trash record round trip: whatever bytes a path holds, the record written
// for it names exactly that path again, and nothing in the path can add a line
// or a key to the record. And the names a file gets in the trash: whatever
// its name, numbered or with the time, each fits with its record's name, is
// never empty, and cuts no UTF-8 sequence of a name that was UTF-8.
#include "platform/Trash.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray path(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QDateTime when(QDate(2026, 12, 11), QTime(13, 45, 0));
    const QByteArray record = platform::trashInfoRecord(path, when);

    // Three lines exactly: the group, Path= and DeletionDate=.
    if (record.count('\n') != 3 || !record.startsWith("[Trash Info]\nPath=") || !record.endsWith("\nDeletionDate=2026-12-11T13:45:00\n"))
        std::abort();
    const std::optional<QByteArray> back = platform::trashInfoPath(record);
    if (!back || *back != path)
        std::abort();
    // The reader must also survive the input taken as a record itself.
    (void)platform::trashInfoPath(path);

    // A file name: no slash, no zero byte, at most 255 bytes.
    QByteArray name = path;
    name.replace('/', QByteArray()).replace('\0', QByteArray());
    name.truncate(255);
    if (name.isEmpty())
        return 0;
    const bool utf8 = QString::fromUtf8(name).toUtf8() == name;
    for (const long nameMax : {143L, 255L}) {
        for (const int attempt : {0, 1, 99, 100, 1000}) {
            const QByteArray trashed = platform::trashName(name, attempt, nameMax);
            if (trashed.isEmpty() || trashed.size() + 10 > nameMax || trashed.contains('/'))
                std::abort();
            if (utf8 && QString::fromUtf8(trashed).toUtf8() != trashed)
                std::abort();
        }
    }
    return 0;
}
