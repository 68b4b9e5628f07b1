#pragma once
// What the tests of saves among other writers share on every system: the
// file before, the other program's versions with and without the save's
// block, and the save itself with what it said.
#include <string>

#include "platform/RuntimeError.h"
#include "roll/CreditSet.h"
#include "settings/WriteSettings.h"
#include "tests/OtherWriterTexts.h"
#include "tests/RewriteSets.h"

namespace otherwriters {

// The block in the file before the save, and the one the save writes.
inline const roll::CreditSet kOld = rewrite::Tagged(0, 0);
inline const roll::CreditSet kOurs = rewrite::Tagged(1, 1);

inline std::string SettingsWith(const std::string& marker, const roll::CreditSet& set) {
    return WithBlock(marker, Block(set));
}
inline std::string Before() { return SettingsWith("", kOld); }
// The other program's `n`-th version: the file with a section of its own
// first; the same with the save's block put in.
inline std::string ForeignVersion(int n) {
    return SettingsWith("[Foreign]\r\nVersion=" + std::to_string(n) + "\r\n", kOld);
}
inline std::string ForeignVersionWithOurs(int n) {
    return SettingsWith("[Foreign]\r\nVersion=" + std::to_string(n) + "\r\n", kOurs);
}

struct SaveOutcome {
    bool saved = false;
    int number = 0;
    std::string report;
};

// The settings dialog's save of kOurs: whether it said saved, or the
// run-time error's number and report.
inline SaveOutcome Save() {
    roll::CreditSet set = kOurs;
    SaveOutcome outcome;
    try {
        settings::WriteSettings(set);
        outcome.saved = true;
    } catch (const platform::RuntimeError& error) {
        outcome.number = error.Number();
        outcome.report = error.Report();
    }
    return outcome;
}

}  // namespace otherwriters
