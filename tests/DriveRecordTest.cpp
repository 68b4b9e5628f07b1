// Drive c: found from the home folder alone: a program that sees
// XDG_DATA_HOME records its drive under HOME, and a program started without
// that variable (as a screen-saver daemon starts its modules) follows the
// record to the same settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Files.h"
#include "platform/detail/DriveLookup.h"
#include "tests/TempDrive.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The test's home and data folders, with QUORVANE_DRIVE_C unset, as a
// user's session has them.
struct Session {
    // Starts without the explicit drive, which would win over both the data folder and the record.
    // Only the other data folder is made here; the first is left for the code under test to make.
    Session() {
        unsetenv("QUORVANE_DRIVE_C");
        fs::create_directories(otherData);
    }
    void WithDataHome(const std::string& folder) const { setenv("XDG_DATA_HOME", folder.c_str(), 1); }
    void HomeOnly() const { unsetenv("XDG_DATA_HOME"); }
    // The record lies beside the default drive under HOME, wherever XDG_DATA_HOME points, because
    // HOME is what a program without that variable still has.
    std::string Record() const { return home + "/.local/share/quorvane/drive_c-location"; }
    std::string DefaultDrive() const { return home + "/.local/share/quorvane/drive_c"; }

    // Has to stay the first member: members are initialised in order of declaration, the strings
    // below are built from its folders, and dataDrive in turn from data.
    TempDrive drive;
    std::string home = drive.Home().string();
    std::string data = (drive.Root() / "data").string();
    std::string dataDrive = data + "/quorvane/drive_c";
    std::string otherData = (drive.Root() / "other-data").string();
};

// Opens, writes and closes in one go, so each call follows the environment as it is at that
// moment.
void writeLine(const char* path, const std::string& text) {
    Open(path, OpenMode::Output, 2);
    PrintLine(2, text);
    Close(2);
}

std::string readLine(const char* path) {
    Open(path, OpenMode::Input, 1);
    std::string line = LineInput(1);
    Close(1);
    return line;
}

}  // namespace

TEST(DriveRecord, AFileWrittenWithXdgDataHomeIsReadWithHomeAlone) {
    Session s;
    s.WithDataHome(s.data);
    writeLine("c:\\Windows\\Control.ini", "written with XDG_DATA_HOME");
    EXPECT_TRUE(fs::exists(s.dataDrive + "/Windows/Control.ini"));
    // The record is the full path of the drive and one line feed, nothing else. The table in the
    // last test starts from this form.
    EXPECT_EQ(TempDrive::Read(s.Record()), s.dataDrive + "\n");

    s.HomeOnly();
    EXPECT_EQ(DriveFolder(), s.dataDrive);
    EXPECT_EQ(readLine("c:\\Windows\\Control.ini"), "written with XDG_DATA_HOME");
    EXPECT_FALSE(fs::exists(s.DefaultDrive())) << "the default drive was made although the record was followed";

    // A later session with another XDG_DATA_HOME moves the record along.
    s.WithDataHome(s.otherData);
    // This write has to change the record, or the read with HOME alone would still find the text
    // saved under the first data folder.
    writeLine("c:\\Windows\\Control.ini", "written with the other XDG_DATA_HOME");
    s.HomeOnly();
    EXPECT_EQ(readLine("c:\\Windows\\Control.ini"), "written with the other XDG_DATA_HOME");
    // And a program without the variable saves where the others read.
    writeLine("c:\\Windows\\Control.ini", "written with HOME alone");
    s.WithDataHome(s.otherData);
    // Reads through XDG_DATA_HOME what was saved through the record. Both ways must lead to one
    // file, or the settings would split in two.
    EXPECT_EQ(readLine("c:\\Windows\\Control.ini"), "written with HOME alone");
}

