// The settings writer on Windows: every step failing with Windows' own
// errors, a standard user refused the Windows folder, the save lock, other
// programs holding the file, the replaced file's attributes, and what
// killed writers leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/testing/FileFaults.h"
#include "roll/CreditSet.h"
#include "settings/ReadSettings.h"
#include "settings/WriteSettings.h"
#include "tests/NewSet.h"
#include "tests/TempDrive.h"
#include "tests/windows/Win32Files.h"

#include <aclapi.h>
#include <sddl.h>

namespace fs = std::filesystem;
using platform::testing::FailFileStep;
using platform::testing::FileStep;
using win32test::Handle;
using win32test::OutcomeOf;

namespace {

using newset::kOther;
using newset::kSaved;

// Everything in the Windows folder but the settings file and its lock file.
std::vector<std::string> leftBehind(const TempDrive& drive) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(drive.Root() / "Windows")) {
        const std::string name = entry.path().filename().string();
        if (name != "Control.ini" && name != "Control.ini.lock") names.push_back(name);
    }
    return names;
}

void expectUnchanged(const TempDrive& drive, const std::string& before) {
    EXPECT_EQ(TempDrive::Read(drive.Settings()), before) << "the settings file changed";
    EXPECT_EQ(leftBehind(drive), std::vector<std::string>{});
    EXPECT_FALSE(platform::IsOpen(1));
    EXPECT_FALSE(platform::IsOpen(2));
}

// Saves on a thread of its own, so that the test can hold the file meanwhile.
std::future<win32test::Outcome> saveAsync() {
    return std::async(std::launch::async, [] {
        return OutcomeOf([] {
            roll::CreditSet set = newset::New();
            settings::WriteSettings(set);
        });
    });
}

}  // namespace

// Each step failing in turn with an error Windows gives: the settings file
// is as it was, nothing is left beside it, both numbers are free, the lock
// is released (the next save succeeds) and the report names the file.
TEST(Win32Writer, EveryFailureLeavesTheSettingsFileAsItWas) {
    const struct {
        const char* name;
        FileStep step;
        DWORD error;
        int skip;
        int number;
    } cases[] = {
        {"the lock file cannot be made", FileStep::OpenOutput, ERROR_TOO_MANY_OPEN_FILES, 0, 75},
        {"the settings file is held", FileStep::OpenInput, ERROR_SHARING_VIOLATION, 0, 70},
        {"the temporary file cannot be made", FileStep::OpenOutput, ERROR_DISK_FULL, 1, 61},
        {"a read fails", FileStep::Read, ERROR_READ_FAULT, 0, 57},
        {"the disk is full", FileStep::Write, ERROR_DISK_FULL, 0, 61},
        {"the quota is used up", FileStep::Write, ERROR_DISK_QUOTA_EXCEEDED, 0, 61},
        {"flushing fails", FileStep::Sync, ERROR_CRC, 0, 57},
        {"closing the temporary file fails", FileStep::Close, ERROR_INVALID_HANDLE, 0, 75},
        {"moving the new file over the old one fails", FileStep::Rename, ERROR_UNABLE_TO_MOVE_REPLACEMENT, 0, 75},
        {"moving the new file over the old one fails on the disk", FileStep::Rename, ERROR_WRITE_FAULT, 0, 57},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        TempDrive::Write(drive.Settings(), kOther);
        FailFileStep(c.step, static_cast<int>(c.error), c.skip);
        const auto outcome = OutcomeOf([] {
            roll::CreditSet set = newset::New();
            settings::WriteSettings(set);
        });
        platform::testing::ClearFileFaults();
        EXPECT_EQ(outcome.number, c.number) << outcome.report;
        EXPECT_NE(outcome.report.find("c:\\Windows\\Control.ini was not changed"), std::string::npos)
            << outcome.report;
        EXPECT_NE(outcome.report.find("Windows error " + std::to_string(c.error)), std::string::npos)
            << outcome.report;
        expectUnchanged(drive, kOther);
        roll::CreditSet set = newset::New();
        settings::WriteSettings(set);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved);
    }
}

