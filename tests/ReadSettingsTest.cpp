// Reading the settings block: a table of fixture files, each read by the
// reader into a credit set; the file itself must never change.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>

#include "platform/Files.h"
#include "roll/CreditSet.h"
#include "settings/ReadSettings.h"
#include "tests/TempDrive.h"

namespace {

using Texts = std::array<std::string, 7>;

// What the reader must deliver when it accepts the block: the seven texts and the three colour
// numbers.
struct Stored {
    Texts texts;
    int red, green, blue;
};

const Texts kLines = {"Line 0", "Line 1", "Line 2", "Line 3", "Line 4", "Line 5", "Line 6"};

struct ReaderCase {
    const char* fixture;
    std::optional<Stored> stored;  // empty: the whole default set
};

// The outcome is all or nothing: where a block is refused, even for one number, no text or colour
// of it is expected in the set. Numbers outside 0 to 255 can still be accepted and are kept
// unclamped, as 300 and -5 show. The expected texts are UTF-8, and the one that starts with a zero
// byte needs its explicit length, or the string would end up empty.
const ReaderCase kCases[] = {
    {"empty.ini", std::nullopt},
    {"no-header.ini", std::nullopt},
    {"stored.ini", Stored{kLines, 10, 20, 30}},
    {"header-blank-after.ini", std::nullopt},
    {"header-blank-before.ini", std::nullopt},
    {"header-other-case.ini", std::nullopt},
    {"header-with-text.ini", std::nullopt},
    {"header-inside-line.ini", std::nullopt},
    {"two-headers.ini", Stored{kLines, 10, 20, 30}},
    {"header-on-last-line.ini", std::nullopt},
    {"block-cut-short.ini", std::nullopt},
    {"cr-only.ini", Stored{kLines, 10, 20, 30}},
    {"lf-only-no-final-end.ini", Stored{kLines, 10, 20, 30}},
    {"binary-before-block.ini",
     Stored{{"caf\xC3\xA9", "\xE2\x82\xAC euro", "Line 2", "tab\there", "Line 4", std::string("\0nul", 4), "\xC3\xBF"},
            10, 20, 30}},
    {"binary-no-header.ini", std::nullopt},
    {"red-out-of-range.ini", std::nullopt},
    {"blue-overflow.ini", std::nullopt},
    {"numbers-beyond-colours.ini", Stored{kLines, 300, -5, 128}},
    {"number-forms.ini", Stored{kLines, 80, 0, 12}},
    {"text-reads-like-header.ini",
     Stored{{"[Screen Saver.OdrelCredits]", "Line 1", "Line 2", "Line 3", "Line 4", "Line 5", "Line 6"}, 10, 20, 30}},
    {"blank-edged-lines.ini", Stored{{"", "  lead", "trail  ", "", " ", "Line 5", ""}, 10, 20, 30}},
};

roll::CreditSet defaults() {
    roll::CreditSet set;
    roll::ApplyDefaults(set);
    return set;
}

// A set as the reader meets it: LastLine 6 and something in a slot it must not touch.
roll::CreditSet before() {
    // The set starts out dirty on purpose: the old text in slot 0 and the True flag must both be
    // replaced, even when the reader falls back to the defaults, while slot 7 and LastLine must
    // survive.
    roll::CreditSet set;
    set.LastLine = 6;
    set.CreditText[7] = "unused slot";
    set.CreditText[0] = "left over";
    set.SectionFound = platform::True;
    return set;
}

// Checks a set that came from before(); an empty `stored` means the defaults are expected.
void expectResult(const roll::CreditSet& set, const std::optional<Stored>& stored, const std::string& name) {
    SCOPED_TRACE(name);
    const roll::CreditSet def = defaults();
    const Texts expectedTexts = stored ? stored->texts
                                       : Texts{def.CreditText[0], def.CreditText[1], def.CreditText[2], def.CreditText[3],
                                               def.CreditText[4], def.CreditText[5], def.CreditText[6]};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(set.CreditText[i], expectedTexts[i]) << "line " << i;
    // The default colours are written out here, unlike the default texts, which come from
    // ApplyDefaults; a change to those defaults has to be made here too.
    EXPECT_EQ(set.MaxRed, stored ? stored->red : 255);
    EXPECT_EQ(set.MaxGreen, stored ? stored->green : 125);
    EXPECT_EQ(set.MaxBlue, stored ? stored->blue : 80);
    EXPECT_EQ(set.SectionFound, stored ? platform::True : platform::False);
    EXPECT_EQ(set.LastLine, 6);
    EXPECT_EQ(set.CreditText[7], "unused slot");
    // File number 1 must be free again after every read, including those that end in the defaults.
    EXPECT_FALSE(platform::IsOpen(1));
}

}  // namespace

TEST(ReadSettings, FixtureTable) {
    for (const auto& c : kCases) {
        // A new drive for each case keeps one fixture's file from reaching the next.
        TempDrive drive;
        const std::string bytes = TempDrive::Read(std::filesystem::path(QUORVANE_FIXTURES) / "reader" / c.fixture);
        TempDrive::Write(drive.Settings(), bytes);
        roll::CreditSet set = before();
        settings::ReadSettings(set);
        expectResult(set, c.stored, c.fixture);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), bytes) << c.fixture << ": the file changed";
    }
}

TEST(ReadSettings, MissingFileGivesTheDefaults) {
    TempDrive drive;
    roll::CreditSet set = before();
    settings::ReadSettings(set);
    expectResult(set, std::nullopt, "missing");
    // Reading must not create the file it failed to find.
    EXPECT_FALSE(std::filesystem::exists(drive.Settings()));
}

TEST(ReadSettings, UnreadableFileGivesTheDefaults) {
    TempDrive drive;
    // The path exists but cannot be read as a file, which is a different failure from a missing
    // one.
    std::filesystem::create_directory(drive.Settings());  // a folder where the file should be
    roll::CreditSet set = before();
    settings::ReadSettings(set);
    expectResult(set, std::nullopt, "folder in the file's place");
}

TEST(ReadSettings, HugeFileWithTheBlockAtItsEnd) {
    TempDrive drive;
    std::string bytes;
    // Each filler is 216 bytes, so the loop stops after 145636 copies, just past 30 MiB, and
    // always at a line end; the header therefore starts a line of its own.
    const std::string filler = "[Filler]\r\nkey=" + std::string(200, 'v') + "\r\n";
    while (bytes.size() < 30u * 1024 * 1024) bytes += filler;
    // The colours 1, 2, 3 differ from the defaults, so they can only come from this block.
    bytes += "[Screen Saver.OdrelCredits]\r\nLine 0\r\nLine 1\r\nLine 2\r\nLine 3\r\nLine 4\r\nLine 5\r\nLine 6\r\n1\r\n2\r\n3\r\n";
    TempDrive::Write(drive.Settings(), bytes);
    roll::CreditSet set = before();
    settings::ReadSettings(set);
    expectResult(set, Stored{kLines, 1, 2, 3}, "huge");
    // Compares the size alone, not the content.
    EXPECT_EQ(std::filesystem::file_size(drive.Settings()), bytes.size());
}

TEST(ReadSettings, HugeFileWithoutLineEnds) {
    TempDrive drive;
    // With no CR or LF in it, the whole 20 MiB is a single line, and no header can be found.
    TempDrive::Write(drive.Settings(), std::string(20u * 1024 * 1024, '\x80'));
    roll::CreditSet set = before();
    settings::ReadSettings(set);
    expectResult(set, std::nullopt, "one huge line");
}