TEST(DriveRecord, TheEnvironmentStillComesFirst) {
    Session s;
    s.WithDataHome(s.data);
    // Called for its side effect: mapping a path makes the drive and writes the record.
    // DriveFolder below only looks the drive up, which is why the record can still name the first
    // drive at the end of this test.
    HostPath("c:\\x");
    ASSERT_EQ(TempDrive::Read(s.Record()), s.dataDrive + "\n");

    // XDG_DATA_HOME and QUORVANE_DRIVE_C win over the record where they are set.
    s.WithDataHome(s.otherData);
    EXPECT_EQ(DriveFolder(), s.otherData + "/quorvane/drive_c");
    const std::string explicitDrive = (s.drive.Root() / "explicit").string();
    setenv("QUORVANE_DRIVE_C", explicitDrive.c_str(), 1);
    EXPECT_EQ(HostPath("c:\\x"), explicitDrive + "/x");
    s.HomeOnly();
    EXPECT_EQ(HostPath("c:\\x"), explicitDrive + "/x");
    // Neither QUORVANE_DRIVE_C nor a relative XDG_DATA_HOME is recorded.
    s.WithDataHome("relative/data");
    unsetenv("QUORVANE_DRIVE_C");
    // A relative data folder counts as none, so the lookup goes on to the record and finds the
    // first drive again.
    EXPECT_EQ(HostPath("c:\\x"), s.dataDrive + "/x");
    EXPECT_EQ(TempDrive::Read(s.Record()), s.dataDrive + "\n");
}

TEST(DriveRecord, TheRecordIsWrittenOnceAndOnlyWhenItChanges) {
    Session s;
    s.WithDataHome(s.data);
    HostPath("c:\\x");
    struct stat first {};
    ASSERT_EQ(::stat(s.Record().c_str(), &first), 0);
    // The reader refuses a record that its group can write, so the writer must not leave that bit
    // set. The mask drops the file type from st_mode.
    EXPECT_EQ(first.st_mode & 07777, 0644u);
    for (int i = 0; i < 3; ++i) HostPath("c:\\x");
    struct stat again {};
    ASSERT_EQ(::stat(s.Record().c_str(), &again), 0);
    // A record replaced by a new file would as a rule have another inode number, so an equal one
    // shows that the three further calls left it alone.
    EXPECT_EQ(again.st_ino, first.st_ino) << "rewritten although it already named the drive";
    // Nothing but the record may stand here: a temporary file from writing it, or a default drive
    // made without need, fails the test.
    for (const auto& entry : fs::directory_iterator(s.home + "/.local/share/quorvane"))
        EXPECT_TRUE(entry.path().filename() == "drive_c-location") << "left behind: " << entry.path();
}

TEST(DriveRecord, AHomeThatCannotHoldTheRecordLeavesTheDriveWorking) {
    Session s;
    const std::string notAFolder = (s.drive.Root() / "home-file").string();
    // With a plain file as HOME, no folder for the record can be made beneath it. The failure must
    // not reach the caller, as the drive itself still comes from XDG_DATA_HOME.
    TempDrive::Write(notAFolder, "");
    setenv("HOME", notAFolder.c_str(), 1);
    s.WithDataHome(s.data);
    writeLine("c:\\Windows\\Control.ini", "still saved");
    EXPECT_EQ(readLine("c:\\Windows\\Control.ini"), "still saved");
}

