// What a user's machine may have at the settings file's path besides a plain
// file, run through the real reader and writer in a process of their own
// (the settings probe), with the process's memory bounded: one table of odd
// paths with what reading and then saving must do; a save's mode, owner and
// group kept, and never wider while it runs; a save interrupted at each of
// its steps by a signal that would end the program (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGPIPE, SIGUSR1, ...); a file-size limit met like a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/FileFaults.h"
#include "roll/CreditSet.h"
#include "settings/WriteSettings.h"
#include "tests/e2e/support/Process.h"
#include "tests/TempDrive.h"

namespace fs = std::filesystem;
using platform::testing::AtFileStep;
using platform::testing::FileStep;

namespace {

// How much further the probe's address space may grow: the reader and the
// writer need their buffers, nothing like the length of a line.
constexpr const char* kMemoryLimitMb = "64";
// A probe that has not answered by then hangs.
constexpr int kHangMs = 60000;

struct ProbeResult {
    std::string output;  // its outcome line and its peak memory line
    int status = -1;     // its exit code, 128 + the signal that ended it; -1 when it hung and was killed
    int signal = 0;      // the signal that ended it, or 0
    bool Hung() const { return status == -1; }
};

// Runs the probe on the drive of $QUORVANE_DRIVE_C.
ProbeResult probe(const std::vector<std::string>& args) {
    e2e::ProcessOptions options;
    options.output = e2e::Stream::OnPipe();
    e2e::Process prober(QUORVANE_PROBE, args, options);
    ProbeResult result;
    if (!prober.Started()) {
        result.output = "cannot start the probe";
        return result;
    }
    result.output = prober.ReadAll(kHangMs / 1000.0);
    result.status = prober.Wait(kHangMs / 1000.0);
    if (result.status == -1) {
        prober.Kill();  // hung: no outcome within the time
        result.output += "(hung)";
        return result;
    }
    result.signal = prober.EndingSignal();
    return result;
}

bool exitedWell(const ProbeResult& r) { return r.status == 0; }

const std::string kBlock =
    "[Screen Saver.OdrelCredits]\r\nElsewhere 0\r\nElsewhere 1\r\nElsewhere 2\r\nElsewhere 3\r\nElsewhere 4\r\n"
    "Elsewhere 5\r\nElsewhere 6\r\n10\r\n20\r\n30\r\n";
const std::string kProbeBlock =
    "[Screen Saver.OdrelCredits]\r\nProbe line 0\r\nProbe line 1\r\nProbe line 2\r\nProbe line 3\r\n"
    "Probe line 4\r\nProbe line 5\r\nProbe line 6\r\n1\r\n2\r\n3\r\n";

// A file of `size` bytes whose zero bytes take no room on the disk.
void sparseFile(const fs::path& path, const std::string& head, std::size_t size, const std::string& tail) {
    TempDrive::Write(path, head);
    fs::resize_file(path, size - tail.size());
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd >= 0) {
        if (write(fd, tail.data(), tail.size()) != static_cast<ssize_t>(tail.size())) ADD_FAILURE() << "short write";
        close(fd);
    }
}

struct OddCase {
    const char* name;
    // Makes the odd thing at the settings path; false when this machine cannot.
    std::function<bool(const TempDrive&)> make;
    const char* read;   // what the reader's outcome line starts with
    const char* write;  // a part of the writer's outcome line
    // What must hold afterwards (the odd thing left as it was, the link kept...).
    std::function<void(const TempDrive&)> check;
};

fs::file_type typeAt(const fs::path& p) { return fs::symlink_status(p).type(); }

const std::string kUtf16Le = std::string("\xFF\xFE[\0A\0]\0\r\0\n\0", 12);
const std::string kUtf16Be = std::string("\xFE\xFF\0[\0A\0]\0\r\0\n", 12);
constexpr std::size_t kGigabyte = std::size_t(1) << 30;

