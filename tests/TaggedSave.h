#pragma once
// A save that rewrites c:\Windows\Control.ini through the save lock, as
// every save does, with one line more at its end: `tag`. Saves of this kind
// leave the file listing their tags in the order they held the lock.
// "ok", or "fail " and what went wrong.
#include <string>

#include "platform/Files.h"
#include "platform/RuntimeError.h"

namespace tagged {

inline std::string Save(const std::string& tag) {
    using namespace platform;
    try {
        if (BeginReplace("c:\\Windows\\Control.ini", "c:\\Windows\\ControlTemp.tmp", 1, 2))
            while (!EndOfFile(1)) CopyLine(1, 2);
        PrintLine(2, tag);
        if (CommitReplace(2) == Commit::FileChanged) return "fail another program changed the file";
        return "ok";
    } catch (const RuntimeError& error) {
        AbandonReplace(2);
        return "fail " + error.Report();
    }
}

}  // namespace tagged
