#pragma once
// The screen saver's start-up module: the one credit set of the program and
// the start-up routine that picks the mode from the command line.
#include "roll/CreditSet.h"

namespace saver::modScreenSaver {

// Shared by the start-up routine, the saver window, the settings dialog and
// the settings reader and writer, for the whole run.
extern roll::CreditSet CreditSet;

// "/p" ends at once, "/c" opens the settings dialog, anything else runs the
// saver window; only the first two characters of the command line count.
void Main();

}  // namespace saver::modScreenSaver
