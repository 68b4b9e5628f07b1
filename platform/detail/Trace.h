#pragma once
// Inside the run time only: optional traces for measuring a running program
// from outside, switched on by environment variables and off (one test of a
// flag) otherwise:
//
//   QUORVANE_TRACE_FIRST_PAINT=<file>  when a window's first paint has been
//       drawn (just before Qt hands it to the window system), the run time
//       writes one line to the file: the wall-clock time (CLOCK_REALTIME) in
//       microseconds since 1970, a blank, and how the labels were drawn:
//       "xrender" (the native renderer on X11) or "qpainter".
//   QUORVANE_TRACE_TICKS=<file>  one line per timer tick, written as the tick
//       starts: the monotonic time (CLOCK_MONOTONIC) in microseconds. Lines
//       are buffered and written out at least once a second.
//   QUORVANE_TRACE_MASKS=<file>  every text mask the X11 label renderer
//       uploads, with the label's place and the ticks started so far, so that
//       a bare client can draw the very same coverage (see XRenderLabels).
namespace platform::trace {

// Called by the run time at the end of every paint of a form, with how its
// labels were drawn ("xrender" or "qpainter").
void Painted(const char* renderer);
// Called by the run time as a timer tick starts.
void TickStarted();
// The timer ticks started so far in the process.
long long TicksStarted();

}  // namespace platform::trace
