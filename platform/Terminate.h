#pragma once
// Ending on SIGTERM, as the screen-saver daemon ends its modules.

namespace platform {

// From now on SIGTERM ends the program at once with status 0, wherever it is
// (in the event loop or waiting on the X server). The end happens in the
// signal handler itself: asking the event loop to quit from a handler is not
// safe there and was seen to leave the program running.
void EndOnTerminate();

}  // namespace platform