const OddCase kOddCases[] = {
    {"a FIFO", [](const TempDrive& d) { return mkfifo(d.Settings().c_str(), 0644) == 0; }, "read defaults",
     "is a FIFO (named pipe), not a regular file",
     [](const TempDrive& d) { EXPECT_EQ(typeAt(d.Settings()), fs::file_type::fifo); }},
    {"a link to /dev/zero", [](const TempDrive& d) { fs::create_symlink("/dev/zero", d.Settings()); return true; },
     "read defaults", "is a link to /dev/zero, which is a character device",
     [](const TempDrive& d) { EXPECT_EQ(fs::read_symlink(d.Settings()), "/dev/zero"); }},
    {"a link to /dev/null", [](const TempDrive& d) { fs::create_symlink("/dev/null", d.Settings()); return true; },
     "read defaults", "is a link to /dev/null, which is a character device",
     [](const TempDrive&) { EXPECT_EQ(typeAt("/dev/null"), fs::file_type::character); }},
    {"a character device",
     [](const TempDrive& d) { return mknod(d.Settings().c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; },
     "read defaults", "is a character device, not a regular file",
     [](const TempDrive& d) { EXPECT_EQ(typeAt(d.Settings()), fs::file_type::character); }},
    {"a folder",
     [](const TempDrive& d) {
         fs::create_directory(d.Settings());
         TempDrive::Write(d.Settings() / "inside.txt", "kept");
         return true;
     },
     "read defaults", "Is a directory", [](const TempDrive& d) { EXPECT_EQ(TempDrive::Read(d.Settings() / "inside.txt"), "kept"); }},
    {"a dangling link",
     [](const TempDrive& d) { fs::create_symlink(d.Root() / "kept" / "Control.ini", d.Settings()); fs::create_directory(d.Root() / "kept"); return true; },
     "read defaults", "write saved appended",
     [](const TempDrive& d) {
         // The link stays; the file it names is made, in its own folder.
         EXPECT_EQ(typeAt(d.Settings()), fs::file_type::symlink);
         EXPECT_EQ(TempDrive::Read(d.Root() / "kept" / "Control.ini"), "\r\n" + kProbeBlock + "\r\n");
         EXPECT_EQ(d.TemporaryFiles(d.Root() / "kept"), std::vector<std::string>{});
     }},
    {"a link to a file elsewhere",
     [](const TempDrive& d) {
         fs::create_directory(d.Root() / "dotfiles");
         TempDrive::Write(d.Root() / "dotfiles" / "control.ini", "[Other]\r\nKey=1\r\n" + kBlock + "[After]\r\n");
         fs::create_symlink("../dotfiles/control.ini", d.Settings());  // a relative link
         return true;
     },
     "read block red=10 line0=Elsewhere 0", "write saved replaced",
     [](const TempDrive& d) {
         EXPECT_EQ(fs::read_symlink(d.Settings()), "../dotfiles/control.ini");
         EXPECT_EQ(TempDrive::Read(d.Root() / "dotfiles" / "control.ini"), "[Other]\r\nKey=1\r\n" + kProbeBlock + "[After]\r\n");
         EXPECT_EQ(d.TemporaryFiles(d.Root() / "dotfiles"), std::vector<std::string>{});
     }},
    {"a loop of links",
     [](const TempDrive& d) {
         fs::create_symlink(d.Root() / "Windows" / "B.ini", d.Settings());
         fs::create_symlink(d.Settings(), d.Root() / "Windows" / "B.ini");
         return true;
     },
     "read defaults", "Too many levels of symbolic links",
     [](const TempDrive& d) { EXPECT_EQ(typeAt(d.Settings()), fs::file_type::symlink); }},
    {"a UTF-16 file, little-endian", [](const TempDrive& d) { TempDrive::Write(d.Settings(), kUtf16Le + kBlock); return true; },
     "read defaults", "UTF-16",
     [](const TempDrive& d) { EXPECT_EQ(TempDrive::Read(d.Settings()), kUtf16Le + kBlock); }},
    {"a UTF-16 file, big-endian", [](const TempDrive& d) { TempDrive::Write(d.Settings(), kUtf16Be + kBlock); return true; },
     "read defaults", "UTF-16",
     [](const TempDrive& d) { EXPECT_EQ(TempDrive::Read(d.Settings()), kUtf16Be + kBlock); }},
    {"a 1 GB line before the block",
     [](const TempDrive& d) {
         sparseFile(d.Settings(), "[Other]\r\nWide=", kGigabyte, "\r\n" + kBlock + "[After]\r\n");
         return true;
     },
     "read block red=10 line0=Elsewhere 0", "write saved replaced",
     [](const TempDrive& d) {
         // The long line is copied through byte for byte: same length, and
         // the lines around it in their places.
         EXPECT_EQ(fs::file_size(d.Settings()), kGigabyte + kProbeBlock.size() - kBlock.size());
         std::ifstream in(d.Settings(), std::ios::binary);
         std::string head(14, '\0');
         in.read(head.data(), 14);
         EXPECT_EQ(head, "[Other]\r\nWide=");
         in.seekg(static_cast<std::streamoff>(kGigabyte - kBlock.size() - 11 - 3000));
         std::string zeros(3000, 'x');
         in.read(zeros.data(), 3000);
         EXPECT_EQ(zeros, std::string(3000, '\0'));
         std::string tail(2 + kProbeBlock.size() + 9, '\0');
         in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
         EXPECT_EQ(tail, "\r\n" + kProbeBlock + "[After]\r\n");
     }},
};

}  // namespace