// What a program with HOME alone makes of the record: only a sound record of
// this user, naming a folder that exists, is followed; anything else gives
// the default drive, and nothing waits or fails.
TEST(DriveRecord, OnlyASoundRecordIsFollowed) {
    Session s;
    fs::create_directories(s.dataDrive);
    const std::string target = s.dataDrive;
    struct Case {
        const char* what;
        std::function<void(const std::string& record)> make;
        bool followed;
    };
    std::vector<Case> cases = {
        {"sound", [&](const std::string& r) { TempDrive::Write(r, target + "\n"); }, true},
        {"no record", [](const std::string&) {}, false},
        {"a folder that is gone", [&](const std::string& r) { TempDrive::Write(r, target + "-gone\n"); }, false},
        {"a file, not a folder",
         [&](const std::string& r) { TempDrive::Write(r, s.Record() + "\n"); }, false},
        {"a relative name", [](const std::string& r) { TempDrive::Write(r, "data/quorvane/drive_c\n"); }, false},
        {"no line end", [&](const std::string& r) { TempDrive::Write(r, target); }, false},
        {"two lines", [&](const std::string& r) { TempDrive::Write(r, target + "\n" + target + "\n"); }, false},
        {"empty", [](const std::string& r) { TempDrive::Write(r, ""); }, false},
        {"a NUL inside", [&](const std::string& r) { TempDrive::Write(r, target + std::string(1, '\0') + "x\n"); }, false},
        {"too long", [&](const std::string& r) { TempDrive::Write(r, target + std::string(5000, '/') + "\n"); }, false},
        {"writable by the group",
         [&](const std::string& r) {
             TempDrive::Write(r, target + "\n");
             ::chmod(r.c_str(), 0664);
         },
         false},
        {"a symbolic link to a sound record",
         [&](const std::string& r) {
             const std::string elsewhere = (s.drive.Root() / "elsewhere").string();
             TempDrive::Write(elsewhere, target + "\n");
             fs::create_symlink(elsewhere, r);
         },
         false},
        {"a FIFO", [](const std::string& r) { ::mkfifo(r.c_str(), 0600); }, false},
        {"a folder", [](const std::string& r) { fs::create_directory(r); }, false},
    };
    // The folder named, and its Windows folder, must be as much the user's
    // own as the record: nobody else may have made them or change them.
    auto namedFolder = [&](const char* folder, mode_t mode, uid_t owner, gid_t group) {
        return [&, folder, mode, owner, group](const std::string& r) {
            TempDrive::Write(r, target + "\n");
            const std::string path = target + folder;
            fs::create_directories(path);
            if (::chown(path.c_str(), owner, group) != 0) ADD_FAILURE() << "chown " << path;
            if (::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "chmod " << path;
        };
    };
    const uid_t me = ::geteuid();
    const gid_t myGroup = ::getegid();
    cases.push_back({"its Windows folder sound", namedFolder("/Windows", 0755, me, myGroup), true});
    cases.push_back({"the folder writable by everyone", namedFolder("", 01777, me, myGroup), false});
    // The nogroup group is also the own group of other accounts (nobody).
    if (me == 0) {
        cases.push_back({"the folder writable by a shared group", namedFolder("", 0775, me, 65534), false});
        // Root's group is root's alone, as a user's own group (umask 002) is.
        cases.push_back({"the folder writable by the user's own group", namedFolder("", 0775, me, 0), true});
    }
    cases.push_back({"its Windows folder writable by everyone", namedFolder("/Windows", 0777, me, myGroup), false});
    cases.push_back({"the folder named a link to a sound folder",
                     [&](const std::string& r) {
                         const std::string link = (s.drive.Root() / "drive-link").string();
                         fs::create_symlink(target, link);
                         TempDrive::Write(r, link + "\n");
                     },
                     false});
    if (::geteuid() == 0) {
        cases.push_back({"another user's",
                         [&](const std::string& r) {
                             TempDrive::Write(r, target + "\n");
                             if (::chown(r.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
                         },
                         false});
        cases.push_back({"the folder another user's", namedFolder("", 0755, 65534, 65534), false});
        cases.push_back({"its Windows folder another user's", namedFolder("/Windows", 0755, 65534, 65534), false});
    }
    s.HomeOnly();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(s.Record(), ignored);
        fs::remove(s.drive.Root() / "drive-link", ignored);
        fs::remove_all(target + "/Windows", ignored);
        (void)::chown(target.c_str(), ::geteuid(), ::getegid());
        ::chmod(target.c_str(), 0755);
        fs::create_directories(fs::path(s.Record()).parent_path());
        c.make(s.Record());
        EXPECT_EQ(DriveFolder(), c.followed ? target : s.DefaultDrive());
    }
}