// A standard user may not write into c:\Windows: the save goes into the
// user's own copy of the file, made from the real one (every other
// program's line kept), which is read from then on and saved again without
// trying c:\Windows first; the real file stays as it was. Where the own copy
// cannot be written either, the report says plainly that Windows refused the
// change, why, and what to do; nothing is lost.
TEST(Win32Writer, RefusedByWindowsGoesToTheUsersOwnCopy) {
    const struct {
        const char* name;
        DWORD error;
        int skip;
    } refusals[] = {
        {"the lock file is refused", ERROR_ACCESS_DENIED, 0},
        {"the temporary file is refused", ERROR_ACCESS_DENIED, 1},
        {"the folder is on a write-protected disk", ERROR_WRITE_PROTECT, 0},
    };
    for (const auto& c : refusals) {
        for (const bool copyWritable : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (copyWritable ? "" : ", the own copy cannot be written"));
            TempDrive drive;
            TempDrive::Write(drive.Settings(), kOther);
            // A file where the local application data folder would be: nothing
            // can be made under it.
            if (!copyWritable) {
                TempDrive::Write(drive.Root() / "not-a-folder", "");
                testenv::Set("LOCALAPPDATA", (drive.Root() / "not-a-folder" / "Local").string());
            }
            FailFileStep(FileStep::OpenOutput, static_cast<int>(c.error), c.skip);
            const auto outcome = OutcomeOf([] {
                roll::CreditSet set = newset::New();
                settings::WriteSettings(set);
            });
            platform::testing::ClearFileFaults();
            expectUnchanged(drive, kOther);
            if (!copyWritable) {
                EXPECT_EQ(outcome.number, platform::Err::PathFileAccessError);
                for (const char* words :
                     {"c:\\Windows\\Control.ini was not changed: ", "Windows refused the change",
                      "only an administrator may change files in the Windows folder", "Run as administrator",
                      "Your own copy of the file could not be written either"})
                    EXPECT_NE(outcome.report.find(words), std::string::npos) << words << "\n" << outcome.report;
                continue;
            }
            EXPECT_EQ(outcome.number, 0) << outcome.report;
            EXPECT_EQ(TempDrive::Read(drive.PerUserSettings()), kSaved);
            roll::CreditSet read;
            settings::ReadSettings(read);
            EXPECT_EQ(read.SectionFound, platform::True) << "the own copy is read";
            EXPECT_EQ(read.CreditText[6], "New 6");
            // Saved again: into the own copy straight away (though c:\Windows
            // would take it now), the copy kept whole.
            roll::CreditSet again = newset::New();
            again.CreditText[0] = "Again";
            const auto second = OutcomeOf([&] { settings::WriteSettings(again); });
            EXPECT_EQ(second.number, 0) << second.report;
            EXPECT_EQ(TempDrive::Read(drive.Settings()), kOther);
            const std::string copy = TempDrive::Read(drive.PerUserSettings());
            EXPECT_EQ(copy.rfind(kOther, 0), 0u) << copy;
            EXPECT_NE(copy.find("[Screen Saver.OdrelCredits]\r\nAgain\r\n"), std::string::npos) << copy;
            EXPECT_EQ(drive.TemporaryFiles(drive.PerUserSettings().parent_path()), std::vector<std::string>{});
        }
    }
}

// One save at a time: a save waits while another holds the lock, and goes
// on once it is released.
TEST(Win32Writer, SavesTakeTurnsOnTheLockFile) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kOther);
    {
        roll::CreditSet set = newset::New();
        settings::WriteSettings(set);  // makes the lock file
        TempDrive::Write(drive.Settings(), kOther);
    }
    Handle lock(drive.Root() / "Windows" / "Control.ini.lock", GENERIC_READ | GENERIC_WRITE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(lock.IsOpen());
    OVERLAPPED whole{};
    ASSERT_TRUE(::LockFileEx(lock.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole));
    auto save = saveAsync();
    EXPECT_EQ(save.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the save did not wait for the lock";
    EXPECT_EQ(TempDrive::Read(drive.Settings()), kOther);
    ::UnlockFileEx(lock.Get(), 0, 1, 0, &whole);
    ASSERT_EQ(save.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(save.get().number, 0);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved);
    EXPECT_EQ(leftBehind(drive), std::vector<std::string>{});
    // The lock file stays, hidden, for the next save.
    const DWORD attributes = ::GetFileAttributesW((drive.Root() / "Windows" / "Control.ini.lock").wstring().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
}

// A save that never gets the lock gives up after 10 seconds, says why and
// leaves the file as it was.
TEST(Win32Writer, ASaveGivesUpAfterTenSecondsWithoutTheLock) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kOther);
    Handle lock(drive.Root() / "Windows" / "Control.ini.lock", GENERIC_READ | GENERIC_WRITE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS);
    ASSERT_TRUE(lock.IsOpen());
    OVERLAPPED whole{};
    ASSERT_TRUE(::LockFileEx(lock.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole));
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = saveAsync().get();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.number, platform::Err::FileAlreadyOpen) << outcome.report;
    EXPECT_NE(outcome.report.find("another program kept saving this file for 10 seconds"), std::string::npos)
        << outcome.report;
    EXPECT_GE(waited, std::chrono::milliseconds(9500)) << "it gave up before its 10 seconds";
    ::UnlockFileEx(lock.Get(), 0, 1, 0, &whole);
    lock.Close();
    expectUnchanged(drive, kOther);
}

