#pragma once

#include "platform/SafePath.h"

#include <QString>

// The system's error number in the program's words; never the system's own
// (English) text.
QString systemErrorText(int error);

// A state or data folder at PATH that the program will not use, and why
// (a link, not a folder, another user's), in a message that says what to do.
QString folderRefusalText(const QString &path, platform::FolderRefusal refusal);
