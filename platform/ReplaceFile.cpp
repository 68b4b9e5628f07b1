// The save's copy loop, the same on every system: the file is copied into a
// replacement and put in place, and copied again while another program
// changes it under the copy, a few times at most. What reaches the disk is
// the system's own (BeginReplace, CommitReplace in posix/ or win32/).
#include <string>

#include "platform/detail/FileTable.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"

namespace platform {

namespace {

// How many times a save copies the file when other programs keep changing
// it under the copy.
constexpr int kCopies = 5;

}  // namespace

bool ReplaceFile(std::string_view path, std::string_view temporaryPath, int inputNumber, int outputNumber,
                 const std::function<void(bool hadFile)>& write) {
    // Checked before anything is opened: the clean-up below closes both
    // numbers, which must not be another caller's files.
    detail::RequireFreeNumbers(inputNumber, outputNumber);
    for (int copy = 1;; ++copy) {
        Commit outcome = Commit::FileChanged;
        try {
            write(BeginReplace(path, temporaryPath, inputNumber, outputNumber));
            outcome = CommitReplace(outputNumber);
        } catch (...) {
            AbandonReplace(outputNumber);
            CloseQuietly(inputNumber);
            throw;
        }
        if (outcome != Commit::FileChanged) return outcome == Commit::Done;
        if (copy == kCopies)
            Raise(Err::FileAlreadyOpen, HostPath(path) + ": " + detail::kChangingMessage + " (it changed it during each of " +
                                            std::to_string(kCopies) +
                                            " copies); it was left as that program left it, and nothing of this "
                                            "save was written");
    }
}

}  // namespace platform
