// Sequential text files by file number on the mapped drive.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/testing/FileFaults.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "tests/ReadLines.h"
#include "tests/TempDrive.h"

using namespace platform;

namespace {

using readlines::kPath;
using readlines::ReadAll;

// Runs the step and turns its outcome into a number that can be compared with the Err constants:
// the number of the RuntimeError it threw, or 0 when it threw nothing. An exception of another
// type is not caught here and fails the test.
int errorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

}  // namespace

TEST(Files, LineEndsAndLastLines) {
    TempDrive drive;
    // The bytes are a std::string built with a length where they hold a NUL, because a plain
    // literal would be cut off there. Each lone CR, lone LF or CR LF pair ends one line, so
    // "\r\n\r\n\n\r" gives four empty lines, and in "a\n\rb" the CR ends an empty line between "a"
    // and "b".
    const LineCase cases[] = {
        {"empty file", "", {}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone LF", "a\nb\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"no end on the last line", "a\r\nlast", {"a", "last"}},
        {"empty lines", "\r\n\r\n\n\r", {"", "", "", ""}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"NUL bytes stay", std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.name;
}

TEST(Files, LineEndAcrossTheReadBuffer) {
    TempDrive drive;
    // A CR LF split over the 64 KiB read buffer is still one line end.
    const std::string first(64 * 1024 - 1, 'x');
    // With 65535 letters in front, the CR is byte 65536, the last of the first 64 KiB, and the LF
    // opens the next. A reader that forgot the CR at the refill would return an extra empty line,
    // making three.
    const auto lines = ReadAll(first + "\r\nnext\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], "next");
}

TEST(Files, BytesAboveAsciiAreWindows1252) {
    TempDrive drive;
    // Bytes are decoded to UTF-8 on reading: E9 becomes C3 A9, and 80, the euro sign in
    // Windows-1252, becomes E2 82 AC. The output below takes the same text back to the single
    // bytes.
    EXPECT_EQ(ReadAll("caf\xE9 \x80\r\n"), std::vector<std::string>{"caf\xC3\xA9 \xE2\x82\xAC"});
    Open(kPath, OpenMode::Output, 2);
    PrintLine(2, "caf\xC3\xA9 \xE2\x82\xAC");
    // An empty line still writes its CR LF, hence the two line ends in the expected bytes.
    PrintLine(2, "");
    Close(2);
    EXPECT_EQ(TempDrive::Read(drive.Root() / "Windows" / "Lines.txt"), "caf\xE9 \x80\r\n\r\n");
}

TEST(Files, ErrorsOfOrdinaryUse) {
    TempDrive drive;
    EXPECT_EQ(errorOf([] { Open("c:\\Windows\\Missing.ini", OpenMode::Input, 1); }), Err::FileNotFound);
    // A failed Open must leave its number free; the later Opens reuse number 1.
    EXPECT_FALSE(IsOpen(1));
    EXPECT_EQ(errorOf([] { LineInput(3); }), Err::BadFileNameOrNumber);
    EXPECT_EQ(errorOf([] { Open("d:\\x.ini", OpenMode::Input, 1); }), Err::PathNotFound);
    EXPECT_EQ(errorOf([] { Open("c:\\Windows", OpenMode::Input, 1); }), Err::PathFileAccessError);

    TempDrive::Write(drive.Root() / "Windows" / "Lines.txt", "only\r\n");
    Open(kPath, OpenMode::Input, 1);
    // The refused second Open must not disturb the first: the reads below go on from its start.
    EXPECT_EQ(errorOf([] { Open(kPath, OpenMode::Input, 1); }), Err::FileAlreadyOpen);
    EXPECT_EQ(errorOf([] { PrintLine(1, "x"); }), Err::BadFileMode);
    EXPECT_EQ(LineInput(1), "only");
    // The CR LF after "only" ends that line and does not begin an empty one, so the second read is
    // already past the end.
    EXPECT_EQ(errorOf([] { LineInput(1); }), Err::InputPastEndOfFile);
    Close(1);
    EXPECT_FALSE(IsOpen(1));
}

TEST(Files, DriveFolderComesFromTheEnvironment) {
    TempDrive drive;
    // Neither "nested" nor "drive" exists yet, so the whole chain has to be made.
    const std::string fresh = drive.Root().string() + "/nested/drive";
    setenv("QUORVANE_DRIVE_C", fresh.c_str(), 1);
    EXPECT_EQ(HostPath("c:\\Windows\\Control.ini"), fresh + "/Windows/Control.ini");
    EXPECT_TRUE(std::filesystem::is_directory(fresh + "/Windows"));  // made when first needed
    EXPECT_EQ(HostPath("C:\\a\\b.txt"), fresh + "/a/b.txt");

    // Without QUORVANE_DRIVE_C: the data folder, else the home folder's.
    const std::string home = drive.Home().string();
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, since getpwuid returns storage that a later lookup may overwrite.
    const std::string fromDatabase = std::string(entry->pw_dir) + "/.local/share/quorvane/drive_c";
    const struct {
        const char* what;
        // No value means the variable is unset, which is a different case from set but empty.
        std::optional<std::string> dataHome, home;
        std::string folder;
    } cases[] = {
        {"XDG_DATA_HOME", drive.Root().string(), home, drive.Root().string() + "/quorvane/drive_c"},
        {"no XDG_DATA_HOME", std::nullopt, home, home + "/.local/share/quorvane/drive_c"},
        // A relative XDG_DATA_HOME is not a data folder at all: it is ignored.
        {"relative XDG_DATA_HOME", "relative/data", home, home + "/.local/share/quorvane/drive_c"},
        // Without HOME (unset or empty) the home folder comes from the
        // password database, never the root folder or the current one.
        {"HOME unset", std::nullopt, std::nullopt, fromDatabase},
        {"HOME empty", std::nullopt, "", fromDatabase},
    };
    unsetenv("QUORVANE_DRIVE_C");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.dataHome) setenv("XDG_DATA_HOME", c.dataHome->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        if (c.home) setenv("HOME", c.home->c_str(), 1);
        else unsetenv("HOME");
        // Only the name is asked for here, as the last two cases point at the user's real home
        // folder. HostPath, which makes folders, waits until HOME is back inside the test's own.
        EXPECT_EQ(DriveFolder(), c.folder);
    }
    // The folder is made where the environment points, inside the test's own folder.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(HostPath("c:\\x"), home + "/.local/share/quorvane/drive_c/x");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/quorvane/drive_c/Windows"));
}

TEST(Files, OutputNeverFollowsALink) {
    TempDrive drive;
    const auto target = drive.Root() / "elsewhere.txt";
    TempDrive::Write(target, "precious");
    std::filesystem::create_symlink(target, drive.Root() / "Windows" / "Lines.txt");
    // Opening for output empties a file, so the refusal has to come before the link's target is
    // touched.
    EXPECT_EQ(errorOf([] { Open(kPath, OpenMode::Output, 2); }), Err::PathFileAccessError);
    EXPECT_EQ(TempDrive::Read(target), "precious");
    Kill(kPath);  // removes the link, not what it points to
    EXPECT_FALSE(FileExists(kPath));
    EXPECT_EQ(TempDrive::Read(target), "precious");
}

TEST(Files, ReplaceKeepsThePermissionBitsOfTheOldFile) {
    TempDrive drive;
    const auto oldFile = drive.Root() / "Windows" / "Old.ini";
    TempDrive::Write(oldFile, "old\r\n");
    ::chmod(oldFile.c_str(), 0640);
    // Opens the old file for reading as number 1 and the new one for output as number 2. The
    // commit puts the new text under the old name and closes both numbers.
    ASSERT_TRUE(BeginReplace("c:\\Windows\\Old.ini", "c:\\Windows\\New.tmp", 1, 2));
    EXPECT_EQ(LineInput(1), "old");
    PrintLine(2, "new");
    EXPECT_EQ(CommitReplace(2), Commit::Done);
    EXPECT_EQ(TempDrive::Read(oldFile), "new\r\n");
    EXPECT_FALSE(IsOpen(1));
    EXPECT_FALSE(IsOpen(2));
    // The file and the saves' queue, which stays.
    for (const auto& entry : std::filesystem::directory_iterator(drive.Root() / "Windows"))
        if (entry.path().filename() != ".quorvane-save-lock") {
            EXPECT_EQ(entry.path().filename(), "Old.ini") << "left behind";
        }
    struct stat info {};
    ASSERT_EQ(::stat(oldFile.c_str(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(Files, InjectedFailuresReportTheirError) {
    TempDrive drive;
    struct FaultCase {
        platform::testing::FileStep step;
        int err;
        int number;
    };
    const FaultCase cases[] = {
        {platform::testing::FileStep::OpenOutput, EACCES, Err::PathFileAccessError},
        {platform::testing::FileStep::Write, ENOSPC, Err::DiskFull},
        {platform::testing::FileStep::Sync, EIO, Err::DeviceIOError},
    };
    for (const auto& c : cases) {
        platform::testing::FailFileStep(c.step, c.err);
        // The first step that throws skips the rest, so the number is that of the earliest step to
        // notice the fault.
        const int number = errorOf([] {
            Open(kPath, OpenMode::Output, 2);
            PrintLine(2, "line");
            SyncFile(2);
            Close(2);
        });
        // Close is skipped when an earlier step throws, and a number left open would make the next
        // case's Open fail for the wrong reason.
        CloseQuietly(2);
        EXPECT_EQ(number, c.number);
    }
    platform::testing::ClearFileFaults();
}