TEST(OddSettingsFiles, ReaderAndWriterOutcomes) {
    for (const auto& c : kOddCases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        if (!c.make(drive)) {
            std::printf("[ skipped  ] %s: this machine does not let the test make one (%s)\n", c.name, std::strerror(errno));
            continue;
        }
        const ProbeResult read = probe({"read", "--limit-mb", kMemoryLimitMb});
        EXPECT_FALSE(read.Hung()) << "the reader did not answer within " << kHangMs << " ms";
        EXPECT_TRUE(exitedWell(read)) << read.output;
        EXPECT_EQ(read.output.rfind(c.read, 0), 0u) << read.output;

        const ProbeResult write = probe({"write", "--limit-mb", kMemoryLimitMb});
        EXPECT_FALSE(write.Hung()) << "the writer did not answer within " << kHangMs << " ms";
        EXPECT_TRUE(exitedWell(write)) << write.output;
        EXPECT_NE(write.output.find(c.write), std::string::npos) << write.output;
        if (write.output.find("write error") != std::string::npos) {
            EXPECT_NE(write.output.find("c:\\Windows\\Control.ini was not changed"), std::string::npos) << write.output;
        }
        c.check(drive);
        EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
        // The table of outcomes, with each probe's peak memory.
        auto line = [](const std::string& output) {
            std::string text = output;
            for (char& ch : text)
                if (ch == '\n') ch = ' ';
            return text;
        };
        std::printf("[ outcome  ] %s\n    reader: %s\n    writer: %s\n", c.name, line(read.output).c_str(),
                    line(write.output).c_str());
    }
}

namespace {

struct Access {
    mode_t mode;
    uid_t uid;
    gid_t gid;
};

Access accessOf(const fs::path& p) {
    struct stat info {};
    if (lstat(p.c_str(), &info) != 0) return {0, 0, 0};
    return {static_cast<mode_t>(info.st_mode & 07777), info.st_uid, info.st_gid};
}

roll::CreditSet someSet() {
    roll::CreditSet set;
    set.LastLine = 6;
    roll::ApplyDefaults(set);
    return set;
}

}  // namespace

