/*
 * Turns system error numbers and refused-folder reasons into the program's own messages, loaded
 * from the string table. systemErrorText looks the number up in a fixed table, and
 * folderRefusalText picks one reason text and fills it, with the path, into a general message.
 */
#include "model/ErrorText.h"

#include "framework/StringTable.h"
#include "res/resource.h"

#include <cerrno>
#include <utility>

QString systemErrorText(int error)
{
    // Several numbers share one text (EMFILE and ENFILE, EBUSY and ETXTBSY, EOPNOTSUPP and
    // ENOSYS). The table is short, so a linear search is enough, and the first match wins.
    static const std::pair<int, int> kTexts[] = {
        {EACCES, IDS_ERROR_ACCESS},         {EPERM, IDS_ERROR_NOT_PERMITTED},
        {ENOENT, IDS_ERROR_NO_ENTRY},       {ENOTDIR, IDS_ERROR_NOT_FOLDER},
        {EISDIR, IDS_ERROR_IS_FOLDER},      {EEXIST, IDS_ERROR_EXISTS},
        {ENOSPC, IDS_ERROR_NO_SPACE},       {EDQUOT, IDS_ERROR_QUOTA},
        {EFBIG, IDS_ERROR_TOO_BIG},         {EROFS, IDS_ERROR_READ_ONLY},
        {EXDEV, IDS_ERROR_CROSS_DEVICE},    {EIO, IDS_ERROR_IO},
        {ENAMETOOLONG, IDS_ERROR_NAME_TOO_LONG}, {ELOOP, IDS_ERROR_LINK_LOOP},
        {EMFILE, IDS_ERROR_TOO_MANY_FILES}, {ENFILE, IDS_ERROR_TOO_MANY_FILES},
        {EBUSY, IDS_ERROR_BUSY},            {ETXTBSY, IDS_ERROR_BUSY},
        {EILSEQ, IDS_ERROR_BAD_NAME},       {EINVAL, IDS_ERROR_INVALID},
        {EMLINK, IDS_ERROR_TOO_MANY_LINKS}, {ENOMEM, IDS_ERROR_NO_MEMORY},
        {EOPNOTSUPP, IDS_ERROR_NOT_SUPPORTED}, {ENOSYS, IDS_ERROR_NOT_SUPPORTED},
        {ESTALE, IDS_ERROR_STALE},
    };
    for (const auto &[number, id] : kTexts) {
        if (number == error)
            return fw::StringTable::load(id);
    }
    // Any number not in the table falls back to a general text, with the number itself as its
    // argument.
    return fw::StringTable::load(IDS_SYSTEM_ERROR).arg(error);
}

QString folderRefusalText(const QString &path, platform::FolderRefusal refusal)
{
    // Any refusal other than Link or NotAFolder is reported as a folder that belongs to someone
    // else.
    int why = IDS_FOLDER_OTHERS;
    if (refusal == platform::FolderRefusal::Link)
        why = IDS_FOLDER_IS_LINK;
    else if (refusal == platform::FolderRefusal::NotAFolder)
        why = IDS_FOLDER_NOT_A_FOLDER;
    return fw::StringTable::load(IDS_FOLDER_NOT_OWN).arg(path, fw::StringTable::load(why));
}
