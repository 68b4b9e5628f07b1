// The settings dialog on the Win32 run time when Windows refuses the save,
// in c:\Windows and in the user's own copy: the message says so plainly and
// why, nothing is lost, the dialog stays for another try. Message boxes are
// recorded by the test library's ending of the program instead of shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialog/frmConfig.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/testing/FileFaults.h"
#include "platform/testing/Recorded.h"
#include "tests/TempDrive.h"
#include "tests/windows/Win32Files.h"

using platform::testing::FileStep;

// A settings file that another program holds without sharing as the
// dialog opens: the dialog says it could not read it, and that OK would
// replace what is stored, before the user can press OK. Then the save's
// first write into the folder (its lock file) is refused; the writer's tests
// refuse each later one too. OK ends the program once it has saved, so this
// runs once in its test program.
TEST(Win32Dialog, AnUnreadFileAndARefusedSaveAreTold) {
    {
        TempDrive drive;
        const std::string stored = "[Screen Saver.OdrelCredits]\r\nStored 0\r\nStored 1\r\nStored 2\r\nStored 3\r\n"
                                   "Stored 4\r\nStored 5\r\nStored 6\r\n1\r\n2\r\n3\r\n";
        TempDrive::Write(drive.Settings(), stored);
        platform::testing::Recorded() = {};
        roll::CreditSet set;
        set.LastLine = 6;
        auto& dialog = platform::Load<dialog::frmConfig>();
        {
            const win32test::Handle holder(drive.Settings(), GENERIC_READ, 0);
            ASSERT_TRUE(holder.IsOpen());
            dialog.Edit(set);
        }
        dialog.TellUnreadBlock();
        const std::string unread = platform::testing::Recorded().lastMessage;
        for (const char* words : {"c:\\Windows\\Control.ini could not be read: the file could not be read (",
                                  "Windows error 32", "The dialog shows the default settings",
                                  "OK will replace the stored settings", "Cancel leaves the file as it is"})
            EXPECT_NE(unread.find(words), std::string::npos) << words << "\n" << unread;
        EXPECT_NE(dialog.txtText(0).Text(), "Stored 0");
        EXPECT_EQ(TempDrive::Read(drive.Settings()), stored);

        const std::string before = "[Desktop]\r\nWallpaper=(None)\r\n";
        TempDrive::Write(drive.Settings(), before);
        dialog.Edit(set);
        dialog.txtText(1).SetText("changed");

        // Refused in c:\Windows and, a file standing where the user's local
        // application data folder would be, in the user's own copy too.
        TempDrive::Write(drive.Root() / "not-a-folder", "");
        testenv::Set("LOCALAPPDATA", (drive.Root() / "not-a-folder" / "Local").string());
        auto refusedOk = [&] {
            platform::testing::FailFileStep(FileStep::OpenOutput, ERROR_ACCESS_DENIED);
            platform::Deliver([&] { dialog.cmdOK_Click(); });
            platform::testing::ClearFileFaults();
            return platform::testing::Recorded().lastMessage;
        };
        const std::string message = refusedOk();
        for (const char* words : {"The settings could not be saved", "Windows refused the change",
                                  "Access denied", "only an administrator may change files in the Windows folder",
                                  "Run as administrator", "The settings file was left as it was"})
            EXPECT_NE(message.find(words), std::string::npos) << words << "\n" << message;
        EXPECT_TRUE(platform::testing::Recorded().untrappedError.empty());
        EXPECT_EQ(TempDrive::Read(drive.Settings()), before);
        EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
        EXPECT_EQ(dialog.txtText(1).Text(), "changed") << "what the user typed is still there";

        // With no settings file at all, no file is said to be left as it was.
        std::filesystem::remove(drive.Settings());
        const std::string none = refusedOk();
        EXPECT_NE(none.find("Nothing was written."), std::string::npos) << none;
        EXPECT_EQ(none.find("left as it was"), std::string::npos) << none;
        EXPECT_FALSE(std::filesystem::exists(drive.Settings()));
        TempDrive::Write(drive.Settings(), before);

        // Allowed again, the same OK stores it and closes the dialog, the
        // program's last window.
        platform::Deliver([&] { dialog.cmdOK_Click(); });
        EXPECT_NE(TempDrive::Read(drive.Settings()).find("\r\nchanged\r\n"), std::string::npos);
    }
}
