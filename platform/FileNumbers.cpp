// Opening and closing by file number: the table of open files is the same
// on either system; only the opening and closing of the handle are the
// system's own.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/detail/FileTable.h"

namespace platform {

using namespace detail;

namespace detail {

void RequireFreeNumber(int number) {
    if (number < 1 || number > 511) Raise(Err::BadFileNameOrNumber, "file number " + std::to_string(number));
    if (IsOpen(number)) Raise(Err::FileAlreadyOpen, "file number " + std::to_string(number));
}

void RequireFreeNumbers(int inputNumber, int outputNumber) {
    for (const int number : {inputNumber, outputNumber}) RequireFreeNumber(number);
}

}  // namespace detail

void Open(std::string_view path, OpenMode mode, int fileNumber) {
    RequireFreeNumber(fileNumber);
    auto file = std::make_unique<OpenFile>();
    file->mode = mode;
    OpenHandle(*file, path);
    if (mode == OpenMode::Input) file->in.resize(kBufferSize);
    Files()[fileNumber] = std::move(file);
}

void Close(int fileNumber) {
    auto it = Files().find(fileNumber);
    if (it == Files().end()) return;  // closing a free number does nothing
    if (it->second->replacing) {
        // A replacement ends with CommitReplace or AbandonReplace only.
        AbandonReplace(fileNumber);
        Raise(Err::BadFileMode, "file number " + std::to_string(fileNumber) + " was replacing a file: abandoned");
    }
    std::unique_ptr<OpenFile> f = std::move(it->second);
    Files().erase(it);
    if (f->mode == OpenMode::Output) {
        try {
            WriteOut(*f);
        } catch (const RuntimeError&) {
            CloseFileQuietly(*f);
            throw;
        }
    }
    CloseFile(*f);
}

void CloseQuietly(int fileNumber) {
    auto it = Files().find(fileNumber);
    if (it == Files().end()) return;
    if (it->second->replacing) {
        AbandonReplace(fileNumber);
        return;
    }
    CloseFileQuietly(*it->second);
    Files().erase(it);
}

void CloseAllQuietly() {
    std::vector<int> replacing;
    for (auto& [number, f] : Files())
        if (f->replacing) replacing.push_back(number);
    for (const int number : replacing) AbandonReplace(number);
    for (auto& [number, f] : Files()) CloseFileQuietly(*f);
    Files().clear();
}

}  // namespace platform
