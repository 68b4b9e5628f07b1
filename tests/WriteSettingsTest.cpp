// Writing the settings block: a table of small fixture files, each rewritten
// with a known credit set and compared byte for byte with what it must
// become; then the temporary file's path taken by other files, and every
// step of the rewrite failing in turn.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/testing/FileFaults.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "roll/CreditSet.h"
#include "settings/ReadSettings.h"
#include "settings/WriteSettings.h"
#include "tests/TempDrive.h"

namespace fs = std::filesystem;
using platform::testing::FailFileStep;
using platform::testing::FileStep;

namespace {

using Texts = std::array<std::string, 7>;

roll::CreditSet makeSet(const Texts& texts, int red, int green, int blue) {
    roll::CreditSet set;
    set.LastLine = 6;
    for (std::size_t i = 0; i < texts.size(); ++i) set.CreditText[i] = texts[i];
    set.CreditText[7] = "slot 7 is never written";
    set.MaxRed = static_cast<platform::Integer>(red);
    set.MaxGreen = static_cast<platform::Integer>(green);
    set.MaxBlue = static_cast<platform::Integer>(blue);
    return set;
}

const roll::CreditSet kNew = makeSet({"New 0", "New 1", "New 2", "New 3", "New 4", "New 5", "New 6"}, 255, 125, 80);
const roll::CreditSet kEdged = makeSet({"", "  lead", "trail  ", "", " ", "mid  dle", ""}, 0, 7, -5);

std::string fixture(const std::string& name) {
    const fs::path path = fs::path(QUORVANE_FIXTURES) / "writer" / name;
    if (!fs::exists(path)) ADD_FAILURE() << "missing fixture " << path;
    return TempDrive::Read(path);
}

fs::path tempPath(const TempDrive& drive) { return drive.Root() / "Windows" / "ControlTemp.tmp"; }

bool present(const fs::path& path) { return fs::symlink_status(path).type() != fs::file_type::not_found; }

struct WriterCase {
    const char* input;  // null: no settings file at all
    const roll::CreditSet* set;
    const char* expected;
    bool replaced;  // SectionFound afterwards
};

const WriterCase kCases[] = {
    {"empty.ini", &kNew, "empty.expected", false},
    {nullptr, &kNew, "empty.expected", false},
    {"no-block.ini", &kNew, "no-block.expected", false},
    {"block-then-sections.ini", &kNew, "block-then-sections.expected", true},
    {"block-then-section-at-once.ini", &kNew, "block-then-section-at-once.expected", true},
    // A file this writer wrote keeps its shape, line for line.
    {"no-block.expected", &kNew, "no-block.expected", true},
    {"empty.expected", &kNew, "empty.expected", true},
    {"block-then-sections.expected", &kNew, "block-then-sections.expected", true},
    {"header-blank-after.ini", &kNew, "header-blank-after.expected", false},
    {"header-other-case.ini", &kNew, "header-other-case.expected", false},
    {"two-blocks-apart.ini", &kNew, "two-blocks-apart.expected", true},
    {"two-blocks-back-to-back.ini", &kNew, "two-blocks-back-to-back.expected", true},
    {"blank-edged-lines.ini", &kEdged, "blank-edged-lines.expected", true},
    {"block-at-end.ini", &kNew, "block-at-end.expected", true},
    {"block-cut-short.ini", &kNew, "block-cut-short.expected", true},
    {"header-on-last-line.ini", &kNew, "header-on-last-line.expected", true},
    {"ten-lines-dropped.ini", &kNew, "ten-lines-dropped.expected", true},
    {"bytes-and-line-ends.ini", &kNew, "bytes-and-line-ends.expected", false},
};

}  // namespace

TEST(WriteSettings, FixtureTable) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.input ? c.input : "no settings file");
        TempDrive drive;
        if (c.input) TempDrive::Write(drive.Settings(), fixture(c.input));
        roll::CreditSet set = *c.set;
        set.SectionFound = c.replaced ? platform::False : platform::True;  // the writer sets it either way
        settings::WriteSettings(set);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), fixture(c.expected));
        EXPECT_EQ(set.SectionFound, c.replaced ? platform::True : platform::False);
        EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
        EXPECT_FALSE(platform::IsOpen(1));
        EXPECT_FALSE(platform::IsOpen(2));
        // Only SectionFound of the set changes.
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(set.CreditText[i], c.set->CreditText[i]);
        EXPECT_EQ(set.MaxRed, c.set->MaxRed);
        EXPECT_EQ(set.MaxGreen, c.set->MaxGreen);
        EXPECT_EQ(set.MaxBlue, c.set->MaxBlue);
    }
}