// The temporary file has the settings file's mode, owner and group from its
// first byte on (seen at every step of the save), and the file keeps them.
TEST(OddSettingsFiles, ModeOwnerAndGroupKeptAndNeverWiderDuringTheSave) {
    const bool root = geteuid() == 0;
    const struct {
        mode_t mode;
        mode_t umask;
        bool otherOwner;  // owned by another user and group (needs root)
    } cases[] = {
        {0600, 022, false}, {0640, 022, false}, {0444, 022, false}, {0604, 022, false},
        {0664, 077, false},  // a narrow umask does not narrow the kept mode
        {0640, 022, true},   {0600, 022, true},
    };
    const FileStep steps[] = {FileStep::Write, FileStep::Sync, FileStep::Close, FileStep::Rename};
    for (const auto& c : cases) {
        for (const FileStep step : steps) {
            SCOPED_TRACE(testing::Message() << std::oct << "mode 0" << c.mode << " umask 0" << c.umask
                                            << (c.otherOwner ? " another owner" : "") << std::dec << " step "
                                            << static_cast<int>(step));
            if (c.otherOwner && !root) {
                std::printf("[ skipped  ] another owner: only root may give a file away\n");
                break;
            }
            TempDrive drive;
            TempDrive::Write(drive.Settings(), "[Other]\r\nKey=1\r\n");
            chmod(drive.Settings().c_str(), c.mode);
            if (c.otherOwner) {
                ASSERT_EQ(chown(drive.Settings().c_str(), 4321, 4322), 0);
            }
            const Access old = accessOf(drive.Settings());
            std::vector<Access> during;
            AtFileStep(step, [&] {
                for (const auto& name : drive.TemporaryFiles()) during.push_back(accessOf(drive.Root() / "Windows" / name));
            });
            const mode_t saved = umask(c.umask);
            roll::CreditSet set = someSet();
            settings::WriteSettings(set);
            umask(saved);
            platform::testing::ClearFileFaults();
            ASSERT_EQ(during.size(), 1u) << "one temporary file while the save runs";
            EXPECT_EQ(during[0].mode & ~old.mode, 0u) << std::oct << "wider: 0" << during[0].mode;
            EXPECT_EQ(during[0].mode, old.mode) << std::oct << "0" << during[0].mode;
            EXPECT_EQ(during[0].uid, old.uid);
            EXPECT_EQ(during[0].gid, old.gid);
            const Access after = accessOf(drive.Settings());
            EXPECT_EQ(after.mode, old.mode);
            EXPECT_EQ(after.uid, old.uid);
            EXPECT_EQ(after.gid, old.gid);
            EXPECT_NE(TempDrive::Read(drive.Settings()).find("[Screen Saver.OdrelCredits]"), std::string::npos);
        }
    }
    {
        SCOPED_TRACE("no settings file yet: the umask decides, as for any new file");
        TempDrive drive;
        const mode_t saved = umask(027);
        roll::CreditSet set = someSet();
        settings::WriteSettings(set);
        umask(saved);
        EXPECT_EQ(accessOf(drive.Settings()).mode, 0640u);
    }
}

// A signal that asks the program to end, coming at any step of a save, ends
// it only once the save is complete: the file is the new version, whole, and
// no temporary file is left.
TEST(OddSettingsFiles, SaveInterruptedBySignalsAtEachStep) {
    const std::string before = "[Other]\r\nKey=1\r\n" + kBlock + "[After]\r\nKey=2\r\n";
    const std::string after = "[Other]\r\nKey=1\r\n" + kProbeBlock + "[After]\r\nKey=2\r\n";
    const char* steps[] = {"OpenInput", "Read", "Unlink", "OpenOutput", "Chmod", "Write", "Sync", "Close", "Rename", "SyncFolder"};
    const struct {
        const char* name;
        int number;
    } signals[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT},
                   {"PIPE", SIGPIPE}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"ALRM", SIGALRM}};
    for (const char* step : steps) {
        for (const auto& s : signals) {
            SCOPED_TRACE(std::string("SIG") + s.name + " at " + step);
            TempDrive drive;
            TempDrive::Write(drive.Settings(), before);
            chmod(drive.Settings().c_str(), 0640);
            // A stale temporary file, so that the step of removing it comes.
            TempDrive::Write(drive.Root() / "Windows" / "ControlTemp.tmp", "stale\r\n");
            const ProbeResult r = probe({"write", "--signal", step, s.name});
            ASSERT_FALSE(r.Hung());
            EXPECT_EQ(r.signal, s.number)
                << "the signal did not end the probe: status " << r.status << ", " << r.output;
            EXPECT_EQ(TempDrive::Read(drive.Settings()), after);
            EXPECT_EQ(accessOf(drive.Settings()).mode, 0640u);
            EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
        }
    }
}

// RLIMIT_FSIZE would kill the process with SIGXFSZ in the middle of the
// write: the save reports it like a full disk instead, and the file stays.
TEST(OddSettingsFiles, FileSizeLimitIsReportedLikeAFullDisk) {
    TempDrive drive;
    std::string before = kBlock;
    for (int i = 0; i < 4000; ++i) before += "Key" + std::to_string(i) + "=a value another program keeps\r\n";
    TempDrive::Write(drive.Settings(), before);
    const ProbeResult r = probe({"write", "--fsize", "65536"});
    EXPECT_TRUE(exitedWell(r)) << "status " << r.status << ": " << r.output;
    EXPECT_NE(r.output.find("write error Run-time error '61': Disk full"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
    EXPECT_EQ(TempDrive::Read(drive.Settings()), before);
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}
