#pragma once
// Inside the run time only: the steps of the file layer that the system can
// make fail, each with its own system error code.
namespace platform::detail {

// LockBytes: a byte-range lock of the saves' queue (POSIX). A new step
// goes last: the test seam's table is as long as the last step says.
enum class FileStep { OpenInput, OpenOutput, Read, Write, Sync, Close, Unlink, Rename, Chmod, SyncFolder, LockBytes };

#ifdef QUORVANE_FILE_FAULTS
// Only in the test library's build of the file layer: the error code a test
// asked for at this occurrence of `step`, or 0.
int InjectedFault(FileStep step);
#endif

}  // namespace platform::detail
