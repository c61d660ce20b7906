#pragma once

#include <QString>

// The system's error number in the program's words; never the system's own
// (English) text.
QString systemErrorText(int error);
