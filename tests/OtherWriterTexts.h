#pragma once
// The settings files of the tests and figures of saves among other writers
// (on Linux and on Windows alike): other programs' sections with the saver's
// block among them, the block as the saver writes it, and the figures'
// arguments and count of what each round left.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "roll/CreditSet.h"
#include "tests/RewriteSets.h"

namespace otherwriters {

// The block as a save writes it.
inline std::string Block(const roll::CreditSet& set) {
    std::string text = "[Screen Saver.OdrelCredits]\r\n";
    for (int i = 0; i < 7; ++i) text += set.CreditText[static_cast<std::size_t>(i)] + "\r\n";
    for (const int n : {set.MaxRed, set.MaxGreen, set.MaxBlue}) text += std::to_string(n) + "\r\n";
    return text;
}

// A settings file: `marker` first, then other programs' sections with
// `block` among them.
inline std::string WithBlock(const std::string& marker, const std::string& block) {
    const std::string others = rewrite::OtherSections();
    const std::size_t middle = others.find("[Program 80]");
    return marker + others.substr(0, middle) + block + others.substr(middle);
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What a saver told (its first line), without what differs from round to
// round (paths): "saved", or the run-time error and which of the known
// reasons it gave. `systemReason` is the one reason that only this system's
// saver gives.
inline std::string ToldKind(const std::string& line, const char* systemReason) {
    if (line.rfind("ok ", 0) == 0) return "saved";
    const auto error = line.find("Run-time error");
    if (error == std::string::npos) return "no answer: " + line;
    std::string kind = line.substr(error, line.find(" (", error) - error);
    for (const char* reason : {"another program is changing this file (it keeps it open for writing)",
                               "another program is changing this file (it changed it during each of",
                               "another program kept saving this file", "another program held the save lock",
                               "Permission denied", systemReason}) {
        if (line.find(reason) != std::string::npos) return kind + ": " + reason + "...";
    }
    return kind + ": " + line.substr(error);
}

// The figures' arguments: in-place|rename ROUNDS [SEED]; nothing (and the
// usage told) when they are not that.
struct RoundsArgs {
    std::string mode;
    int rounds = 0;
    unsigned seed = 20261222u;
};
inline std::optional<RoundsArgs> ParseRounds(int argc, char** argv) {
    if (argc < 3 || (std::string(argv[1]) != "in-place" && std::string(argv[1]) != "rename")) {
        std::fprintf(stderr, "usage: %s in-place|rename ROUNDS [SEED]\n", argv[0]);
        return std::nullopt;
    }
    RoundsArgs args;
    args.mode = argv[1];
    args.rounds = std::atoi(argv[2]);
    if (argc > 3) args.seed = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    return args;
}

// What the rounds left: after each the file must be the other program's
// version, with the saver's block in it or not; anything else lost the other
// program's change (or tore the file). A saver that said it saved while its
// block is not in the file is counted apart: the other program wrote after it.
class RoundsTally {
public:
    // `line` is what the saver told, `kind` its kind (ToldKind), `now` the
    // file after the round.
    void Count(int round, const std::string& line, const std::string& kind, const std::string& now,
               const std::string& theirs, const std::string& theirsWithOurs) {
        ++told_[kind];
        if (now != theirs && now != theirsWithOurs) {
            ++lost_;
            std::fprintf(stderr, "round %d: the other program's change is not in the file (%zu bytes; it wrote %zu); "
                                 "the saver said: %s\n", round, now.size(), theirs.size(), line.c_str());
        } else if (kind == "saved" && now == theirs) {
            ++overwrittenLater_;
        }
    }
    int Lost() const { return lost_; }
    void PrintLosses(int rounds) const {
        std::printf("rounds in which the other program's change was lost: %d of %d\n", lost_, rounds);
        std::printf("rounds in which the saver said saved and the other program wrote over it afterwards: %d\n",
                    overwrittenLater_);
    }
    void PrintTold() const {
        std::printf("what the saver told its user:\n");
        for (const auto& [kind, count] : told_) std::printf("  %4d  %s\n", count, kind.c_str());
    }

private:
    int lost_ = 0;
    int overwrittenLater_ = 0;
    std::map<std::string, int> told_;
};

}  // namespace otherwriters