// Another program's section of three lines, the last without a line end; a
// first OK appends the block, a second one (other texts, red 0) replaces it.
TEST(WriteSettings, WorkedExampleToTheByte) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), fixture("example.ini"));
    roll::CreditSet set;
    set.LastLine = 6;
    roll::ApplyDefaults(set);
    settings::WriteSettings(set);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), fixture("example-first.expected"));
    EXPECT_EQ(set.SectionFound, platform::False);

    for (int i = 0; i < 7; ++i) set.CreditText[static_cast<std::size_t>(i)] = "Second " + std::to_string(i);
    set.MaxRed = 0;
    settings::WriteSettings(set);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), fixture("example-second.expected"));
    EXPECT_EQ(set.SectionFound, platform::True);

    // The reader finds what was written.
    roll::CreditSet read;
    settings::ReadSettings(read);
    EXPECT_EQ(read.SectionFound, platform::True);
    EXPECT_EQ(read.CreditText[6], "Second 6");
    EXPECT_EQ(read.MaxRed, 0);
    EXPECT_EQ(read.MaxGreen, 125);
    EXPECT_EQ(read.MaxBlue, 80);
}

TEST(WriteSettings, TextOutsideAsciiIsStoredInWindows1252) {
    TempDrive drive;
    roll::CreditSet set = kNew;
    set.CreditText[0] = "caf\xC3\xA9 \xE2\x82\xAC 5";           // é and the euro sign
    set.CreditText[1] = "\xE2\x80\x9Cquoted\xE2\x80\x9D \xC3\xBF";  // curly quotes, ÿ
    settings::WriteSettings(set);
    const std::string bytes = TempDrive::Read(drive.Settings());
    EXPECT_NE(bytes.find("\r\ncaf\xE9 \x80 5\r\n\x93quoted\x94 \xFF\r\n"), std::string::npos) << bytes;
}

// The file system's own rules (links, permission bits, errno) are POSIX's;
// the Windows writer has tests of its own.
#ifndef _WIN32
// Whatever stands at the temporary file's path, or at another writer's
// temporary path, is left by a writer that was killed: it is removed (a link
// itself, never what it leads to), never written through, and never stands
// in the way of the save; the settings file's permission bits stay.
TEST(WriteSettings, StaleFilesAtTemporaryPaths) {
    enum class Kind { Stale, ReadOnly, LinkToOtherFile, DanglingLink, KilledWritersOwn, CannotBeRemoved, Folder };
    const struct {
        const char* name;
        Kind kind;
        const char* left;  // what stays in the Windows folder besides the settings file, or null
    } cases[] = {
        {"a longer stale file", Kind::Stale, nullptr},
        {"a read-only file", Kind::ReadOnly, nullptr},
        {"a link to another file", Kind::LinkToOtherFile, nullptr},
        {"a link to nothing", Kind::DanglingLink, nullptr},
        {"a killed writer's own temporary file", Kind::KilledWritersOwn, nullptr},
        {"a stale file that cannot be removed", Kind::CannotBeRemoved, "ControlTemp.tmp"},
        {"a folder", Kind::Folder, "ControlTemp.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        TempDrive::Write(drive.Settings(), fixture("block-then-sections.ini"));
        fs::permissions(drive.Settings(), fs::perms(0640));
        const fs::path other = drive.Root() / "other.txt";
        const fs::path nowhere = drive.Root() / "nowhere.txt";
        TempDrive::Write(other, "belongs to someone else\r\n");
        std::string stale;
        for (int i = 0; i < 2000; ++i) stale += "stale line\r\n";
        switch (c.kind) {
        case Kind::Stale: TempDrive::Write(tempPath(drive), stale); break;
        case Kind::ReadOnly:
            TempDrive::Write(tempPath(drive), stale);
            fs::permissions(tempPath(drive), fs::perms::owner_read | fs::perms::group_read);
            break;
        case Kind::LinkToOtherFile: fs::create_symlink(other, tempPath(drive)); break;
        case Kind::DanglingLink: fs::create_symlink(nowhere, tempPath(drive)); break;
        case Kind::KilledWritersOwn:
            TempDrive::Write(drive.Root() / "Windows" / "ControlTemp.tmp.k3x9q0ab", stale.substr(0, 100));
            break;
        case Kind::CannotBeRemoved:
            TempDrive::Write(tempPath(drive), stale);
            FailFileStep(FileStep::Unlink, EPERM);
            break;
        case Kind::Folder: fs::create_directory(tempPath(drive)); break;
        }
        roll::CreditSet set = kNew;
        settings::WriteSettings(set);
        platform::testing::ClearFileFaults();
        EXPECT_EQ(TempDrive::Read(drive.Settings()), fixture("block-then-sections.expected"));
        EXPECT_EQ(fs::symlink_status(drive.Settings()).type(), fs::file_type::regular);
        EXPECT_EQ(fs::status(drive.Settings()).permissions(), fs::perms(0640));
        EXPECT_EQ(drive.TemporaryFiles(), c.left ? std::vector<std::string>{c.left} : std::vector<std::string>{});
        EXPECT_EQ(TempDrive::Read(other), "belongs to someone else\r\n");
        EXPECT_FALSE(present(nowhere));
    }
}

TEST(WriteSettings, KeepsThePermissionBitsOfTheSettingsFile) {
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0444)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDrive drive;
        TempDrive::Write(drive.Settings(), fixture("no-block.ini"));
        fs::permissions(drive.Settings(), mode);
        roll::CreditSet set = kNew;
        settings::WriteSettings(set);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), fixture("no-block.expected"));
        EXPECT_EQ(fs::status(drive.Settings()).permissions(), mode);
    }
}

