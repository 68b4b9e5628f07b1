// Telling UTF-16 from the settings file's 8-bit text: a table of file
// starts, and an 8-bit file that happens to begin with FF FE read and
// saved like any other.
#include <gtest/gtest.h>

#include <string>

#include "roll/CreditSet.h"
#include "settings/ReadSettings.h"
#include "settings/TextEncoding.h"
#include "settings/WriteSettings.h"
#include "tests/RewriteSets.h"
#include "tests/TempDrive.h"

using namespace std::string_literals;

TEST(Utf16Detection, OnlyBytesThatReadAsUtf16) {
    const struct {
        const char* name;
        // The s suffix on each literal gives the string its full length. Built from a plain
        // literal, a string would end at the first NUL, and "\xFF\xFEK\0" would lose its fourth
        // byte.
        std::string bytes;
        bool utf16;
    } cases[] = {
        {"8-bit text starting with \"ÿþ\"", "\xFF\xFE=yes\r\n[Other]\r\nKey=1\r\n"s, false},
        {"8-bit text starting with \"þÿ\"", "\xFE\xFFnote\r\n"s, false},
        {"8-bit text starting with \"þÿ\", a NUL after its first line", "\xFE\xFF\r\nA\0\r\n\r\n[S]\r\n\xFE\xFF\r\nA\0\r\n"s,
         false},
        {"a NUL in the first line: UTF-16 up to its CR LF", "\xFE\xFF\0[\r\n"s, true},
        {"UTF-16, little-endian", "\xFF\xFE[\0A\0]\0\r\0\n\0"s, true},
        {"UTF-16, big-endian", "\xFE\xFF\0[\0A\0]\0\r\0\n"s, true},
        {"UTF-16, one character", "\xFF\xFEK\0"s, true},
        {"a byte-order mark alone", "\xFF\xFE"s, true},
        {"UTF-16 without a NUL: no 8-bit CR LF", "\xFF\xFE\x2D\x4E\x87\x65\x0D\x00"s, true},
        {"NULs without a byte-order mark", "A\0B\0\r\0\n\0"s, false},
        {"plain 8-bit text", "[Other]\r\n"s, false},
        {"nothing", ""s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(settings::LooksLikeUtf16(c.bytes), c.utf16) << c.name;
}

namespace {
// Gives the bytes a saved block must have: the header, seven texts and three colour limits, eleven
// lines that each end in CR LF. Texts go in unconverted while the writer stores Windows-1252, so a
// set compared this way should hold ASCII texts only.
std::string blockOf(const roll::CreditSet& set) {
    std::string block = "[Screen Saver.OdrelCredits]\r\n";
    for (int i = 0; i < 7; ++i) block += set.CreditText[static_cast<std::size_t>(i)] + "\r\n";
    for (const int n : {set.MaxRed, set.MaxGreen, set.MaxBlue}) block += std::to_string(n) + "\r\n";
    return block;
}
}  // namespace

TEST(Utf16Detection, An8BitFileStartingWithThoseBytesIsReadAndSaved) {
    TempDrive drive;
    // The block stands between two foreign lines, so the final comparison also shows a change
    // before or after it.
    TempDrive::Write(drive.Settings(), "\xFF\xFE=yes\r\n" + blockOf(rewrite::Tagged(3, 4)) + "[After]\r\n");

    roll::CreditSet read;
    settings::ReadSettings(read);
    EXPECT_TRUE(read.SectionFound);
    EXPECT_EQ(read.CreditText[0], "Writer 3 save 4");
    EXPECT_EQ(read.MaxGreen, 4);

    // Numbers other than 3 and 4 keep the old block from passing for the new one.
    roll::CreditSet saved = rewrite::Tagged(5, 6);
    EXPECT_NO_THROW(settings::WriteSettings(saved));
    // True here means the writer found the block and replaced it, where a missing one would be
    // appended.
    EXPECT_TRUE(saved.SectionFound);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), "\xFF\xFE=yes\r\n" + blockOf(saved) + "[After]\r\n");
}
