// A process that rewrites the settings file in a loop is killed (SIGKILL):
// just before each step of the file layer in turn, and at many moments drawn
// from a fixed seed. After every kill the settings file must hold exactly the
// complete old or the complete new content: never missing, never empty,
// never a mix of the two.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <thread>

#include "platform/testing/FileFaults.h"
#include "settings/WriteSettings.h"
#include "tests/e2e/support/Process.h"
#include "tests/RewriteSets.h"
#include "tests/TempDrive.h"

namespace {

constexpr int kKills = 500;

// Starts the rewriting helper. On its output it tells that its loop has begun.
e2e::Process startRewriter(const std::vector<std::string>& args = {}) {
    e2e::ProcessOptions options;
    options.output = e2e::Stream::OnPipe();
    return e2e::Process(QUORVANE_REWRITER, args, options);
}

// Waits for the rewriter to end (it ends itself, or was killed); kills it when
// it has not within the time.
void waitForEnd(e2e::Process& rewriter) {
    if (rewriter.Wait(60) == -1) rewriter.Kill();
}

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

// The two contents the file alternates between: the other sections with the
// first set's block appended, and the same with the second set's. The file
// holds the first when this returns.
struct Contents {
    std::string a, b;
    std::chrono::steady_clock::duration rewrite;
};
Contents prepare(const TempDrive& drive) {
    TempDrive::Write(drive.Settings(), rewrite::OtherSections());
    roll::CreditSet first = rewrite::Set(0), second = rewrite::Set(1);
    settings::WriteSettings(first);
    Contents c;
    c.a = TempDrive::Read(drive.Settings());
    const auto started = std::chrono::steady_clock::now();
    settings::WriteSettings(second);
    c.rewrite = std::chrono::steady_clock::now() - started;
    c.b = TempDrive::Read(drive.Settings());
    settings::WriteSettings(first);
    return c;
}

// The seed of the random kills: fixed, so that a run can be repeated;
// QUORVANE_CRASH_SEED chooses another.
unsigned crashSeed() {
    const char* set = std::getenv("QUORVANE_CRASH_SEED");
    return set && *set ? static_cast<unsigned>(std::strtoul(set, nullptr, 10)) : 20261222u;
}

}  // namespace

TEST(CrashConsistency, KillsJustBeforeEachFileStepLeaveTheOldOrTheNewFileWhole) {
    using platform::testing::FileStep;
    TempDrive drive;
    const Contents contents = prepare(drive);
    ASSERT_NE(contents.a, contents.b);
    const struct {
        const char* name;
        FileStep step;
        bool inEveryRewrite;  // a rewrite always comes to it
    } steps[] = {
        {"OpenInput", FileStep::OpenInput, true}, {"Read", FileStep::Read, true},
        {"OpenOutput", FileStep::OpenOutput, true}, {"Chmod", FileStep::Chmod, false},
        {"Write", FileStep::Write, true},         {"Sync", FileStep::Sync, true},
        {"Close", FileStep::Close, true},         {"Rename", FileStep::Rename, true},
        {"SyncFolder", FileStep::SyncFolder, true}, {"Unlink", FileStep::Unlink, false},
    };
    int sawA = 0, sawB = 0, midRewrite = 0;
    for (const auto& s : steps) {
        // The first occurrences of the step: in the first rewrite (from A to B)
        // and on into the second (back to A).
        for (int skip = 0; skip < 4; ++skip) {
            SCOPED_TRACE(std::string(s.name) + ", occurrence " + std::to_string(skip + 1));
            e2e::Process rewriter = startRewriter({std::to_string(static_cast<int>(s.step)), std::to_string(skip)});
            ASSERT_TRUE(rewriter.Started());
            // Its byte is read, so that its write to the pipe never fails.
            const bool began = waitReady(rewriter.OutputFd());
            waitForEnd(rewriter);
            ASSERT_TRUE(began) << "the rewriter did not start its loop";
            const int signal = rewriter.EndingSignal();
            if (signal) {
                ASSERT_EQ(signal, SIGKILL);
            }
            if (s.inEveryRewrite) {
                ASSERT_TRUE(signal) << "the step never came, " << rewriter.Describe();
            }
            if (!signal) continue;
            midRewrite += !drive.TemporaryFiles().empty();
            const std::string content = TempDrive::Read(drive.Settings());
            sawA += content == contents.a;
            sawB += content == contents.b;
            EXPECT_TRUE(content == contents.a || content == contents.b)
                << "the settings file is " << describe(content, contents.a, contents.b);
            // The next run starts from the first set's file again.
            roll::CreditSet first = rewrite::Set(0);
            settings::WriteSettings(first);
        }
    }
    std::printf("[ figures  ] kills before file steps: old content %d, new content %d, %d left a temporary file\n",
                sawA, sawB, midRewrite);
    // Kills before the rename keep the old file, after it the new one; those
    // inside a rewrite leave its temporary file, which the next save removes.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
    EXPECT_GT(midRewrite, 0);
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}

TEST(CrashConsistency, KillsAtRandomMomentsLeaveTheOldOrTheNewFileWhole) {
    TempDrive drive;
    const Contents prepared = prepare(drive);
    const std::string& contentA = prepared.a;
    const std::string& contentB = prepared.b;
    const auto rewrite = prepared.rewrite;
    ASSERT_EQ(TempDrive::Read(drive.Settings()), contentA) << "a rewrite keeps the file's shape";
    ASSERT_NE(contentA, contentB);
    roll::CreditSet first = rewrite::Set(0);

    // Kills fall anywhere in up to four rewrites after the loop began.
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(rewrite * 4).count() + 200;
    const unsigned seed = crashSeed();
    std::printf("[ seed     ] %u (QUORVANE_CRASH_SEED=%u repeats these kills)\n", seed, seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, span);

    int sawA = 0, sawB = 0, midRewrite = 0, lost = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        e2e::Process rewriter = startRewriter();
        ASSERT_TRUE(rewriter.Started()) << "cannot start " << QUORVANE_REWRITER;
        const bool began = waitReady(rewriter.OutputFd());
        rewriter.CloseOutput();
        if (began) std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        rewriter.Signal(SIGKILL);
        waitForEnd(rewriter);
        ASSERT_TRUE(began) << "the rewriter did not start its loop";
        ASSERT_TRUE(rewriter.EndingSignal()) << "the rewriter ended by itself, " << rewriter.Describe();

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
    // Where the kills land depends on the machine's timing; that they land
    // on both sides of the rename is shown above, step by step.
    EXPECT_EQ(lost, 0);
    // What the killed rewrites left never stands in the way: the next save
    // removes it.
    settings::WriteSettings(first);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), contentA);
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}
