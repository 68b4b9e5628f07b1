#pragma once
#include "roll/CreditSet.h"

namespace settings {

// Fills the credit set from the first settings block of the settings file;
// SectionFound tells whether it did. A missing or unreadable file, a block
// cut short by the end of the file or a number outside the 16-bit range give
// the whole default set instead, with SectionFound false. The file is never
// changed and no file is left open.
void ReadSettings(roll::CreditSet& set);

}  // namespace settings
