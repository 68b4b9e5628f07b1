#pragma once
// Inside the run time only: the checks a scroll bar's setters make before
// the backend's bar is told.
#include "platform/Types.h"

namespace platform::detail {

// Raises Invalid property value for a value outside min to max (either way
// round: a Min above Max turns the bar round).
void CheckScrollValue(Integer value, Integer min, Integer max);
// Raises Invalid property value for a SmallChange or LargeChange below 1.
void CheckScrollStep(const char* property, Integer change);

}  // namespace platform::detail
