#pragma once
// A seam for tests: makes a step of the file layer fail with a system error
// code, as the system itself would report it.
namespace platform::testing {

enum class FileStep { OpenInput, OpenOutput, Read, Write, Sync, Close, Kill, Rename, Chmod, SyncFolder };

// The (skip + 1)-th occurrence of `step` from now on fails with `errnoValue`.
void FailFileStep(FileStep step, int errnoValue, int skip = 0);
void ClearFileFaults();

}  // namespace platform::testing

namespace platform::detail {
// Returns the injected errno for this occurrence of `step`, or 0.
int InjectedFault(testing::FileStep step);
}  // namespace platform::detail
