// Saves while other programs, which take no lock of ours, write the settings
// file: one that holds it open half-written, one that rewrites it in place
// or renames a file of its own over it while the save copies, one that
// creates it meanwhile, one that never stops changing it. Another program's
// change is never lost, and the save says "saved" only when its block is in
// the file the other program left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/testing/FileFaults.h"
#include "tests/e2e/support/Process.h"
#include "tests/OtherWriterSaves.h"
#include "tests/TempDrive.h"

namespace fs = std::filesystem;
using platform::testing::AtFileStep;
using platform::testing::FileStep;
using namespace otherwriters;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);
constexpr double kDeadlineSeconds = 60;

// The other program, a process of its own (the helper).
class ForeignWriter {
public:
    ForeignWriter(const std::string& mode, const fs::path& file, const std::string& content,
                  std::optional<std::size_t> stopAfter = std::nullopt) {
        contentFile_ = file.parent_path() / ("foreign-content-" + std::to_string(++count_));
        TempDrive::Write(contentFile_, content);
        std::vector<std::string> args{QUORVANE_FOREIGN_WRITER, mode, file.string(), contentFile_.string()};
        if (stopAfter) args.push_back(std::to_string(*stopAfter));
        e2e::ProcessOptions options;
        options.output = e2e::Stream::OnPipe();
        writer_ = e2e::Process(args[0], {args.begin() + 1, args.end()}, options);
    }
    ~ForeignWriter() {
        writer_.Kill();
        std::error_code ignored;
        fs::remove(contentFile_, ignored);
    }
    bool Started() const { return writer_.Started(); }

