// Saves among other accounts: a table of cases, each a real save by the
// settings probe run as a user of its own (setpriv), among files, links,
// folders and locks that another account made or holds. Nothing another
// account did may choose which file the save rewrites, widen who may read
// or write it, make its owner or group another, or stop the save for good.
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/TempDrive.h"
#include "tests/e2e/support/Process.h"

namespace fs = std::filesystem;

namespace {

// The user who saves, another account, and groups of theirs.
constexpr uid_t kUser = 4101;
constexpr uid_t kOther = 4102;
constexpr gid_t kSharedGroup = 4200;  // the user is a member
constexpr gid_t kForeignGroup = 4300;  // the user is not

// A file as the save may leave it: bytes, owner, group, mode, access ACL.
struct FileState {
    std::optional<std::string> bytes;  // none: no file
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    std::string acl;

    bool operator==(const FileState& o) const {
        return bytes == o.bytes && uid == o.uid && gid == o.gid && mode == o.mode && acl == o.acl;
    }
};

std::ostream& operator<<(std::ostream& out, const FileState& f) {
    if (!f.bytes) return out << "(no file)";
    return out << f.uid << ":" << f.gid << " " << std::oct << f.mode << std::dec << " acl " << f.acl << " "
               << ::testing::PrintToString(*f.bytes);
}

// The access ACL in its short text form, "(none)" when the mode is all.
std::string aclOf(const fs::path& path) {
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl) return std::string("(unreadable: ") + std::strerror(errno) + ")";
    std::string text = "(none)";
    if (acl_equiv_mode(acl, nullptr) == 1) {
        char* words = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
        text = words ? words : "(cannot be told)";
        acl_free(words);
    }
    acl_free(acl);
    return text;
}

FileState stateOf(const fs::path& path) {
    FileState state;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return state;
    state.bytes = TempDrive::Read(path);
    state.uid = info.st_uid;
    state.gid = info.st_gid;
    state.mode = info.st_mode & 07777;
    state.acl = aclOf(path);
    return state;
}

void make(const fs::path& path, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode) {
    TempDrive::Write(path, bytes);
    if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "making " << path;
}

void makeFolder(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
    fs::create_directories(path);
    // chown first: it clears a setgid bit that chmod then sets.
    if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "making " << path;
}

void makeLink(const fs::path& path, const fs::path& target, uid_t owner) {
    fs::create_symlink(target, path);
    if (::lchown(path.c_str(), owner, owner) != 0) ADD_FAILURE() << "lchown " << path;
}

void setAcl(const fs::path& path, acl_type_t type, const char* text) {
    acl_t acl = acl_from_text(text);
    if (!acl || acl_set_file(path.c_str(), type, acl) != 0) ADD_FAILURE() << "ACL " << text << " on " << path;
    if (acl) acl_free(acl);
}

// One case's folders, open to the accounts it runs as: the user's home, a
// drive of the user's, and room for other accounts' folders. Removed with
// everything in it, and with the programs it started ended.
struct Accounts {
    Accounts() : root(testenv::MakeFolder("/tmp")) {
        ::chmod(root.c_str(), 0755);
        home = root / "home";
        drive = root / "drive";
        makeFolder(home, kUser, kUser, 0700);
        makeFolder(drive, kUser, kUser, 0755);
        makeFolder(drive / "Windows", kUser, kUser, 0755);
        // The probe where every account may run it.
        fs::copy_file(QUORVANE_PROBE, root / "probe");
        ::chmod((root / "probe").c_str(), 0755);
    }
    ~Accounts() {
        started.clear();  // killed and reaped
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    fs::path Settings() const { return drive / "Windows" / "Control.ini"; }

    // `command` as an account, with a bare environment: HOME, PATH and the
    // variables given.
    e2e::Process Start(uid_t uid, const std::vector<std::string>& command, const std::vector<std::string>& env = {},
                       const std::string& groups = "") const {
        std::vector<std::string> args = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid)};
        args.push_back(groups.empty() ? "--clear-groups" : "--groups=" + groups);
        args.insert(args.end(), {"/usr/bin/env", "-i", "HOME=" + home.string(), "PATH=/usr/bin:/bin"});
        args.insert(args.end(), env.begin(), env.end());
        args.insert(args.end(), command.begin(), command.end());
        e2e::ProcessOptions options;
        options.input = e2e::Stream::Discarded();
        options.output = e2e::Stream::OnPipe();
        options.errorToOutput = true;
        return e2e::Process("/usr/bin/setpriv", args, options);
    }

    // One save by the user; what the probe told.
    std::string SaveAsUser(bool onDrive, const std::string& groups) const {
        std::vector<std::string> env;
        if (onDrive) env.push_back("QUORVANE_DRIVE_C=" + drive.string());
        e2e::Process probe = Start(kUser, {(root / "probe").string(), "write"}, env, groups);
        // Generous: a save gives up on a held lock after 10 s.
        std::string told = probe.ReadAll(60);
        const int status = probe.Wait(10);
        if (status != 0) told += " (status " + std::to_string(status) + ")";
        return told;
    }

    fs::path root, home, drive;
    std::vector<e2e::Process> started;  // other accounts' programs
};

}  // namespace

