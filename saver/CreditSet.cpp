// The module's one credit set, apart from its start-up routine: the daemon's
// module shows the saver's window without the settings dialog that routine
// opens.
#include "saver/modScreenSaver.h"

namespace saver::modScreenSaver {

roll::CreditSet CreditSet;

}  // namespace saver::modScreenSaver
