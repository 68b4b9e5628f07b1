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
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "tests/HelperProcess.h"
#include "tests/RewriteSets.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string block(const roll::CreditSet& set) {
    std::string text = "[Screen Saver.OdrelCredits]\r\n";
    for (int i = 0; i < 7; ++i) text += set.CreditText[static_cast<std::size_t>(i)] + "\r\n";
    for (const int n : {set.MaxRed, set.MaxGreen, set.MaxBlue}) text += std::to_string(n) + "\r\n";
    return text;
}

std::string withBlock(const std::string& marker, const std::string& theBlock) {
    const std::string others = rewrite::OtherSections();
    const std::size_t middle = others.find("[Program 80]");
    return marker + others.substr(0, middle) + theBlock + others.substr(middle);
}

std::string beside(const char* self, const char* name) { return (fs::path(self).parent_path() / name).string(); }

std::string fromEnvironment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// What the saver told, without what differs from round to round (paths).
std::string toldKind(const std::string& line) {
    if (line.rfind("ok ", 0) == 0) return "saved";
    const auto error = line.find("Run-time error");
    if (error == std::string::npos) return "no answer: " + line;
    std::string kind = line.substr(error, line.find(" (", error) - error);
    for (const char* reason : {"another program is changing this file (it keeps it open for writing)",
                               "another program is changing this file (it changed it during each of",
                               "another program kept saving this file", "Permission denied", "No such file"}) {
        if (line.find(reason) != std::string::npos) return kind + ": " + reason + "...";
    }
    return kind + ": " + line.substr(error);
}

struct Child {
    pid_t pid = -1;
    int output = -1;
    std::string Collect() {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(output, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
        close(output);
        return text;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::string(argv[1]) != "in-place" && std::string(argv[1]) != "rename")) {
        std::fprintf(stderr, "usage: %s in-place|rename ROUNDS [SEED]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int rounds = std::atoi(argv[2]);
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 20261222u;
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
    const std::string start = withBlock("", block(rewrite::Tagged(0, 0)));

    // One save's time, the shortest of a few, to spread the moments over.
    auto oneSave = Clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        writeAll(settings, start);
        Child probe;
        const auto began = Clock::now();
        probe.pid = helper::Start({saver, "0", "1"}, probe.output);
        probe.Collect();
        waitpid(probe.pid, nullptr, 0);
        oneSave = std::min(oneSave, Clock::now() - began);
    }
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(oneSave) * 2;

    int lost = 0, overwrittenLater = 0, stoppedRounds = 0;
    std::map<std::string, int> told;
    for (int round = 1; round <= rounds; ++round) {
        writeAll(settings, start);
        const std::string marker = "[Foreign]\r\nRound=" + std::to_string(round) + "\r\n";
        const std::string theirs = withBlock(marker, block(rewrite::Tagged(0, 0)));
        const std::string theirsWithOurs = withBlock(marker, block(rewrite::Tagged(round, 1)));
        writeAll(content, theirs);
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
            Child writer;
            writer.pid = helper::Start(args, writer.output);
            int status = 0;
            if (stops) {
                waitpid(writer.pid, &status, WUNTRACED);
                std::this_thread::sleep_for(stoppedFor);
                kill(writer.pid, SIGCONT);
            }
            writer.Collect();
            waitpid(writer.pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                std::fprintf(stderr, "round %d: the other program ended with status %d\n", round, status);
        });
        std::this_thread::sleep_until(began + saverAt);
        Child save;
        save.pid = helper::Start({saver, std::to_string(round), "1"}, save.output);
        std::string line = save.Collect();
        waitpid(save.pid, nullptr, 0);
        other.join();
        if (!line.empty() && line.back() == '\n') line.pop_back();
        const std::string kind = toldKind(line);
        ++told[kind];

        const std::string now = readAll(settings);
        if (now != theirs && now != theirsWithOurs) {
            ++lost;
            std::fprintf(stderr, "round %d: the other program's change is not in the file (%zu bytes; it wrote %zu); "
                                 "the saver said: %s\n", round, now.size(), theirs.size(), line.c_str());
        } else if (kind == "saved" && now == theirs) {
            ++overwrittenLater;
        }
    }
    fs::remove_all(root);

    std::printf("%d rounds, other program writing %s%s; seed %u; one save %.1f ms\n", rounds,
                mode == "in-place" ? "in place" : "by rename",
                mode == "in-place" ? (" (stopped partway in " + std::to_string(stoppedRounds) + ")").c_str() : "",
                seed, std::chrono::duration<double, std::milli>(oneSave).count());
    std::printf("rounds in which the other program's change was lost: %d of %d\n", lost, rounds);
    std::printf("rounds in which the saver said saved and the other program wrote over it afterwards: %d\n",
                overwrittenLater);
    std::printf("what the saver told its user:\n");
    for (const auto& [kind, count] : told) std::printf("  %4d  %s\n", count, kind.c_str());
    return lost == 0 ? 0 : 1;
}