// Another program writing the file in place (as the profile API does) when
// the save wants to copy it: the save waits for it, so what it copies is
// never half written; one that does not let go is left to its writing, and
// the save says so.
TEST(Win32Writer, AProgramWritingTheFileIsWaitedFor) {
    {
        TempDrive drive;
        TempDrive::Write(drive.Settings(), kOther);
        auto writer = std::make_unique<Handle>(drive.Settings(), GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(writer->IsOpen());
        auto save = saveAsync();
        EXPECT_EQ(save.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
            << "the file was copied while another program was writing it";
        writer.reset();
        ASSERT_EQ(save.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(save.get().number, 0);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved);
        EXPECT_EQ(leftBehind(drive), std::vector<std::string>{});
    }
    {
        TempDrive drive;
        TempDrive::Write(drive.Settings(), kOther);
        Handle stubborn(drive.Settings(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(stubborn.IsOpen());
        const auto outcome = saveAsync().get();
        EXPECT_EQ(outcome.number, platform::Err::FileAlreadyOpen) << outcome.report;
        EXPECT_NE(outcome.report.find("another program is changing this file (it keeps it open for writing)"),
                  std::string::npos) << outcome.report;
        stubborn.Close();
        expectUnchanged(drive, kOther);
    }
}

// A reader that holds the file without sharing its deletion (a virus
// scanner, the profile API's reader) when the save would replace it: the
// save waits until the reader lets go; one that never does makes the save
// fail cleanly, with the system's word for it (not "changing": it only
// reads, nor "refused"), the file as it was. While a save runs, such a reader
// can open and read the file, whole.
TEST(Win32Writer, ASaveWaitsForAReaderToLetGo) {
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "a reader that lets go" : "a reader that never lets go");
        TempDrive drive;
        TempDrive::Write(drive.Settings(), kOther);
        auto reader = std::make_unique<Handle>(drive.Settings(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(reader->IsOpen());
        auto save = saveAsync();
        if (letsGo) {
            EXPECT_EQ(save.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
                << "the save went on while a reader held the file";
            reader.reset();
        }
        ASSERT_EQ(save.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const auto outcome = save.get();
        reader.reset();
        if (letsGo) {
            EXPECT_EQ(outcome.number, 0) << outcome.report;
            EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved);
            EXPECT_EQ(leftBehind(drive), std::vector<std::string>{});
        } else {
            EXPECT_EQ(outcome.number, platform::Err::PermissionDenied) << outcome.report;
            EXPECT_EQ(outcome.report.find("changing"), std::string::npos) << outcome.report;
            EXPECT_NE(outcome.report.find("was not changed"), std::string::npos) << outcome.report;
            expectUnchanged(drive, kOther);
        }
    }
    {
        SCOPED_TRACE("a reader that comes during the save");
        TempDrive drive;
        TempDrive::Write(drive.Settings(), kOther);
        std::unique_ptr<Handle> reader;
        std::string readMeanwhile;
        platform::testing::AtFileStep(FileStep::Sync, [&] {
            reader = std::make_unique<Handle>(drive.Settings(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
            char bytes[256];
            DWORD got = 0;
            if (reader->IsOpen() && ::ReadFile(reader->Get(), bytes, sizeof bytes, &got, nullptr))
                readMeanwhile.assign(bytes, got);
        });
        // The reader lets go when the save tries again, having met it.
        bool triedAgain = false;
        platform::testing::AtFileStep(
            FileStep::Rename, [&] { triedAgain = true, reader->Close(); }, 1);
        const auto outcome = saveAsync().get();
        platform::testing::ClearFileFaults();
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->Error(), 0u) << "the reader could not open the file during the save";
        EXPECT_EQ(readMeanwhile, kOther);
        EXPECT_EQ(outcome.number, 0) << outcome.report;
        EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved);
        if (win32test::UnderWine()) EXPECT_TRUE(triedAgain) << "Wine refuses to replace a file a reader holds";
    }
}

// ReplaceFileW gives the new file the old one's attributes.
TEST(Win32Writer, KeepsTheAttributesOfTheSettingsFile) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kOther);
    ASSERT_TRUE(::SetFileAttributesW(drive.Settings().wstring().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    roll::CreditSet set = newset::New();
    settings::WriteSettings(set);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved);
    const DWORD attributes = ::GetFileAttributesW(drive.Settings().wstring().c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << std::hex << attributes;
}

// A read-only settings file is not changed: the save says so, the file keeps
// its content and its read-only attribute, and nothing is left beside it.
TEST(Win32Writer, RefusesAReadOnlySettingsFile) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kOther);
    ASSERT_TRUE(::SetFileAttributesW(drive.Settings().wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    const auto outcome = OutcomeOf([] {
        roll::CreditSet set = newset::New();
        settings::WriteSettings(set);
    });
    EXPECT_EQ(outcome.number, platform::Err::PathFileAccessError) << outcome.report;
    // Named once, and every parenthesis closed once.
    EXPECT_NE(outcome.report.find("Control.ini: is read-only, so nothing was written; clear its read-only "
                                  "attribute to save the settings)"),
              std::string::npos)
        << outcome.report;
    EXPECT_EQ(outcome.report.find("))"), std::string::npos) << outcome.report;
    EXPECT_TRUE(::GetFileAttributesW(drive.Settings().wstring().c_str()) & FILE_ATTRIBUTE_READONLY);
    expectUnchanged(drive, kOther);
    ::SetFileAttributesW(drive.Settings().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The settings file's access list, as a string (SDDL), "" when it has none
// that can be read.
std::wstring accessListOf(const fs::path& file) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (::GetNamedSecurityInfoW(file.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return L"";
    LPWSTR text = nullptr;
    std::wstring list;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr)) {
        list = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return list;
}

// The new file gets the old one's access list (a protected one that grants
// less than the folder would), as ReplaceFileW would give it.
TEST(Win32Writer, KeepsTheAccessListOfTheSettingsFile) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kOther);
    const wchar_t* narrow = L"D:P(A;;FA;;;SY)(A;;FA;;;OW)(A;;FR;;;BU)";
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(narrow, SDDL_REVISION_1, &wanted, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted));
    const DWORD setError = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(drive.Settings().wstring().c_str()), SE_FILE_OBJECT,
                                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                   nullptr, nullptr, dacl, nullptr);
    ::LocalFree(wanted);
    const std::wstring before = accessListOf(drive.Settings());
    if (setError != ERROR_SUCCESS || before.find(L"D:P") == std::wstring::npos)
        GTEST_SKIP() << "this file system keeps no access list of its own for a file (Wine keeps none)";
    roll::CreditSet set = newset::New();
    settings::WriteSettings(set);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved);
    EXPECT_EQ(accessListOf(drive.Settings()), before);
}

// What writers that were killed left: temporary files are removed (one that
// cannot be, and a folder of that name, stay); an old file left under a
// backup name with none at the settings file's own is put back first.
TEST(Win32Writer, WhatKilledWritersLeft) {
    const fs::path windows = "Windows";
    {
        TempDrive drive;
        TempDrive::Write(drive.Settings(), kOther);
        TempDrive::Write(drive.Root() / windows / "ControlTemp.tmp", "stale\r\n");
        TempDrive::Write(drive.Root() / windows / "ControlTemp.tmp.k3x9q0ab", "half a save\r\n");
        TempDrive::Write(drive.Root() / windows / "ControlTemp.tmp.read-only", "stale\r\n");
        ASSERT_TRUE(::SetFileAttributesW((drive.Root() / windows / "ControlTemp.tmp.read-only").wstring().c_str(),
                                         FILE_ATTRIBUTE_READONLY));
        fs::create_directory(drive.Root() / windows / "ControlTemp.tmp.folder");
        TempDrive::Write(drive.Root() / windows / "ControlTempX.tmp", "not ours\r\n");
        roll::CreditSet set = newset::New();
        settings::WriteSettings(set);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved);
        std::vector<std::string> left = leftBehind(drive);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"ControlTemp.tmp.folder", "ControlTemp.tmp.read-only",
                                                  "ControlTempX.tmp"}));
        ::SetFileAttributesW((drive.Root() / windows / "ControlTemp.tmp.read-only").wstring().c_str(),
                             FILE_ATTRIBUTE_NORMAL);
    }
    {
        TempDrive drive;
        TempDrive::Write(drive.Root() / windows / "ControlTemp.tmp.k3x9q0ab.old", kOther);
        roll::CreditSet set = newset::New();
        settings::WriteSettings(set);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved) << "the old file was not put back before the copy";
        EXPECT_EQ(leftBehind(drive), std::vector<std::string>{});
    }
}

