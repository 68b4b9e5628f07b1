// Figures of saves among other writers on Windows: randomised rounds in which
// another program (quorvane_foreign_writer.exe) writes the settings file its
// own way while a saver process (quorvane_concurrent_rewriter.exe) saves it,
// and a count of the rounds in which the other program's change was lost,
// with what the saver told its user.
//
//   quorvane_foreign_rounds in-place|rename ROUNDS [SEED]
//
// in-place: the other program empties the file and writes its new version
// into it, in most rounds pausing partway (on an event this program sets)
// for a while (in one of five of those for 3 s, longer than a save waits);
// rename: it writes its new version to a file of its own and puts that over
// the settings file, in half of the rounds with MoveFileExW, in the other
// half with ReplaceFileW. Its version is the file as the round began with a
// section of its own added.
// The moments at which each starts, and how long the other program pauses,
// are drawn from the seed and spread over a few times one save's time.
//
// The saver is $QUORVANE_SAVER when set, so that another build's saver can
// be measured the same way.
//
// After each round the file must be the other program's version, with the
// saver's block in it or not: anything else lost the other program's change
// (or tore the file). A saver that said it saved while its block is not in
// the file is counted too: that is the other program writing after it. The
// status is 0 when no round lost the other program's change.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "tests/OtherWriterTexts.h"
#include "tests/RewriteSets.h"
#include "tests/windows/Win32Process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace otherwriters;

namespace {

std::string firstLine(std::string text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<RoundsArgs> args = ParseRounds(argc, argv);
    if (!args) return 2;
    const auto& [mode, rounds, seed] = *args;
    const wchar_t* otherSaver = _wgetenv(L"QUORVANE_SAVER");
    const fs::path saver = otherSaver && *otherSaver ? fs::path(otherSaver)
                                                     : win32test::Beside(L"quorvane_concurrent_rewriter.exe");
    const fs::path foreign = win32test::Beside(L"quorvane_foreign_writer.exe");
    std::mt19937 random(seed);

    std::random_device device;
    const fs::path root = fs::temp_directory_path() / ("quorvane-rounds-" + std::to_string(device()));
    fs::create_directories(root / "Windows");
    ::SetEnvironmentVariableW(L"QUORVANE_DRIVE_C", root.wstring().c_str());
    const fs::path settings = root / "Windows" / "Control.ini";
    const fs::path content = root / "their-version";
    const std::string start = WithBlock("", Block(rewrite::Tagged(0, 0)));
    constexpr auto kEnd = std::chrono::seconds(60);

    // One save's time, the shortest of a few, to spread the moments over.
    auto oneSave = Clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        WriteBytes(settings, start);
        const auto began = Clock::now();
        win32test::Process probe(saver, {"0", "1"});
        probe.Wait(kEnd);
        oneSave = std::min(oneSave, Clock::now() - began);
    }
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(oneSave) * 2;

    int pausedRounds = 0, refusedRounds = 0, gaveUp = 0;
    RoundsTally tally;
    std::map<std::string, int> ways;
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
        const std::string way = mode == "in-place" ? "in-place" : (random() % 2 ? "rename" : "replace");
        const bool pauses = mode == "in-place" && random() % 10 < 7;
        const std::size_t pauseAfter = 1 + random() % (theirs.size() - 1);
        // Mostly a short pause; one in five longer than a save waits for a
        // program that holds the file open for writing (2 s).
        const auto pausedFor = random() % 5 == 0 ? std::chrono::microseconds(3'000'000) : draw(span * 2);
        pausedRounds += pauses;
        ++ways[way == "in-place" ? "in place" : way == "rename" ? "MoveFileExW" : "ReplaceFileW"];

        const std::string event = "quorvane-rounds-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(round);
        const HANDLE resume = ::CreateEventA(nullptr, TRUE, FALSE, event.c_str());
        const auto began = Clock::now();
        std::thread other([&] {
            std::this_thread::sleep_until(began + writerAt);
            std::vector<std::string> args{way, settings.string(), content.string()};
            if (pauses) {
                args.push_back(std::to_string(pauseAfter));
                args.push_back(event);
            }
            win32test::Process writer(foreign, args);
            if (pauses) {
                if (writer.WaitTold("paused", kEnd)) std::this_thread::sleep_for(pausedFor);
                ::SetEvent(resume);
            }
            const int status = writer.Wait(kEnd);
            const std::string itTold = writer.OutputToEnd(kEnd);
            if (itTold.find("refused\n") != std::string::npos) ++refusedRounds;
            if (status != 0) {
                ++gaveUp;
                std::fprintf(stderr, "round %d: the other program ended with status %d; it told: %s\n", round, status,
                             itTold.c_str());
            }
        });
        std::this_thread::sleep_until(began + saverAt);
        std::string line;
        {
            win32test::Process save(saver, {std::to_string(round), "1"});
            const int status = save.Wait(kEnd);
            line = firstLine(save.OutputToEnd(kEnd));
            if (line.empty()) std::fprintf(stderr, "round %d: the saver told nothing; status %d\n", round, status);
        }
        other.join();
        ::CloseHandle(resume);
        tally.Count(round, line, ToldKind(line, "was not changed"), ReadBytes(settings), theirs, theirsWithOurs);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);

    std::printf("%d rounds, other program writing %s", rounds, mode == "in-place" ? "in place" : "by rename");
    if (mode == "in-place") std::printf(" (paused partway in %d)", pausedRounds);
    else std::printf(" (MoveFileExW in %d, ReplaceFileW in %d)", ways["MoveFileExW"], ways["ReplaceFileW"]);
    std::printf("; seed %u; one save %.1f ms\n", seed, std::chrono::duration<double, std::milli>(oneSave).count());
    tally.PrintLosses(rounds);
    std::printf("rounds in which the other program was kept off for a while: %d; in which it gave up: %d\n",
                refusedRounds, gaveUp);
    tally.PrintTold();
    return tally.Lost() == 0 ? 0 : 1;
}
