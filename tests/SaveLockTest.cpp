// The save lock as another save meets it: a save that finds the lock taken
// waits for it in the kernel's queue (where /proc/locks shows it blocked)
// and goes on as soon as it is free; one that waits 10 s in vain gives up
// with a file-busy error and leaves everything as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/RuntimeError.h"
#include "roll/CreditSet.h"
#include "settings/WriteSettings.h"
#include "tests/RewriteSets.h"
#include "tests/TempDrive.h"

namespace {

using Clock = std::chrono::steady_clock;

// The save lock, taken as another save would take it.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
        struct stat info {};
        if (fstat(fd_, &info) == 0) inode_ = info.st_ino;
    }
    ~HeldLock() { Release(); }
    bool Held() const { return held_; }
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // Whether /proc/locks shows someone blocked on this lock.
    bool SomeoneWaits() const {
        std::ifstream locks("/proc/locks");
        const std::string onInode = ":" + std::to_string(inode_) + " ";
        for (std::string line; std::getline(locks, line);)
            if (line.find("-> FLOCK") != std::string::npos && line.find(onInode) != std::string::npos) return true;
        return false;
    }

private:
    int fd_;
    bool held_ = false;
    ino_t inode_ = 0;
};

struct Outcome {
    bool saved = false;
    int number = 0;
    std::string report;
};

Outcome save() {
    roll::CreditSet set = rewrite::Tagged(1, 1);
    try {
        settings::WriteSettings(set);
        return {true, 0, {}};
    } catch (const platform::RuntimeError& error) {
        return {false, error.Number(), error.Report()};
    }
}

}  // namespace

TEST(SaveLock, AWaitingSaveGoesOnAsSoonAsTheLockIsFree) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), rewrite::OtherSections());
    HeldLock other(drive.Root() / "Windows");
    ASSERT_TRUE(other.Held());
    std::future<Outcome> saving = std::async(std::launch::async, save);
    const auto giveUp = Clock::now() + std::chrono::seconds(8);
    while (!other.SomeoneWaits() && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(other.SomeoneWaits()) << "the save never waited in the lock's queue";
    EXPECT_EQ(saving.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "it did not wait";
    other.Release();
    ASSERT_EQ(saving.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Outcome outcome = saving.get();
    EXPECT_TRUE(outcome.saved) << outcome.report;
    EXPECT_NE(TempDrive::Read(drive.Settings()).find("Writer 1 save 1"), std::string::npos);
}

TEST(SaveLock, GivingUpOnTheLockIsAFileBusyErrorAndChangesNothing) {
    TempDrive drive;
    const std::string before = rewrite::OtherSections();
    TempDrive::Write(drive.Settings(), before);
    HeldLock other(drive.Root() / "Windows");
    ASSERT_TRUE(other.Held());
    std::future<Outcome> saving = std::async(std::launch::async, save);
    // It gives up at 10 s; 30 s leave room for a busy machine.
    ASSERT_EQ(saving.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the save never gave up";
    const Outcome outcome = saving.get();
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.number, 55) << outcome.report;
    EXPECT_NE(outcome.report.find("Run-time error '55': File already open"), std::string::npos) << outcome.report;
    EXPECT_NE(outcome.report.find("another program kept saving this file for 10 seconds; nothing was written"),
              std::string::npos)
        << outcome.report;
    EXPECT_EQ(TempDrive::Read(drive.Settings()), before);
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}
