// The save lock as another save meets it: a save that finds the lock taken
// waits for it in the kernel (where /proc/locks shows it blocked) and goes
// on as soon as it is free; saves that wait get it in the order they came;
// one that dies while it waits holds up nobody, nor, once the lock is free,
// does one that is stopped; one that waits 10 s in vain gives up with a
// file-busy error and leaves everything as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/RuntimeError.h"
#include "roll/CreditSet.h"
#include "settings/WriteSettings.h"
#include "tests/e2e/support/Process.h"
#include "tests/e2e/support/WaitFor.h"
#include "tests/RewriteSets.h"
#include "tests/TaggedSave.h"
#include "tests/TempDrive.h"

namespace {

using Clock = std::chrono::steady_clock;

// The save lock, taken as another save would take it: on the lock file
// beside the settings file, made as a save makes it, or on the folder where
// a folder stands in the lock file's place.
int openLock(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / ".quorvane-save-lock";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& folder) : fd_(openLock(folder)) {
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

// Where the saves of a folder line up for its lock; a folder of that name
// leaves them without a queue.
std::filesystem::path queueOf(const std::filesystem::path& folder) { return folder / ".quorvane-save-lock"; }

// How /proc/locks names a file: " fe:00:1234 " (device and inode).
std::string lockNameOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "(none)";
    char name[64];
    std::snprintf(name, sizeof name, " %02x:%02x:%lu ", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    return name;
}

// How many lock requests are blocked on the folder's save lock or its queue.
int waitingFor(const std::filesystem::path& folder) {
    const std::string lock = lockNameOf(folder), queue = lockNameOf(queueOf(folder));
    std::ifstream locks("/proc/locks");
    int waiting = 0;
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos &&
            (line.find(lock) != std::string::npos || line.find(queue) != std::string::npos))
            ++waiting;
    return waiting;
}

// A process that adds `tag` to the settings file through the save lock.
e2e::Process startSaver(const std::string& tag) {
    e2e::ProcessOptions options;
    options.output = e2e::Stream::OnPipe();
    return e2e::Process(QUORVANE_QUEUED_SAVER, {tag}, options);
}

// Starts the savers one after another, each once the one before waits.
::testing::AssertionResult queueUp(const std::filesystem::path& folder, int count, std::vector<e2e::Process>& savers) {
    for (int tag = 1; tag <= count; ++tag) {
        savers.push_back(startSaver(std::to_string(tag)));
        auto queued = e2e::WaitFor(
            60, "saver " + std::to_string(tag) + " to wait for the lock", [&] { return waitingFor(folder) == tag; },
            [&] { return std::to_string(waitingFor(folder)) + " waiting; saver " + savers.back().Describe(); });
        if (!queued) return queued;
    }
    return ::testing::AssertionSuccess();
}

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
    // Without a queue a save still waits for the lock itself.
    enum class Queue { Usable, AFolderInItsPlace, NoByteRangeLocks };
    const struct {
        Queue queue;
        const char* name;
    } cases[] = {{Queue::Usable, "with the queue"},
                 {Queue::AFolderInItsPlace, "a folder where the queue would be"},
                 {Queue::NoByteRangeLocks, "a file system without byte-range locks"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        TempDrive::Write(drive.Settings(), rewrite::OtherSections());
        if (c.queue == Queue::AFolderInItsPlace) std::filesystem::create_directory(queueOf(drive.Root() / "Windows"));
        if (c.queue == Queue::NoByteRangeLocks)
            platform::testing::FailFileStep(platform::testing::FileStep::LockBytes, ENOLCK);
        HeldLock other(drive.Root() / "Windows");
        ASSERT_TRUE(other.Held());
        std::future<Outcome> saving = std::async(std::launch::async, save);
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        while (!other.SomeoneWaits() && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(other.SomeoneWaits()) << "the save never waited for the lock";
        EXPECT_EQ(saving.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "it did not wait";
        other.Release();
        ASSERT_EQ(saving.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const Outcome outcome = saving.get();
        EXPECT_TRUE(outcome.saved) << outcome.report;
        EXPECT_NE(TempDrive::Read(drive.Settings()).find("Writer 1 save 1"), std::string::npos);
    }
}

TEST(SaveLock, WaitingSavesGetTheLockInTheOrderTheyCame) {
    TempDrive drive;
    const auto folder = drive.Root() / "Windows";
    TempDrive::Write(drive.Settings(), "first\r\n");
    HeldLock other(folder);
    ASSERT_TRUE(other.Held());
    std::vector<e2e::Process> savers;
    ASSERT_TRUE(queueUp(folder, 5, savers));
    // A save that comes the moment the lock is free, as the writer that
    // held it would when it saves again at once, goes after those waiting.
    other.Release();
    EXPECT_EQ(tagged::Save("late"), "ok");
    for (auto& saver : savers) {
        EXPECT_EQ(saver.ReadLine(30).value_or("(nothing)"), "ok");
        EXPECT_EQ(saver.Wait(60), 0);
    }
    EXPECT_EQ(TempDrive::Read(drive.Settings()), "first\r\n1\r\n2\r\n3\r\n4\r\n5\r\nlate\r\n")
        << "each save adds its tag when it holds the lock";
}

// A saver in the queue is killed, or stopped, while it waits: the others
// save in their order once the lock is free. A killed one is gone from the
// queue at once; a stopped one is passed by, and once continued, well within
// its 10 s, it saves too, last.
TEST(SaveLock, ASaveKilledOrStoppedWhileItWaitsHoldsUpNobody) {
    enum class Fate { Killed, Stopped };
    struct Case {
        Fate fate;
        int savers;  // in the queue
        int which;   // of them, from the first
        const char* where;
        const char* after;  // the file's lines after the first, once all are done
    };
    const Case cases[] = {
        {Fate::Killed, 4, 1, "killed: the first, waiting for the lock itself", "2\r\n3\r\n4\r\n"},
        {Fate::Killed, 4, 3, "killed: one in the middle of the queue", "1\r\n2\r\n4\r\n"},
        {Fate::Stopped, 3, 1, "stopped: the first, waiting for the lock itself", "2\r\n3\r\n1\r\n"},
        {Fate::Stopped, 3, 2, "stopped: one in the middle of the queue", "1\r\n3\r\n2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        TempDrive drive;
        const auto folder = drive.Root() / "Windows";
        TempDrive::Write(drive.Settings(), "first\r\n");
        HeldLock other(folder);
        ASSERT_TRUE(other.Held());
        std::vector<e2e::Process> savers;
        ASSERT_TRUE(queueUp(folder, c.savers, savers));
        auto& hit = savers[c.which - 1];
        if (c.fate == Fate::Killed) {
            hit.Kill();
            const int others = c.savers - 1;
            ASSERT_TRUE(e2e::WaitFor(60, "the others to wait on", [&] { return waitingFor(folder) == others; },
                                     [&] { return std::to_string(waitingFor(folder)) + " waiting"; }));
        } else {
            hit.Signal(SIGSTOP);
            ASSERT_TRUE(hit.WaitStopped(60));
        }
        other.Release();
        for (int tag = 1; tag <= c.savers; ++tag) {
            if (tag == c.which) continue;
            auto& saver = savers[tag - 1];
            EXPECT_EQ(saver.ReadLine(30).value_or("(nothing)"), "ok") << "saver " << tag;
            EXPECT_EQ(saver.Wait(60), 0) << "saver " << tag;
        }
        if (c.fate == Fate::Stopped) {
            hit.Signal(SIGCONT);
            EXPECT_EQ(hit.ReadLine(30).value_or("(nothing)"), "ok") << "the stopped saver";
            EXPECT_EQ(hit.Wait(60), 0);
        }
        EXPECT_EQ(TempDrive::Read(drive.Settings()), std::string("first\r\n") + c.after);
    }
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
    EXPECT_NE(outcome.report.find("another program held the save lock " + (drive.Root() / "Windows").string() +
                                  "/.quorvane-save-lock for 10 seconds (a save of this file, or any program that "
                                  "locks it); nothing was written"),
              std::string::npos)
        << outcome.report;
    EXPECT_EQ(TempDrive::Read(drive.Settings()), before);
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}
