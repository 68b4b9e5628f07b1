#pragma once
#include "roll/CreditSet.h"

namespace settings {

// Stores the credit set as the settings block of the settings file: the file
// is copied line for line into a temporary file, with the new block in place
// of each block the copy meets (or appended after an empty line when it meets
// none); then the temporary file, written out and synced, replaces the
// settings file in one step. SectionFound tells afterwards whether a block
// was replaced. A missing settings file counts as an empty one.
//
// On any failure the settings file keeps its old content, the temporary file
// is removed, no file is left open and a RuntimeError names the settings file
// and the reason.
void WriteSettings(roll::CreditSet& set);

}  // namespace settings