TEST(OtherAccounts, NobodyElseSteersASaveOrGainsByIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs programs as other users: needs root";
    const std::string profile = "PATH=$HOME/bin:$PATH\n";
    struct Case {
        const char* name;
        // Makes what the case needs (as root); returns the file to watch.
        std::function<fs::path(Accounts&)> make;
        bool onDrive;        // QUORVANE_DRIVE_C names the drive; else HOME alone
        std::string groups;  // the user's supplementary groups
        const char* told;    // a part of the probe's line
        // The watched file afterwards: as it was before, or saved with this
        // owner, group, mode and ACL.
        bool unchanged;
        uid_t uid = kUser;
        gid_t gid = kUser;
        mode_t mode = 0;
        const char* acl = "(none)";
    };
    const Case cases[] = {
        {"the location note names a folder, gone from /tmp, that another account made again, with a link to "
         "the user's profile",
         [&](Accounts& a) {
             const fs::path data = a.home / ".local/share/quorvane";
             makeFolder(data, kUser, kUser, 0700);
             const fs::path named = a.root / "tmp-data/quorvane/drive_c";
             make(data / "drive_c-location", named.string() + "\n", kUser, kUser, 0644);
             makeFolder(a.root / "tmp-data", kOther, kOther, 0755);
             makeFolder(a.root / "tmp-data/quorvane", kOther, kOther, 0755);
             makeFolder(named, kOther, kOther, 0755);
             makeFolder(named / "Windows", kOther, kOther, 0755);
             make(a.home / ".profile", profile, kUser, kUser, 0644);
             makeLink(named / "Windows/Control.ini", a.home / ".profile", kOther);
             return a.home / ".profile";
         },
         false, "", "write saved appended", true},
        {"the location note names the user's own folder",
         [&](Accounts& a) {
             const fs::path data = a.home / ".local/share/quorvane";
             makeFolder(data, kUser, kUser, 0700);
             make(data / "drive_c-location", a.drive.string() + "\n", kUser, kUser, 0644);
             make(a.Settings(), "[Other]\r\n", kUser, kUser, 0640);
             return a.Settings();
         },
         false, "", "write saved appended", false, kUser, kUser, 0640},
        {"another account's link to the user's 0600 file in a sticky Windows folder anyone may write",
         [&](Accounts& a) {
             makeFolder(a.drive / "Windows", 0, 0, 01777);
             make(a.home / "secret", "mine\n", kUser, kUser, 0600);
             makeLink(a.Settings(), a.home / "secret", kOther);
             return a.home / "secret";
         },
         true, "", "is a symbolic link of uid 4102 in a folder that anyone may write; it is not followed", true},
        {"the user's own link there",
         [&](Accounts& a) {
             makeFolder(a.drive / "Windows", 0, 0, 01777);
             make(a.home / "secret", "mine\n", kUser, kUser, 0600);
             makeLink(a.Settings(), a.home / "secret", kUser);
             return a.home / "secret";
         },
         true, "", "write saved appended", false, kUser, kUser, 0600},
        {"a file without an ACL in a folder whose default ACL names two users",
         [&](Accounts& a) {
             make(a.Settings(), "[Other]\r\n", kUser, kUser, 0600);
             setAcl(a.drive / "Windows", ACL_TYPE_DEFAULT, "u::rwx,u:4103:r--,u:4104:r--,g::r-x,m::r-x,o::r-x");
             return a.Settings();
         },
         true, "", "write saved appended", false, kUser, kUser, 0600},
        {"a file with a named user in its ACL, in that folder",
         [&](Accounts& a) {
             make(a.Settings(), "[Other]\r\n", kUser, kUser, 0640);
             setAcl(a.Settings(), ACL_TYPE_ACCESS, "u::rw-,u:4105:rw-,g::r--,m::rw-,o::---");
             setAcl(a.drive / "Windows", ACL_TYPE_DEFAULT, "u::rwx,u:4103:r--,u:4104:r--,g::r-x,m::r-x,o::r-x");
             return a.Settings();
         },
         true, "", "write saved appended", false, kUser, kUser, 0660, "user::rw-,user:4105:rw-,group::r--,mask::rw-,other::---"},
        {"the user's file of the user's own group in a setgid folder of a shared group",
         [&](Accounts& a) {
             makeFolder(a.drive / "Windows", kUser, kSharedGroup, 02775);
             make(a.Settings(), "[Other]\r\n", kUser, kUser, 0640);
             return a.Settings();
         },
         true, std::to_string(kSharedGroup), "write saved appended", false, kUser, kUser, 0640},
        {"the user's file of a group the user is not in",
         [&](Accounts& a) {
             make(a.Settings(), "[Other]\r\n", kUser, kForeignGroup, 0660);
             return a.Settings();
         },
         true, "", "belongs to gid 4300, which this user is not in", true},
        {"another account's file that anyone may write, in the user's folder",
         [&](Accounts& a) {
             make(a.Settings(), "[Other]\r\nline of the other account\r\n", kOther, kOther, 0666);
             return a.Settings();
         },
         true, "", "belongs to uid 4102, whose programs may be writing it", true},
        {"another account holds a flock on the user's Windows folder",
         [&](Accounts& a) {
             make(a.Settings(), "[Other]\r\n", kUser, kUser, 0644);
             // The shell takes the flock on a descriptor of its own and
             // becomes the sleep that holds it: ending the process drops it.
             e2e::Process holder = a.Start(kOther, {"/bin/sh", "-c",
                                                    "exec 9<\"$1\" && flock --nonblock 9 && echo held && exec sleep 600",
                                                    "sh", (a.drive / "Windows").string()});
             const auto held = holder.ReadLine(30);
             if (held != "held") ADD_FAILURE() << "the other account's flock: " << held.value_or("(nothing)");
             a.started.push_back(std::move(holder));
             return a.Settings();
         },
         true, "", "write saved appended", false, kUser, kUser, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Accounts a;
        const fs::path watched = c.make(a);
        const FileState before = stateOf(watched);
        ASSERT_TRUE(before.bytes || !c.unchanged);
        const std::string told = a.SaveAsUser(c.onDrive, c.groups);
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        const FileState after = stateOf(watched);
        if (c.unchanged) {
            EXPECT_EQ(after, before);
        } else {
            ASSERT_TRUE(after.bytes);
            EXPECT_NE(after.bytes->find("[Screen Saver.OdrelCredits]\r\nProbe line 0\r\n"), std::string::npos) << after;
            EXPECT_EQ(after.uid, c.uid);
            EXPECT_EQ(after.gid, c.gid);
            EXPECT_EQ(after.mode, c.mode);
            EXPECT_EQ(after.acl, c.acl);
        }
        // The save went to the user's own default drive instead.
        if (!c.onDrive && c.unchanged) {
            EXPECT_NE(TempDrive::Read(a.home / ".local/share/quorvane/drive_c/Windows/Control.ini").find("Probe line 0"),
                      std::string::npos);
        }
    }
}

// The lock the saves take is not one another account may hold: it cannot
// even open the lock file.
TEST(OtherAccounts, TheSaveLockIsTheUsersAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs programs as other users: needs root";
    Accounts a;
    make(a.Settings(), "[Other]\r\n", kUser, kUser, 0644);
    ASSERT_NE(a.SaveAsUser(true, "").find("write saved appended"), std::string::npos);
    const fs::path lock = a.drive / "Windows" / ".quorvane-save-lock";
    const FileState made = stateOf(lock);
    ASSERT_TRUE(made.bytes);
    EXPECT_EQ(made.uid, kUser);
    EXPECT_EQ(made.mode, 0600u);
    e2e::Process holder = a.Start(kOther, {"/usr/bin/flock", "--nonblock", lock.string(), "/bin/true"});
    const std::string told = holder.ReadAll(30);
    EXPECT_NE(holder.Wait(10), 0) << told;
    EXPECT_NE(told.find("Permission denied"), std::string::npos) << told;
}
