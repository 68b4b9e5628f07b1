// A replacement's files in the table of open files, the same on every
// system: put there once BeginReplace has opened them, taken out again when
// the replacement is committed or abandoned. What reaches the disk is the
// system's own (BeginReplace, CommitReplace in posix/ or win32/).
#include <memory>

#include "platform/detail/FileTable.h"
#include "platform/Files.h"

namespace platform {

using namespace detail;

namespace {

// Closes the old file that the replacement holds open, when it holds one.
void closeOldFile(Replacement& r) {
    const int input = r.inputNumber;
    if (!input) return;
    r.inputNumber = 0;
    if (IsOpen(input)) StopWatching(r, *Files().at(input));
    CloseQuietly(input);
}

}  // namespace

namespace detail {

bool AddReplacement(int inputNumber, std::unique_ptr<OpenFile>& input, int outputNumber,
                    std::unique_ptr<OpenFile>& output, std::unique_ptr<Replacement>& replacement) {
    const bool hadFile = replacement->hadFile;
    if (hadFile) {
        input->in.resize(kBufferSize);
        replacement->inputNumber = inputNumber;
    } else {
        input.reset();
    }
    OpenFile& placed = *output;
    AddReplacementFiles(inputNumber, input, outputNumber, output);
    placed.replacing = std::move(replacement);
    return hadFile;
}

Commit CommitOrAbandon(int outputNumber, bool fileChanged) {
    if (fileChanged) {
        AbandonReplace(outputNumber);
        return Commit::FileChanged;
    }
    Replacement& r = *Files().at(outputNumber)->replacing;
    r.tempExists = false;  // it is the file now
    closeOldFile(r);
    const bool durable = EndReplacement(r);
    Files().erase(outputNumber);
    ReplacementOver();
    return durable ? Commit::Done : Commit::NotDurable;
}

}  // namespace detail

void AbandonReplace(int outputNumber) {
    auto it = Files().find(outputNumber);
    if (it == Files().end()) return;
    std::unique_ptr<OpenFile> f = std::move(it->second);
    Files().erase(it);
    CloseFileQuietly(*f);
    if (!f->replacing) return;
    closeOldFile(*f->replacing);
    AbandonReplacement(*f->replacing);
    ReplacementOver();
}

}  // namespace platform
