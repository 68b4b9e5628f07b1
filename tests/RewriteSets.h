#pragma once
// The two credit sets that the crash-consistency test and its rewriting
// helper process alternate between, and the settings file they start from.
#include <string>

#include "roll/CreditSet.h"

namespace rewrite {

inline roll::CreditSet Set(int which) {
    roll::CreditSet set;
    set.LastLine = 6;
    for (std::size_t i = 0; i < 7; ++i)
        set.CreditText[i] = (which == 0 ? "First set, line " : "Second set, a longer line ") + std::to_string(i);
    set.MaxRed = static_cast<platform::Integer>(which == 0 ? 255 : 10);
    set.MaxGreen = static_cast<platform::Integer>(which == 0 ? 125 : 200);
    set.MaxBlue = static_cast<platform::Integer>(which == 0 ? 80 : -300);
    return set;
}

// The set that writer `writer` saves the `save`-th time in the concurrent
// saves test: its first credit line names both, so that a file tells which
// save put its block there.
inline roll::CreditSet Tagged(int writer, int save) {
    roll::CreditSet set = Set(writer % 2);
    set.CreditText[0] = "Writer " + std::to_string(writer) + " save " + std::to_string(save);
    set.MaxRed = static_cast<platform::Integer>(writer);
    set.MaxGreen = static_cast<platform::Integer>(save);
    return set;
}

// Other programs' sections, about 200 kB, so that a rewrite takes long
// enough for kills to land inside it.
inline std::string OtherSections() {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        if (i % 25 == 0) text += "[Program " + std::to_string(i / 25) + "]\r\n";
        text += "Key" + std::to_string(i) + "=the value that another program keeps here\r\n";
    }
    return text;
}

}  // namespace rewrite
