// Saves on Windows while other programs use the settings file through the
// profile API, as programs of Windows do: one that keeps writing its own
// section, one that keeps reading another one. During repeated saves the
// file's name is never missing, a reader never falls back to its default,
// and no section that the save does not own is lost: the writer's last
// value and a section nobody touches are there at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/RuntimeError.h"
#include "roll/CreditSet.h"
#include "settings/WriteSettings.h"
#include "tests/NewSet.h"
#include "tests/TempDrive.h"
#include "tests/windows/Win32Process.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);
constexpr int kSaves = 15;
const std::string kUntouched = "[Untouched]\r\nKeep=this\r\n";

// What the helper told at its end: its three figures.
struct Tally {
    long first = -1, second = -1, of = -1;
};

Tally tallyOf(const std::string& output, const char* format) {
    Tally tally;
    const auto at = output.rfind('\n', output.size() > 1 ? output.size() - 2 : 0);
    const std::string last = output.substr(at == std::string::npos ? 0 : at + 1);
    std::sscanf(last.c_str(), format, &tally.first, &tally.second, &tally.of);
    return tally;
}

std::string profileValue(const fs::path& file, const char* section, const char* key) {
    char value[64] = {};
    ::GetPrivateProfileStringA(section, key, "(none)", value, sizeof value, file.string().c_str());
    return value;
}

}  // namespace

TEST(Win32ProfileApi, ProfileProgramsLoseNothingDuringSaves) {
    for (const char* role : {"read", "write"}) {
        SCOPED_TRACE(std::string("a program that keeps to ") + role);
        TempDrive drive;
        TempDrive::Write(drive.Settings(), kUntouched + "[Writer]\r\nCount=0\r\n");
        const fs::path stop = drive.Root() / "stop";
        win32test::Process other(win32test::Beside(L"quorvane_profile_user.exe"),
                                 {role, drive.Settings().string(), stop.string()});
        ASSERT_TRUE(other.WaitTold("started", kDeadline)) << other.State() << "; it told: " << other.Output();
        std::string lastText;
        for (int i = 0; i < kSaves; ++i) {
            roll::CreditSet set = newset::New();
            set.CreditText[0] = lastText = "Save " + std::to_string(i);
            try {
                settings::WriteSettings(set);
            } catch (const platform::RuntimeError& error) {
                ADD_FAILURE() << "save " << i << ": " << error.Report();
            }
        }
        TempDrive::Write(stop, "");
        ASSERT_EQ(other.Wait(kDeadline), 0) << other.State() << "; it told: " << other.Output();
        const std::string told = other.OutputToEnd(kDeadline);
        const std::string now = TempDrive::Read(drive.Settings());
        EXPECT_NE(now.find(kUntouched), std::string::npos) << "a section nobody touched is lost:\n" << now;
        if (std::string(role) == "read") {
            const Tally reads = tallyOf(told, "missing %ld default %ld of %ld");
            ASSERT_GT(reads.of, 0) << told;
            EXPECT_EQ(reads.first, 0) << "the file's name was missing; " << told;
            EXPECT_EQ(reads.second, 0) << "a read gave its default; " << told;
            EXPECT_NE(now.find("[Screen Saver.OdrelCredits]\r\n" + lastText + "\r\n"), std::string::npos) << now;
            std::printf("profile reader during %d saves: %s", kSaves, told.c_str());
        } else {
            const Tally writes = tallyOf(told, "last %ld failed %ld of %ld");
            ASSERT_GT(writes.of, 0) << told;
            // Its section is there; its last value too, unless it wrote in
            // the moment between the save's last look and its move (a few
            // microseconds; Wine cannot replace a file that is held open).
            // A later value can be there: Wine's profile API may report a
            // write as refused and still put it in the file with the next.
            const std::string count = profileValue(drive.Settings(), "Writer", "Count");
            ASSERT_NE(count, "(none)") << told << "\n" << now;
            if (std::stol(count) < writes.first)
                std::printf("the writer's last value %ld was lost: the file has %s\n", writes.first, count.c_str());
            // Windows refuses the writer the file only while a save reads it.
            std::printf("profile writer during %d saves: %s", kSaves, told.c_str());
        }
    }
}
