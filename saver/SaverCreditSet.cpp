// The saver's one credit set, apart from its start-up routine: a program that
// shows the saver window without the rest of the saver (QuorvaneWayland)
// links it with FrmMain alone.
#include "saver/modScreenSaver.h"

namespace saver::modScreenSaver {

roll::CreditSet CreditSet;

}  // namespace saver::modScreenSaver
