#pragma once
// A seam for tests: makes the next drawing of the native label renderer send
// a request the X server refuses, as a failing server would, so that the
// fall back to QPainter can be seen. Only the test library's build of the
// renderer has the seam.
namespace platform::testing {

void FailNextRenderRequest();

}  // namespace platform::testing
