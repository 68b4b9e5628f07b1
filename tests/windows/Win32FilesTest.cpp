// The Win32 file layer: drive c: on Windows, reading through handles, the
// share modes that keep a file whole while it is read, and Windows' errors
// as the run time's error numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/testing/FileFaults.h"
#include "tests/TempDrive.h"
#include "tests/windows/Win32Files.h"

using namespace platform;
using win32test::Handle;
using win32test::OutcomeOf;

namespace {

const char* const kPath = "c:\\Windows\\Lines.txt";

std::filesystem::path linesFile(const TempDrive& drive) { return drive.Root() / "Windows" / "Lines.txt"; }

std::vector<std::string> readAll(const TempDrive& drive, const std::string& bytes) {
    TempDrive::Write(linesFile(drive), bytes);
    Open(kPath, OpenMode::Input, 1);
    std::vector<std::string> lines;
    while (!EndOfFile(1)) lines.push_back(LineInput(1));
    Close(1);
    return lines;
}

}  // namespace

// Without the drive override the settings file is the real one on drive c:.
TEST(Win32Files, DriveCIsTheRealDriveUnlessOverridden) {
    TempDrive drive;
    EXPECT_EQ(HostPath("c:\\Windows\\Control.ini"), drive.Root().string() + "\\Windows\\Control.ini");
    EXPECT_EQ(HostPath("C:/a/b.txt"), drive.Root().string() + "\\a\\b.txt");
    const std::string fresh = drive.Root().string() + "\\nested\\drive";
    testenv::Set("QUORVANE_DRIVE_C", fresh);
    EXPECT_EQ(HostPath("c:\\Windows\\x.ini"), fresh + "\\Windows\\x.ini");
    EXPECT_TRUE(std::filesystem::is_directory(fresh + "\\Windows")) << "the drive's Windows folder is made";
    EXPECT_EQ(OutcomeOf([] { HostPath("d:\\x.ini"); }).number, Err::PathNotFound);

    testenv::Unset("QUORVANE_DRIVE_C");
    EXPECT_EQ(DriveFolder(), "c:");
    EXPECT_EQ(HostPath("c:\\Windows\\Control.ini"), "c:\\Windows\\Control.ini");
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(windows), "c:\\Windows"));
}

TEST(Win32Files, LinesThroughHandles) {
    TempDrive drive;
    const std::string longLine(64 * 1024 - 1, 'x');  // its CR LF straddles the read buffer
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"mixed line ends, last without one", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"Windows-1252", "caf\xE9 \x80\r\n", {"caf\xC3\xA9 \xE2\x82\xAC"}},
        {"a line end across the buffer", longLine + "\r\nnext\r\n", {longLine, "next"}},
    };
    for (const auto& c : cases) EXPECT_EQ(readAll(drive, c.bytes), c.lines) << c.name;

    Open(kPath, OpenMode::Output, 2);
    PrintLine(2, "caf\xC3\xA9");
    PrintLine(2, "");
    SyncFile(2);
    Close(2);
    EXPECT_EQ(TempDrive::Read(linesFile(drive)), "caf\xE9\r\n\r\n");
}

// A file being read is shared for reading only: a program that would write
// it in place meanwhile (the profile API does) is refused, and a reader
// waits for a program that is writing it to be done.
TEST(Win32Files, ReadingKeepsWritersOut) {
    TempDrive drive;
    TempDrive::Write(linesFile(drive), "one\r\ntwo\r\n");
    Open(kPath, OpenMode::Input, 1);
    {
        Handle writer(linesFile(drive), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_EQ(writer.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        Handle reader(linesFile(drive), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        EXPECT_TRUE(reader.IsOpen()) << "other readers are welcome";
    }
    EXPECT_EQ(LineInput(1), "one");
    Close(1);

    // A writer busy with the file for a moment: opening waits for it.
    auto writer = std::make_unique<Handle>(linesFile(drive), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer->IsOpen());
    auto opened = std::async(std::launch::async, [] {
        Open(kPath, OpenMode::Input, 1);
        std::string first = LineInput(1);
        Close(1);
        return first;
    });
    EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the file was read while another program was writing it";
    writer.reset();
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(opened.get(), "one");

    // One that does not let go: after a short while, "Permission denied".
    Handle stubborn(linesFile(drive), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const auto outcome = OutcomeOf([] { Open(kPath, OpenMode::Input, 1); });
    EXPECT_EQ(outcome.number, Err::PermissionDenied) << outcome.report;
    EXPECT_FALSE(IsOpen(1));
}

// Windows' own errors, real and injected, become the run time's numbers,
// with the system's text in the report.
TEST(Win32Files, WindowsErrorsAsRunTimeErrors) {
    TempDrive drive;
    EXPECT_EQ(OutcomeOf([] { Open("c:\\Windows\\Missing.ini", OpenMode::Input, 1); }).number, Err::FileNotFound);
    EXPECT_EQ(OutcomeOf([] { Open("c:\\NoSuchFolder\\x.ini", OpenMode::Input, 1); }).number, Err::PathNotFound);
    EXPECT_EQ(OutcomeOf([] { Open("c:\\Windows", OpenMode::Input, 1); }).number, Err::PathFileAccessError);
    EXPECT_EQ(OutcomeOf([] { Kill("c:\\Windows"); }).number, Err::PathFileAccessError);
    EXPECT_EQ(OutcomeOf([] { Kill("c:\\Windows\\Missing.ini"); }).number, Err::FileNotFound);
    TempDrive::Write(linesFile(drive), "x\r\n");
    TempDrive::Write(drive.Root() / "Windows" / "Other.txt", "y\r\n");
    EXPECT_EQ(OutcomeOf([] { Name(kPath, "c:\\Windows\\Other.txt"); }).number, Err::FileAlreadyExists);
    Name(kPath, "c:\\Windows\\Moved.txt");
    EXPECT_TRUE(FileExists("c:\\Windows\\Moved.txt"));
    EXPECT_FALSE(FileExists(kPath));

    const struct {
        platform::testing::FileStep step;
        DWORD error;
        int number;
    } cases[] = {
        {platform::testing::FileStep::OpenOutput, ERROR_ACCESS_DENIED, Err::PathFileAccessError},
        {platform::testing::FileStep::OpenOutput, ERROR_SHARING_VIOLATION, Err::PermissionDenied},
        {platform::testing::FileStep::OpenOutput, ERROR_PATH_NOT_FOUND, Err::PathNotFound},
        {platform::testing::FileStep::Write, ERROR_DISK_FULL, Err::DiskFull},
        {platform::testing::FileStep::Write, ERROR_HANDLE_DISK_FULL, Err::DiskFull},
        {platform::testing::FileStep::Write, ERROR_WRITE_FAULT, Err::DeviceIOError},
        {platform::testing::FileStep::Sync, ERROR_CRC, Err::DeviceIOError},
        {platform::testing::FileStep::Close, ERROR_INVALID_HANDLE, Err::PathFileAccessError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        platform::testing::FailFileStep(c.step, static_cast<int>(c.error));
        const auto outcome = OutcomeOf([] {
            Open(kPath, OpenMode::Output, 2);
            PrintLine(2, "line");
            SyncFile(2);
            Close(2);
        });
        CloseQuietly(2);
        EXPECT_EQ(outcome.number, c.number) << outcome.report;
        EXPECT_NE(outcome.report.find("Lines.txt"), std::string::npos) << outcome.report;
        EXPECT_NE(outcome.report.find("Windows error " + std::to_string(c.error)), std::string::npos)
            << outcome.report;
    }
}