    // Waits until it has stopped itself (its pause); false at the deadline.
    bool WaitPaused() { return writer_.WaitStopped(kDeadlineSeconds); }
    void Continue() { writer_.Signal(SIGCONT); }
    // Waits until it has ended; true when it ended well.
    bool WaitEnded() { return writer_.Wait(kDeadlineSeconds) == 0; }
    // Waits until it tells `line` on its output; false at the deadline.
    bool WaitTold(const std::string& line) {
        const auto giveUp = Clock::now() + kDeadline;
        while (told_.find(line + "\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count();
            pollfd p{writer_.OutputFd(), POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) return false;
            char buffer[256];
            const ssize_t got = read(writer_.OutputFd(), buffer, sizeof buffer);
            if (got <= 0) return false;
            told_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }
    std::string Describe() { return "status " + writer_.Describe(); }

private:
    static inline int count_ = 0;
    fs::path contentFile_;
    e2e::Process writer_;
    std::string told_;
};

// A read lease of the test's own on the file: broken, like the save's, when
// another program opens the file for writing. That it is broken shows that
// the other program is inside its open, waiting for the leases to go.
class OwnLease {
public:
    explicit OwnLease(const fs::path& file) : fd_(open(file.c_str(), O_RDONLY)) {
        // SIGURG is ignored unless asked for: the break's signal does nothing.
        taken_ = fd_ >= 0 && fcntl(fd_, F_SETSIG, SIGURG) == 0 && fcntl(fd_, F_SETLEASE, F_RDLCK) == 0;
    }
    ~OwnLease() { Drop(); }
    bool Taken() const { return taken_; }
    bool WaitBroken() const {
        const auto giveUp = Clock::now() + kDeadline;
        while (fcntl(fd_, F_GETLEASE) == F_RDLCK) {
            if (Clock::now() >= giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Drop() {
        if (fd_ < 0) return;
        fcntl(fd_, F_SETLEASE, F_UNLCK);
        close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool taken_ = false;
};

// Where in the save the other program comes.
struct Moment {
    const char* name;
    FileStep step;
};
// Before the save looks at the file once more (the temporary file's sync),
// and between that look and the swap (the rename itself).
const Moment kMoments[] = {{"before the last look", FileStep::Sync}, {"between the last look and the swap", FileStep::Rename}};

}  // namespace

// The other program has emptied the file, written part of its new version
// and stopped, the file still open for writing.
TEST(OtherWriters, AFileHeldOpenHalfWrittenIsLeftToItsWriter) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), Before());
    ForeignWriter writer("in-place", drive.Settings(), ForeignVersion(1), 5000);
    ExpectHalfWrittenFileLeftToItsWriter(drive, writer, 1, 5000);
}

// The other program changes the file while the save copies it, in place
// (its open waits for the leases to go, and the save lets its own go at
// once) or by renaming its own file over it: the save notices, copies the
// other program's version again and puts its block into that.
TEST(OtherWriters, AChangeDuringTheCopyIsCopiedAgain) {
    const struct {
        const char* name;
        std::function<void(const TempDrive&, std::optional<ForeignWriter>&)> change;
    } writers[] = {
        {"renamed over",
         [](const TempDrive& drive, std::optional<ForeignWriter>& writer) {
             writer.emplace("rename", drive.Settings(), ForeignVersion(1));
             ASSERT_TRUE(writer->WaitEnded()) << writer->Describe();
         }},
        {"rewritten in place",
         [](const TempDrive& drive, std::optional<ForeignWriter>& writer) {
             OwnLease lease(drive.Settings());
             ASSERT_TRUE(lease.Taken()) << "no lease on the file: " << std::strerror(errno);
             writer.emplace("in-place", drive.Settings(), ForeignVersion(1));
             ASSERT_TRUE(writer->WaitTold("opening"));
             ASSERT_TRUE(lease.WaitBroken()) << "the other program never came to open the file";
             // The save lets its lease go at the break: the other program
             // need not wait for the save to end.
             lease.Drop();
             ASSERT_TRUE(writer->WaitEnded()) << "held up until the save's end; " << writer->Describe();
         }},
    };
    for (const auto& w : writers) {
        for (const Moment& m : kMoments) {
            SCOPED_TRACE(std::string(w.name) + " " + m.name);
            TempDrive drive;
            TempDrive::Write(drive.Settings(), Before());
            std::optional<ForeignWriter> writer;
            AtFileStep(m.step, [&] { w.change(drive, writer); });
            const SaveOutcome outcome = Save();
            platform::testing::ClearFileFaults();
            ASSERT_TRUE(writer.has_value()) << "the save never came to " << m.name;
            EXPECT_TRUE(writer->WaitEnded()) << writer->Describe();
            EXPECT_TRUE(outcome.saved) << outcome.report;
            EXPECT_EQ(TempDrive::Read(drive.Settings()), ForeignVersionWithOurs(1));
            EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
        }
    }
}

// There was no settings file, and another program makes one while the
// save runs: the save copies that one instead of putting its own over it.
TEST(OtherWriters, AFileMadeMeanwhileIsCopied) {
    for (const Moment& m : kMoments) {
        SCOPED_TRACE(m.name);
        TempDrive drive;
        const std::string theirs = "[Foreign]\r\nMade=meanwhile\r\n";
        AtFileStep(m.step, [&] { TempDrive::Write(drive.Settings(), theirs); });
        const SaveOutcome outcome = Save();
        platform::testing::ClearFileFaults();
        EXPECT_TRUE(outcome.saved) << outcome.report;
        EXPECT_EQ(TempDrive::Read(drive.Settings()), theirs + "\r\n" + Block(kOurs) + "\r\n");
    }
}

// Another program that puts a new version in place during every copy: after
// a few copies the save gives up, says why, and the file is that program's
// last version.
TEST(OtherWriters, AFileThatKeepsChangingIsLeftAsTheOtherProgramLeftIt) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), Before());
    int versions = 0;
    std::function<void()> renameOver = [&] {
        ForeignWriter writer("rename", drive.Settings(), ForeignVersion(++versions));
        EXPECT_TRUE(writer.WaitEnded()) << writer.Describe();
        AtFileStep(FileStep::Rename, renameOver);  // and again at the next copy
    };
    AtFileStep(FileStep::Rename, renameOver);
    const SaveOutcome outcome = Save();
    platform::testing::ClearFileFaults();
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.number, 55) << outcome.report;
    EXPECT_NE(outcome.report.find("another program is changing this file"), std::string::npos) << outcome.report;
    EXPECT_GE(versions, 2);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), ForeignVersion(versions));
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}
