#pragma once
// Inside the POSIX file layer only: an open file's descriptor, a file being
// replaced, and the helpers that Files.cpp and FileReplace.cpp share.
// Included by platform/detail/FileTable.h.
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/detail/FileSteps.h"
#include "platform/posix/OtherWriters.h"

namespace platform::detail {

// A file being put in the place of another one (see BeginReplace), held by
// the output file it is written through.
struct Replacement {
    std::string target;     // host path of the file replaced (a link's target)
    std::string folder;     // its folder, where the temporary file is made
    std::string tempName;   // this writer's own temporary file, in `folder`
    int folderFd = -1;      // open on `folder` and holding the save lock
    int queueFd = -1;       // this save's place in the folder's queue of saves, -1 for none
    int inputNumber = 0;    // the old file's number, 0 when there was none
    bool hadFile = false;   // there was a file to replace
    posix::CopiedFile copied;  // that file as the copy began, watched for other writers
    bool tempExists = false;
};

struct OpenFile : FileBuffers {
    int fd = -1;
    std::unique_ptr<Replacement> replacing;
};

// Runs a system call; returns errno or 0. The test library's build of the
// file layer can make the step fail first.
template <class Call>
int Attempt([[maybe_unused]] FileStep step, Call call) {
#ifdef QUORVANE_FILE_FAULTS
    if (const int injected = InjectedFault(step)) return injected;
#endif
    return call() < 0 ? errno : 0;
}

int ErrorNumberFor(int err, bool opening);
[[noreturn]] void RaiseFor(int err, const std::string& hostPath, bool opening = false);
[[noreturn]] void RaiseFor(int number, int err, const std::string& hostPath, const std::string& what);

// "a FIFO", "a character device", ... for a file that is not a regular one.
std::string KindOf(mode_t mode);

std::string FolderOf(const std::string& hostPath);

}  // namespace platform::detail
