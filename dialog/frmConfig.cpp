#include "dialog/frmConfig.h"

namespace saver {

frmConfig::frmConfig() { SetCaption("Quorvane Setup"); }

}  // namespace saver
