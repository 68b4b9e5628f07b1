// Saves at the same time, as real processes: in each round three rewriting
// processes save blocks of their own in a loop while some of them are
// SIGKILLed at random moments, and two readers take snapshots of the file
// all the while. At every moment the settings file must be exactly one whole
// version (the old one or one that a save made: every other program's line
// kept, never shorter, never torn); once the round is over it must hold the
// block of the last save that replaced it, and no save reported as failed
// may ever have reached it.
//
// The schedule of kills comes from a fixed seed, printed with the figures
// ($QUORVANE_CONCURRENCY_SEED and $QUORVANE_CONCURRENCY_ROUNDS change it;
// $QUORVANE_CONCURRENCY_REWRITER runs another build's rewriter).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "settings/WriteSettings.h"
#include "tests/e2e/support/Process.h"
#include "tests/RewriteSets.h"
#include "tests/TempDrive.h"

namespace {

constexpr int kWriters = 3;
constexpr int kSavesPerWriter = 4;
constexpr int kReaders = 2;
constexpr unsigned kDefaultSeed = 20261222;
constexpr int kDefaultRounds = 300;  // a fault in 2 rounds of 100 goes unseen 1 time in 400

using Id = std::pair<int, int>;  // writer, save; (0, 0) is the file the test started with

long fromEnvironment(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

// What a version of the settings file is: the bytes before and after the
// block are the same in every version; the block tells which save made it.
struct Versions {
    std::string before, after;

    static std::string Block(const Id& id) {
        const roll::CreditSet set = rewrite::Tagged(id.first, id.second);
        std::string text = "[Screen Saver.OdrelCredits]\r\n";
        for (int i = 0; i < 7; ++i) text += set.CreditText[static_cast<std::size_t>(i)] + "\r\n";
        for (const int n : {set.MaxRed, set.MaxGreen, set.MaxBlue}) text += std::to_string(n) + "\r\n";
        return text;
    }
    std::string Bytes(const Id& id) const { return before + Block(id) + after; }

    // The save whose whole version the bytes are, or nothing.
    std::optional<Id> Identify(const std::string& bytes) const {
        if (bytes.size() < before.size() + after.size() || bytes.compare(0, before.size(), before) != 0)
            return std::nullopt;
        int writer = -1, save = -1;
        const std::string head = "[Screen Saver.OdrelCredits]\r\nWriter ";
        if (bytes.compare(before.size(), head.size(), head) != 0 ||
            std::sscanf(bytes.c_str() + before.size() + head.size(), "%d save %d", &writer, &save) != 2)
            return std::nullopt;
        if (bytes != Bytes({writer, save})) return std::nullopt;
        return Id{writer, save};
    }
};

std::string describe(const std::string& bytes, const Versions& v) {
    std::size_t same = 0;
    while (same < bytes.size() && same < v.before.size() && bytes[same] == v.before[same]) ++same;
    return std::to_string(bytes.size()) + " bytes (a whole version has about " +
           std::to_string(v.before.size() + v.after.size() + 300) + "), same as every version for its first " +
           std::to_string(same) + " bytes";
}

struct Writer {
    e2e::Process process;
    bool killed = false;
    std::vector<int> ok, failed;
    std::vector<std::string> failures;
    int status = 0;
};

e2e::Process spawnWriter(const std::string& program, int writer) {
    e2e::ProcessOptions options;
    options.output = e2e::Stream::OnPipe();
    return e2e::Process(program, {std::to_string(writer), std::to_string(kSavesPerWriter)}, options);
}

// Reads what the writer told until it closed its output (it ended).
void collect(Writer& w) {
    std::istringstream lines(w.process.ReadAll(60));
    std::string word;
    int writer = 0, save = 0;
    while (lines >> word >> writer >> save) {
        std::string rest;
        std::getline(lines, rest);
        if (word == "ok") w.ok.push_back(save);
        else {
            w.failed.push_back(save);
            w.failures.push_back(rest);
        }
    }
}

// Readers take whole snapshots of the file until told to stop.
class Readers {
public:
    Readers(const std::string& path, const Versions& versions) : path_(path), versions_(versions) {
        for (int i = 0; i < kReaders; ++i) threads_.emplace_back([this] { run(); });
    }
    ~Readers() { Stop(); }
    void Stop() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    std::set<Id> seen;
    std::vector<std::string> torn;
    long snapshots = 0;

private:
    void run() {
        while (!stop_) {
            const std::string bytes = TempDrive::Read(path_);
            const std::optional<Id> id = versions_.Identify(bytes);
            std::lock_guard<std::mutex> hold(mutex_);
            ++snapshots;
            if (id) seen.insert(*id);
            else if (torn.size() < 3) torn.push_back(describe(bytes, versions_));
            else torn.emplace_back();
        }
    }
    std::string path_;
    const Versions& versions_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace

TEST(ConcurrentSaves, EveryMomentOneWholeVersionAndEveryReportTrue) {
    const unsigned seed = static_cast<unsigned>(fromEnvironment("QUORVANE_CONCURRENCY_SEED", kDefaultSeed));
    const int rounds = static_cast<int>(fromEnvironment("QUORVANE_CONCURRENCY_ROUNDS", kDefaultRounds));
    const char* other = std::getenv("QUORVANE_CONCURRENCY_REWRITER");
    const std::string program = other && *other ? other : QUORVANE_CONCURRENT_REWRITER;
    std::mt19937 random(seed);

    TempDrive drive;
    Versions versions;
    {
        // Other programs' 4000 lines with the first block in their middle.
        const std::string others = rewrite::OtherSections();
        const std::size_t middle = others.find("[Program 80]");
        versions.before = others.substr(0, middle);
        versions.after = others.substr(middle);
    }
    TempDrive::Write(drive.Settings(), versions.Bytes({0, 0}));
    // One save's time (the shortest of a few, as the machine may be busy),
    // to spread the kills over the saves of a round.
    auto oneSave = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        const auto started = std::chrono::steady_clock::now();
        roll::CreditSet probe = rewrite::Tagged(0, 0);
        settings::WriteSettings(probe);
        oneSave = std::min(oneSave, std::chrono::steady_clock::now() - started);
    }
    ASSERT_EQ(TempDrive::Read(drive.Settings()), versions.Bytes({0, 0}));
    const long span = std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count() * kSavesPerWriter * 3 + 2000;

    Id current{0, 0};
    int failedRounds = 0, kills = 0, savesOk = 0, savesFailed = 0, tornSnapshots = 0;
    long snapshots = 0;
    std::set<Id> everSeen;
    for (int round = 1; round <= rounds; ++round) {
        std::vector<std::string> faults;
        // Which writers this round kills, and when.
        std::vector<long> killAt(kWriters, -1);
        for (auto& at : killAt)
            if (random() % 2 == 0) at = static_cast<long>(random() % static_cast<unsigned long>(span));

        Writer writers[kWriters];
        {
            Readers readers(drive.Settings().string(), versions);
            for (int i = 0; i < kWriters; ++i) {
                writers[i].process = spawnWriter(program, i + 1);
                ASSERT_TRUE(writers[i].process.Started()) << "cannot start " << program;
            }
            const auto begun = std::chrono::steady_clock::now();
            std::vector<int> order(kWriters);
            for (int i = 0; i < kWriters; ++i) order[static_cast<std::size_t>(i)] = i;
            std::sort(order.begin(), order.end(), [&](int a, int b) { return killAt[a] < killAt[b]; });
            for (const int i : order) {
                if (killAt[static_cast<std::size_t>(i)] < 0) continue;
                std::this_thread::sleep_until(begun + std::chrono::microseconds(killAt[static_cast<std::size_t>(i)]));
                writers[i].process.Signal(SIGKILL);
            }
            for (auto& w : writers) {
                w.status = w.process.Wait(300);
                w.killed = w.process.EndingSignal() == SIGKILL;
                if (w.status == -1) w.process.Kill();  // hung: a fault, told below
                kills += w.killed;
                collect(w);
            }
            readers.Stop();
            snapshots += readers.snapshots;
            everSeen.insert(readers.seen.begin(), readers.seen.end());
            for (const auto& t : readers.torn) {
                ++tornSnapshots;
                if (!t.empty()) faults.push_back("a reader saw " + t);
            }
            for (const auto& w : writers)
                for (const int save : w.failed)
                    if (readers.seen.count({static_cast<int>(&w - writers) + 1, save}))
                        faults.push_back("a reader saw the block of save " + std::to_string(save) + " of writer " +
                                         std::to_string(&w - writers + 1) + ", which reported it failed");
        }

        // The file now: one whole version, made by the last save that
        // replaced it. That is one writer's last save reported done, or the
        // save a killed writer was in the middle of (it may have renamed its
        // file before it was killed); the old file only if no save was done.
        const std::string bytes = TempDrive::Read(drive.Settings());
        const std::optional<Id> now = versions.Identify(bytes);
        std::set<Id> possible;
        bool anyDone = false;
        for (int i = 0; i < kWriters; ++i) {
            const Writer& w = writers[i];
            savesOk += static_cast<int>(w.ok.size());
            savesFailed += static_cast<int>(w.failed.size());
            if (!w.ok.empty()) {
                possible.insert({i + 1, w.ok.back()});
                anyDone = true;
            }
            const int told = static_cast<int>(w.ok.size() + w.failed.size());
            if (w.killed && told < kSavesPerWriter) possible.insert({i + 1, told + 1});
            if (!w.killed && (w.status != 0 || told != kSavesPerWriter))
                faults.push_back("writer " + std::to_string(i + 1) + " ended with status " + std::to_string(w.status) +
                                 " after telling " + std::to_string(told) + " results");
            for (std::size_t f = 0; f < w.failed.size(); ++f) {
                if (now && *now == Id{i + 1, w.failed[f]})
                    faults.push_back("the file holds the block of save " + std::to_string(w.failed[f]) + " of writer " +
                                     std::to_string(i + 1) + ", which reported:" + w.failures[f]);
            }
        }
        if (!anyDone) possible.insert(current);
        if (!now) {
            faults.push_back("after the round the file is " + describe(bytes, versions));
        } else if (!possible.count(*now)) {
            faults.push_back("after the round the file holds save " + std::to_string(now->second) + " of writer " +
                             std::to_string(now->first) + ", which a later save that reported success replaced");
        }
        if (now) current = *now;
        else TempDrive::Write(drive.Settings(), versions.Bytes(current));  // start the next round whole

        if (!faults.empty()) {
            ++failedRounds;
            if (failedRounds <= 5) {
                std::string all;
                for (const auto& f : faults) all += "\n  " + f;
                ADD_FAILURE() << "round " << round << " (seed " << seed << "):" << all;
            }
        }
    }
    std::printf("[ figures  ] %d rounds of %d writers x %d saves, %d readers; seed %u; one save %.2f ms\n"
                "[ figures  ] %d kills, %d saves reported done, %d reported failed, %ld snapshots (%d torn), "
                "%zu versions seen; rounds that went wrong: %d of %d\n",
                rounds, kWriters, kSavesPerWriter, kReaders, seed,
                std::chrono::duration<double, std::milli>(oneSave).count(), kills, savesOk, savesFailed, snapshots,
                tornSnapshots, everSeen.size(), failedRounds, rounds);
    EXPECT_EQ(failedRounds, 0);
    // The kills must have landed, and saves of several writers must have
    // been seen, for the test to mean anything.
    EXPECT_GT(kills, rounds / 4);
    EXPECT_GT(everSeen.size(), 3u);
    // Killed writers' temporary files never stand in the way: the next save
    // removes them.
    roll::CreditSet last = rewrite::Tagged(0, 0);
    settings::WriteSettings(last);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), versions.Bytes({0, 0}));
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}