// Under Wine, c:\Windows is the test run's own prefix: the settings go into
// the real c:\Windows\Control.ini there and are read back from it.
TEST(Win32Writer, TheRealSettingsFile) {
    if (!win32test::UnderWine()) GTEST_SKIP() << "only where c:\\Windows belongs to the test run (Wine)";
    TempDrive drive;
    testenv::Unset("QUORVANE_DRIVE_C");
    const fs::path real = "c:\\Windows\\Control.ini";
    std::error_code ignored;
    fs::remove(real, ignored);
    roll::CreditSet set = newset::New();
    settings::WriteSettings(set);
    EXPECT_EQ(TempDrive::Read(real), "\r\n[Screen Saver.OdrelCredits]\r\nNew 0\r\nNew 1\r\nNew 2\r\nNew 3\r\nNew 4\r\n"
                                     "New 5\r\nNew 6\r\n255\r\n125\r\n80\r\n\r\n");
    roll::CreditSet read;
    settings::ReadSettings(read);
    EXPECT_EQ(read.SectionFound, platform::True);
    EXPECT_EQ(read.CreditText[6], "New 6");
    EXPECT_EQ(read.MaxGreen, 125);
    // Refused as read-only: the real file is named once.
    ASSERT_TRUE(::SetFileAttributesW(real.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    const auto refused = OutcomeOf([] {
        roll::CreditSet again = newset::New();
        settings::WriteSettings(again);
    });
    ::SetFileAttributesW(real.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(refused.report.find("(c:\\Windows\\Control.ini was not changed: is read-only, so nothing was written; "
                                  "clear its read-only attribute to save the settings)"),
              std::string::npos)
        << refused.report;
    fs::remove(real, ignored);
}

// A standard user of Windows, whom c:\Windows refuses (run by
// check-standard-user.sh, which runs Wine as an unprivileged Unix user over
// a prefix whose windows folder belongs to root): the save goes into the
// user's own copy under %LOCALAPPDATA%\VirtualStore, made from the real
// file, nothing tells of it, and the copy is read from then on; the real
// file stays as it was.
TEST(Win32StandardUser, SavesIntoThePerUserCopy) {
    const char* asked = std::getenv("QUORVANE_STANDARD_USER");
    if (!asked || std::string(asked) != "1") GTEST_SKIP() << "run by check-standard-user.sh";
    const fs::path real = "c:\\Windows\\Control.ini";
    {
        const Handle probe("c:\\Windows\\quorvane-probe.tmp", GENERIC_WRITE, 0, CREATE_NEW);
        ASSERT_FALSE(probe.IsOpen()) << "c:\\Windows lets this user write: not a standard user";
        ASSERT_EQ(probe.Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    const std::string before = TempDrive::Read(real);
    ASSERT_EQ(before, kOther);
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_TRUE(local);
    const fs::path copy = fs::path(local) / "VirtualStore" / "Windows" / "Control.ini";
    for (const char* first : {"New 0", "Again"}) {
        SCOPED_TRACE(first);
        roll::CreditSet set = newset::New();
        set.CreditText[0] = first;
        const auto outcome = OutcomeOf([&] { settings::WriteSettings(set); });
        EXPECT_EQ(outcome.number, 0) << outcome.report;
        EXPECT_EQ(TempDrive::Read(real), before) << "the real file changed";
        const std::string saved = TempDrive::Read(copy);
        EXPECT_EQ(saved.rfind(kOther, 0), 0u) << "the other programs' lines are not in the copy:\n" << saved;
        EXPECT_NE(saved.find("[Screen Saver.OdrelCredits]\r\n" + std::string(first) + "\r\n"), std::string::npos)
            << saved;
        roll::CreditSet read;
        settings::ReadSettings(read);
        EXPECT_EQ(read.SectionFound, platform::True);
        EXPECT_EQ(read.CreditText[0], first);
    }
}
