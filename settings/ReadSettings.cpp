#include "settings/ReadSettings.h"

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "settings/SettingsSection.h"
#include "settings/TextEncoding.h"

namespace settings {

using namespace platform;

namespace {

constexpr const char* kNumberNames[] = {"red maximum", "green maximum", "blue maximum"};

// A line quoted in a message: its start only, when it is long.
std::string shown(const std::string& line) {
    constexpr std::size_t kShown = 40;
    return "\"" + (line.size() > kShown ? line.substr(0, kShown) + "..." : line) + "\"";
}

// Reads the first block of the file into `read`; SectionFound tells whether
// there was one. A block that cannot be read raises, with `damage` saying
// where and why.
void readBlock(roll::CreditSet& read, std::string& damage) {
    Open(kSettingsFile, OpenMode::Input, kInputFile);
    if (LooksLikeUtf16(PeekBytes(kInputFile, kUtf16Sample))) {
        Close(kInputFile);  // not text of this code page: no block in it
        return;
    }
    long lineNumber = 0;
    while (!EndOfFile(kInputFile)) {
        ++lineNumber;
        if (!NextLineIs(kInputFile, kSectionHeader)) {
            SkipLine(kInputFile);  // other programs' lines, however long
            continue;
        }
        SkipLine(kInputFile);
        read.SectionFound = True;
        const long header = lineNumber;
        auto next = [&](int index) {
            if (EndOfFile(kInputFile)) {
                damage = "the file ends at line " + std::to_string(lineNumber) + ", after " + std::to_string(index) +
                         " of the block's 10 lines (the block starts at line " + std::to_string(header) + ")";
                Raise(Err::InputPastEndOfFile, damage);
            }
            ++lineNumber;
            return LineInput(kInputFile);
        };
        for (int i = 0; i < kTextLines; ++i) read.CreditText[static_cast<std::size_t>(i)] = next(i);
        Integer* const maxima[] = {&read.MaxRed, &read.MaxGreen, &read.MaxBlue};
        for (int i = 0; i < 3; ++i) {
            const std::string line = next(kTextLines + i);
            try {
                *maxima[i] = CInt(Val(line));
            } catch (const RuntimeError&) {
                damage = "line " + std::to_string(lineNumber) + " (the " + kNumberNames[i] + ") holds " + shown(line) +
                         ", a number beyond -32768 to 32767";
                throw;
            }
        }
        break;  // nothing after the first block is read
    }
    Close(kInputFile);
}

}  // namespace

void ReadSettings(roll::CreditSet& set, std::string& damage) {
    // Read into a local record and assign it whole, so the set never holds a
    // mix of the file's values and the defaults.
    roll::CreditSet read = set;
    read.SectionFound = False;
    damage.clear();
    try {
        readBlock(read, damage);
    } catch (const RuntimeError& error) {
        // Missing, unreadable or damaged: the saver runs with its defaults.
        // A file that is there but cannot be read (another program holds it
        // without sharing it, no right to read it) is told like a damaged
        // block: what it stores was never read, and the dialog's OK would
        // replace it.
        if (damage.empty() && error.Number() != Err::FileNotFound && error.Number() != Err::PathNotFound)
            damage = "the file could not be read (" + error.Detail() + ")";
        CloseQuietly(kInputFile);
        read.SectionFound = False;
    }
    if (!read.SectionFound) roll::ApplyDefaults(read);
    set = read;
}

void ReadSettings(roll::CreditSet& set) {
    std::string damage;
    ReadSettings(set, damage);
}

}  // namespace settings
