// A process that rewrites the settings file in a loop is killed (SIGKILL) at
// random moments, many times. After every kill the settings file must hold
// exactly the complete old or the complete new content: never missing, never
// empty, never a mix of the two.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "settings/WriteSettings.h"
#include "tests/HelperProcess.h"
#include "tests/RewriteSets.h"
#include "tests/TempDrive.h"

namespace {

constexpr int kKills = 500;

// Starts the rewriting helper; returns its pid, or -1. `ready` is the read
// end of a pipe on which the helper tells that its loop has begun.
pid_t startRewriter(int& ready) { return helper::Start({QUORVANE_REWRITER}, ready); }

bool waitReady(int ready) {
    pollfd p{ready, POLLIN, 0};
    char byte = 0;
    return poll(&p, 1, 10000) == 1 && read(ready, &byte, 1) == 1;
}

std::string describe(const std::string& content, const std::string& a, const std::string& b) {
    if (content.empty()) return "empty or missing";
    std::size_t same = 0;
    while (same < content.size() && same < a.size() && content[same] == a[same]) ++same;
    return std::to_string(content.size()) + " bytes (old " + std::to_string(a.size()) + ", new " +
           std::to_string(b.size()) + "), first difference from the old at byte " + std::to_string(same);
}

}  // namespace

TEST(CrashConsistency, KilledRewritesLeaveTheOldOrTheNewFileWhole) {
    TempDrive drive;
    // The two contents the file alternates between: the other sections with
    // the first set's block appended, and the same with the second set's.
    TempDrive::Write(drive.Settings(), rewrite::OtherSections());
    roll::CreditSet first = rewrite::Set(0), second = rewrite::Set(1);
    settings::WriteSettings(first);
    const std::string contentA = TempDrive::Read(drive.Settings());
    const auto started = std::chrono::steady_clock::now();
    settings::WriteSettings(second);
    const auto rewrite = std::chrono::steady_clock::now() - started;
    const std::string contentB = TempDrive::Read(drive.Settings());
    settings::WriteSettings(first);
    ASSERT_EQ(TempDrive::Read(drive.Settings()), contentA) << "a rewrite keeps the file's shape";
    ASSERT_NE(contentA, contentB);

    // Kills fall anywhere in up to four rewrites after the loop began.
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(rewrite * 4).count() + 200;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, span);

    int sawA = 0, sawB = 0, midRewrite = 0, lost = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int ready = -1;
        const pid_t pid = startRewriter(ready);
        ASSERT_GT(pid, 0) << "cannot start " << QUORVANE_REWRITER;
        const bool began = waitReady(ready);
        close(ready);
        if (began) std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(began) << "the rewriter did not start its loop";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the rewriter ended by itself, status " << status;

        if (!drive.TemporaryFiles().empty()) ++midRewrite;
        const std::string content = TempDrive::Read(drive.Settings());
        if (content == contentA) {
            ++sawA;
        } else if (content == contentB) {
            ++sawB;
        } else {
            ++lost;
            ADD_FAILURE() << "after kill " << kill + 1 << " the settings file is "
                          << describe(content, contentA, contentB) << " (seed " << seed << ")";
        }
    }
    std::printf("[ figures  ] %d kills, rewrite %.2f ms: old content %d, new content %d, lost or mixed %d; "
                "%d kills interrupted a rewrite (temporary file left behind); seed %u\n",
                kKills, std::chrono::duration<double, std::milli>(rewrite).count(), sawA, sawB, lost, midRewrite,
                seed);
    EXPECT_EQ(lost, 0);
    // The kills must really have landed inside rewrites, and on both sides
    // of the replacing step, for the check to mean anything.
    EXPECT_GT(midRewrite, 0);
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
    // What the killed rewrites left never stands in the way: the next save
    // removes it.
    settings::WriteSettings(first);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), contentA);
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}
