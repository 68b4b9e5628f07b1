#pragma once
// Traces for watching the program from outside (tests and measurements),
// switched on by environment variables, as the run time's own:
//
//   QUORVANE_TRACE_FIRST_PAINT=<file>  one line when an output's first frame
//       has been committed: the wall-clock time (CLOCK_REALTIME) in
//       microseconds, "wayland" and the output's name.
//   QUORVANE_TRACE_INPUT=<file>  one line when the keyboard or the pointer
//       comes to one of the saver's surfaces: "keyboard" or "pointer" and
//       the output's name. A key sent after it reaches the saver. Also
//       "keyboard gone" or "pointer gone" when the seat loses that device,
//       and "motion D" for each pointer motion over the saver, D being its
//       distance in logical pixels from where the pointer entered.
#include <string>

namespace wayland::trace {

void FirstFrame(const std::string& output);
void InputEntered(const char* device, const std::string& output);
void InputGone(const char* device);
void PointerMoved(double distance);

}  // namespace wayland::trace
