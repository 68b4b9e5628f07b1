#pragma once
#include <string>

#include "roll/CreditSet.h"

namespace settings {

// Fills the credit set from the first settings block of the settings file;
// SectionFound tells whether it did. A missing or unreadable file, anything
// but a regular file (a FIFO, a device, a folder), a UTF-16 file, a block cut
// short by the end of the file or a number outside the 16-bit range give the
// whole default set instead, with SectionFound false. The file is never
// changed, no file is left open, and memory stays bounded by the block: the
// lines before it are passed over in pieces, however long they are.
void ReadSettings(roll::CreditSet& set);

// The same; `damage` tells, for a block that was found but could not be
// read, where and why ("the file ends at line 14, after 6 of the block's 10
// lines (the block starts at line 8)"), and is empty otherwise.
void ReadSettings(roll::CreditSet& set, std::string& damage);

}  // namespace settings
