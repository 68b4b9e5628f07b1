#pragma once
// What the tests of saves among other writers share on every system: the
// file before, the other program's versions with and without the save's
// block, the save itself with what it said, and what becomes of a file
// that another program holds open half-written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RuntimeError.h"
#include "roll/CreditSet.h"
#include "settings/WriteSettings.h"
#include "tests/OtherWriterTexts.h"
#include "tests/RewriteSets.h"
#include "tests/TempDrive.h"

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

// The other program (`writer`, rewriting the drive's settings file in
// place with ForeignVersion(`version`)) has emptied the file, written its
// first `half` bytes and paused, the file still open for writing: the save
// does not copy the half-written file; it says so, and leaves it to the
// other program, whose whole version is there once it goes on. A save after
// that keeps its version and changes the block alone. `Writer` is the
// system's own handle on the other program: Started, WaitPaused, Continue,
// WaitEnded, Describe.
template <class Writer>
void ExpectHalfWrittenFileLeftToItsWriter(const TempDrive& drive, Writer& writer, int version, std::size_t half) {
    const std::string theirs = ForeignVersion(version);
    ASSERT_TRUE(writer.Started());
    ASSERT_TRUE(writer.WaitPaused()) << "the other program did not pause halfway; " << writer.Describe();
    ASSERT_EQ(TempDrive::Read(drive.Settings()), theirs.substr(0, half));

    const SaveOutcome outcome = Save();
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.number, 55) << outcome.report;
    EXPECT_NE(outcome.report.find("File already open"), std::string::npos) << outcome.report;
    EXPECT_NE(outcome.report.find("another program is changing this file"), std::string::npos) << outcome.report;
    EXPECT_EQ(TempDrive::Read(drive.Settings()), theirs.substr(0, half));
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});

    writer.Continue();
    ASSERT_TRUE(writer.WaitEnded()) << writer.Describe();
    EXPECT_EQ(TempDrive::Read(drive.Settings()), theirs);
    EXPECT_TRUE(Save().saved);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), ForeignVersionWithOurs(version));
}

}  // namespace otherwriters
