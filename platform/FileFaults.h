#pragma once
// A seam for tests: makes a step of the file layer fail with a system error
// code, as the system itself would report it, or runs an action of the
// test's own (a signal, a look at the files) when the step comes.
#include <functional>

namespace platform::testing {

enum class FileStep { OpenInput, OpenOutput, Read, Write, Sync, Close, Kill, Rename, Chmod, SyncFolder };

// The (skip + 1)-th occurrence of `step` from now on fails with `errnoValue`.
void FailFileStep(FileStep step, int errnoValue, int skip = 0);
// The (skip + 1)-th occurrence of `step` from now on runs `action` first,
// then the step itself.
void AtFileStep(FileStep step, std::function<void()> action, int skip = 0);
void ClearFileFaults();

}  // namespace platform::testing

namespace platform::detail {
// Returns the injected errno for this occurrence of `step`, or 0.
int InjectedFault(testing::FileStep step);
}  // namespace platform::detail
