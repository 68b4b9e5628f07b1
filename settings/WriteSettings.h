#pragma once
#include "roll/CreditSet.h"

namespace settings {

// Stores the credit set as the settings block of the settings file: the file
// is copied line for line into this writer's own temporary file beside it,
// with the new block in place of each block the copy meets (or appended
// after an empty line when it meets none); then the temporary file, written
// out and synced, replaces the settings file in one step. SectionFound tells
// afterwards whether a block was replaced. A missing settings file counts as
// an empty one.
//
// Saves are serialised: another save of the same file that runs at the same
// time either ends before this one reads the file, or starts reading after
// this one has replaced it, so neither loses what the other wrote. A
// symbolic link at the settings file's path stays, and the file it leads to
// is replaced; its mode, owner and group stay. Lines of other programs are
// copied through in pieces, byte for byte, whatever their length.
//
// Returns false when the new file is in place but its folder could not be
// synced, so that it may not survive a crash of the system soon after.
//
// On any failure the settings file keeps its old content, the temporary file
// is removed, no file is left open and a RuntimeError names the settings file
// and the reason. Refused: a settings file that is not a regular file (or a
// link to one), and a UTF-16 file, which the copy would mangle.
bool WriteSettings(roll::CreditSet& set);

}  // namespace settings