namespace {

// A settings file large enough that reading and writing it take several
// buffers, with the block in its middle.
std::string largeSettings() {
    std::string bytes;
    for (int i = 0; bytes.size() < 200 * 1024; ++i)
        bytes += "[Section " + std::to_string(i) + "]\r\nkey=" + std::string(40, 'v') + "\r\n";
    bytes += fixture("block-then-sections.ini");
    for (int i = 0; i < 2000; ++i) bytes += "after=" + std::to_string(i) + "\r\n";
    return bytes;
}

void expectNothingChanged(const TempDrive& drive, const std::string& before, const platform::RuntimeError& error,
                          const std::string& reason) {
    EXPECT_EQ(TempDrive::Read(drive.Settings()), before) << "the settings file changed";
    EXPECT_EQ(fs::status(drive.Settings()).permissions(), fs::perms(0640));
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{}) << "the temporary file was left behind";
    EXPECT_FALSE(platform::IsOpen(1));
    EXPECT_FALSE(platform::IsOpen(2));
    EXPECT_NE(error.Report().find("c:\\Windows\\Control.ini"), std::string::npos) << error.Report();
    EXPECT_NE(error.Report().find(reason), std::string::npos) << error.Report();
}

}  // namespace

// Each step of the rewrite fails in turn, through the file layer's seam: the
// settings file is left exactly as it was, the temporary file is gone, both
// files are closed, the error names the file and the reason, and the next
// save succeeds. (The settings file, open for reading only, is closed once
// the new file is in its place: nothing is left for its closing to fail.)
TEST(WriteSettings, EveryFailureLeavesTheSettingsFileAsItWas) {
    const struct {
        const char* name;
        FileStep step;
        int error;
        int skip;
    } cases[] = {
        {"settings file cannot be opened", FileStep::OpenInput, EACCES, 0},
        {"temporary file cannot be made", FileStep::OpenOutput, EACCES, 0},
        {"temporary file on a read-only disk", FileStep::OpenOutput, EROFS, 0},
        {"first read fails", FileStep::Read, EIO, 0},
        {"a read in the middle fails", FileStep::Read, EIO, 2},
        {"first write, disk full", FileStep::Write, ENOSPC, 0},
        {"a later write, disk full", FileStep::Write, ENOSPC, 2},
        {"quota exceeded", FileStep::Write, EDQUOT, 1},
        {"a file-size limit (RLIMIT_FSIZE) is met", FileStep::Write, EFBIG, 1},
        {"sync fails", FileStep::Sync, EIO, 0},
        {"closing the temporary file fails", FileStep::Close, EIO, 0},
        {"permission bits cannot be given", FileStep::Chmod, EPERM, 0},
        {"replace fails", FileStep::Rename, EACCES, 0},
        {"replace fails, file busy", FileStep::Rename, EBUSY, 0},
    };
    const std::string before = largeSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        TempDrive::Write(drive.Settings(), before);
        fs::permissions(drive.Settings(), fs::perms(0640));
        platform::testing::ClearFileFaults();
        FailFileStep(c.step, c.error, c.skip);
        roll::CreditSet set = kNew;
        try {
            settings::WriteSettings(set);
            ADD_FAILURE() << "the save did not fail";
        } catch (const platform::RuntimeError& error) {
            expectNothingChanged(drive, before, error, std::strerror(c.error));
        }
        platform::testing::ClearFileFaults();
        // Nothing is left that stands in the way of the next save.
        settings::WriteSettings(set);
        const std::string after = TempDrive::Read(drive.Settings());
        EXPECT_NE(after, before);
        EXPECT_NE(after.find("\r\n[Screen Saver.OdrelCredits]\r\nNew 0\r\n"), std::string::npos);
    }
}

#endif  // _WIN32

// Failures the file system itself gives, without the seam.
TEST(WriteSettings, FailuresOfTheFileSystem) {
    {
        SCOPED_TRACE("a folder where the settings file should be");
        TempDrive drive;
        fs::create_directory(drive.Settings());
        TempDrive::Write(drive.Settings() / "inside.txt", "kept");
        roll::CreditSet set = kNew;
        EXPECT_THROW(settings::WriteSettings(set), platform::RuntimeError);
        EXPECT_EQ(TempDrive::Read(drive.Settings() / "inside.txt"), "kept");
        EXPECT_FALSE(present(tempPath(drive)));
    }
    {
        SCOPED_TRACE("a character Windows-1252 cannot hold");
        TempDrive drive;
        TempDrive::Write(drive.Settings(), fixture("block-then-sections.ini"));
        roll::CreditSet set = kNew;
        set.CreditText[3] = "snow \xE2\x98\x83";
        EXPECT_THROW(settings::WriteSettings(set), platform::RuntimeError);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), fixture("block-then-sections.ini"));
        EXPECT_FALSE(present(tempPath(drive)));
        EXPECT_FALSE(platform::IsOpen(1));
        EXPECT_FALSE(platform::IsOpen(2));
    }
}
