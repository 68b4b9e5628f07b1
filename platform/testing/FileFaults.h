#pragma once
// A seam for tests: makes a step of the file layer fail with a system error
// code, as the system itself would report it, or runs an action of the
// test's own (a signal, a look at the files) when the step comes. Only the
// test library's build of the file layer has the seam.
#include <functional>

#include "platform/detail/FileSteps.h"

namespace platform::testing {

using FileStep = detail::FileStep;

// The (skip + 1)-th occurrence of `step` from now on fails with `errnoValue`.
void FailFileStep(FileStep step, int errnoValue, int skip = 0);
// The (skip + 1)-th occurrence of `step` from now on runs `action` first,
// then the step itself.
void AtFileStep(FileStep step, std::function<void()> action, int skip = 0);
void ClearFileFaults();

}  // namespace platform::testing
