// Figures of saves among other writers: randomised rounds in which another
// program (the foreign writer helper) writes the settings file its own way
// while a saver process saves it, and a count of the rounds in which the
// other program's change was lost, with what the saver told its user.
//
//   quorvane_foreign_rounds in-place|rename ROUNDS [SEED]
//
// in-place: the other program empties the file and writes its new version
// into it, in most rounds stopping itself partway (SIGSTOP) for a while
// (in one of five of those for 2 s);
// rename: it writes its new version to a file of its own and renames that
// over the settings file. Its version is the file as the round began with a
// section of its own added. The moments at which each starts, and how long
// the other program stays stopped, are drawn from the seed and spread over
// a few times one save's time.
//
// The saver is $QUORVANE_SAVER (default: quorvane_concurrent_rewriter beside
// this program), so that another build's saver can be measured the same
// way; the other program is $QUORVANE_FOREIGN_WRITER (default: beside it).
//
// After each round the file must be the other program's version, with the
// saver's block in it or not: anything else lost the other program's change
// (or tore the file). A saver that said it saved while its block is not in
// the file is counted too: that is the other program writing after it.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "tests/e2e/support/Process.h"
#include "tests/OtherWriterTexts.h"
#include "tests/RewriteSets.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace otherwriters;

namespace {

std::string beside(const char* self, const char* name) { return (fs::path(self).parent_path() / name).string(); }

std::string fromEnvironment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// A helper process with its output on a pipe.
e2e::Process startChild(const std::vector<std::string>& args) {
    e2e::ProcessOptions options;
    options.output = e2e::Stream::OnPipe();
    return e2e::Process(args[0], {args.begin() + 1, args.end()}, options);
}

// Everything a child tells until it ends (at most a minute), and its status.
std::string collect(e2e::Process& child, int* status = nullptr) {
    std::string text = child.ReadAll(60);
    const int code = child.Wait(60);
    if (code == -1) child.Kill();
    if (status) *status = code;
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<RoundsArgs> args = ParseRounds(argc, argv);
    if (!args) return 2;
    const auto& [mode, rounds, seed] = *args;
    const std::string saver = fromEnvironment("QUORVANE_SAVER", beside(argv[0], "quorvane_concurrent_rewriter"));
    const std::string foreign = fromEnvironment("QUORVANE_FOREIGN_WRITER", beside(argv[0], "quorvane_foreign_writer"));
    std::mt19937 random(seed);

    std::string pattern = (fs::temp_directory_path() / "quorvane-rounds-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "Windows");
    setenv("QUORVANE_DRIVE_C", root.c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    const fs::path settings = root / "Windows" / "Control.ini";
    const fs::path content = root / "their-version";
    const std::string start = WithBlock("", Block(rewrite::Tagged(0, 0)));

    // One save's time, the shortest of a few, to spread the moments over.
    auto oneSave = Clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        WriteBytes(settings, start);
        const auto began = Clock::now();
        e2e::Process probe = startChild({saver, "0", "1"});
        collect(probe);
        oneSave = std::min(oneSave, Clock::now() - began);
    }
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(oneSave) * 2;

    int stoppedRounds = 0;
    RoundsTally tally;
    for (int round = 1; round <= rounds; ++round) {
        WriteBytes(settings, start);
        const std::string marker = "[Foreign]\r\nRound=" + std::to_string(round) + "\r\n";
        const std::string theirs = WithBlock(marker, Block(rewrite::Tagged(0, 0)));
        const std::string theirsWithOurs = WithBlock(marker, Block(rewrite::Tagged(round, 1)));
        WriteBytes(content, theirs);
        auto draw = [&](std::chrono::microseconds upTo) {
            return std::chrono::microseconds(random() % static_cast<unsigned long>(upTo.count() + 1));
        };
        const auto writerAt = draw(span);
        const auto saverAt = draw(span);
        const bool stops = mode == "in-place" && random() % 10 < 7;
        const std::size_t stopAfter = 1 + random() % (theirs.size() - 1);
        // Mostly a short pause; one in five stops for longer than a save
        // waits for a program that holds the file open for writing.
        const auto stoppedFor = random() % 5 == 0 ? std::chrono::microseconds(2'000'000) : draw(span * 2);
        stoppedRounds += stops;

        const auto began = Clock::now();
        std::thread other([&] {
            std::this_thread::sleep_until(began + writerAt);
            std::vector<std::string> args{foreign, mode, settings.string(), content.string()};
            if (stops) args.push_back(std::to_string(stopAfter));
            e2e::Process writer = startChild(args);
            int status = 0;
            if (stops) {
                writer.WaitStopped(60);
                std::this_thread::sleep_for(stoppedFor);
                writer.Signal(SIGCONT);
            }
            collect(writer, &status);
            if (status != 0)
                std::fprintf(stderr, "round %d: the other program ended with status %d\n", round, status);
        });
        std::this_thread::sleep_until(began + saverAt);
        e2e::Process save = startChild({saver, std::to_string(round), "1"});
        std::string line = collect(save);
        other.join();
        if (!line.empty() && line.back() == '\n') line.pop_back();
        tally.Count(round, line, ToldKind(line, "No such file"), ReadBytes(settings), theirs, theirsWithOurs);
    }
    fs::remove_all(root);

    std::printf("%d rounds, other program writing %s%s; seed %u; one save %.1f ms\n", rounds,
                mode == "in-place" ? "in place" : "by rename",
                mode == "in-place" ? (" (stopped partway in " + std::to_string(stoppedRounds) + ")").c_str() : "",
                seed, std::chrono::duration<double, std::milli>(oneSave).count());
    tally.PrintLosses(rounds);
    tally.PrintTold();
    return tally.Lost() == 0 ? 0 : 1;
}
