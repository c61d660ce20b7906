#pragma once

#include "framework/DocumentTemplate.h"

namespace res {

// Fills the process-wide string table with the program's and the
// framework's texts. Safe to call more than once.
void loadStringTable();

// The type of the program's one document, bound by the template of resource
// 128 (IDR_MAINFRAME): its caption, dialog filter, extension and the name it
// is registered under.
fw::DocumentType documentType();

} // namespace res
