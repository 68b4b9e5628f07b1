// A credit line of any length is held once: read from the file into its
// final string (whatever its line end, wherever the read buffer cuts it, with
// no room for twice of it), then shared by the credit set and the label that
// shows it, which still gives back the whole text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"
#include "roll/CreditRoll.h"
#include "tests/RollView.h"
#include "tests/ReadLines.h"
#include "tests/TempDrive.h"
#include "tests/e2e/support/Process.h"

using namespace platform;

namespace {

constexpr std::size_t kBuffer = 64 * 1024;  // the file layer's read buffer

using readlines::kPath;
using readlines::ReadAll;

// `size` bytes of text with a byte above ASCII now and then, and one at
// each place a read buffer ends.
std::string lineOf(std::size_t size) {
    std::string bytes(size, ' ');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    for (std::size_t i = 500; i < size; i += 997) bytes[i] = static_cast<char>(i % 2 ? '\xE9' : '\x80');
    for (std::size_t i = kBuffer - 1; i < size; i += kBuffer) bytes[i] = '\x9C';
    return bytes;
}

}  // namespace

TEST(LongText, LineEndsWhereverTheReadBufferCutsThem) {
    TempDrive drive;
    const struct {
        const char* name;
        std::size_t length;  // of the first line; its line end follows
        const char* end;
    } cases[] = {
        {"CR LF, CR the buffer's last byte", kBuffer - 1, "\r\n"},
        {"CR LF, CR LF the buffer's last two", kBuffer - 2, "\r\n"},
        {"CR LF, CR the next buffer's first", kBuffer, "\r\n"},
        {"CR LF, three buffers on", 3 * kBuffer - 1, "\r\n"},
        {"lone CR, the buffer's last byte", kBuffer - 1, "\r"},
        {"lone CR, the next buffer's first", kBuffer, "\r"},
        {"lone LF, the buffer's last byte", kBuffer - 1, "\n"},
        {"lone LF, the next buffer's first", kBuffer, "\n"},
        {"LF CR at the boundary is two ends", kBuffer - 1, "\n\r"},
        {"no line end, the file ends with the line", 3 * kBuffer + 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = lineOf(c.length);
        const std::string after = *c.end ? "next\r\n" : "";
        const std::vector<std::string> lines = ReadAll(first + c.end + after);
        std::vector<std::string> expected{DecodeWindows1252(first)};
        if (std::string(c.end) == "\n\r") expected.push_back("");
        if (!after.empty()) expected.push_back("next");
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i] == expected[i]) << "line " << i;
        // Held once: not in a string grown by doubling.
        EXPECT_LT(lines[0].capacity(), lines[0].size() + lines[0].size() / 8 + kBuffer);
    }
}

TEST(LongText, ALongLineIsReadWithinLittleMoreThanItsOwnSize) {
    // The settings reader with the address space allowed to grow by a few
    // MB more than the decoded line: a copy of it on the way, or room for
    // twice of it, fails the allocation.
    TempDrive drive;
    constexpr std::size_t kLine = 24u << 20;
    const std::string line = lineOf(kLine);
    const std::size_t decoded = DecodedWindows1252Size(line);
    TempDrive::Write(drive.Settings(), "[Screen Saver.OdrelCredits]\r\n" + line +
                                           "\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\n10\r\n20\r\n30\r\n");
    const std::string limitMb = std::to_string(decoded / (1 << 20) + decoded / (1 << 20) / 8 + 4);
    e2e::ProcessOptions options;
    options.output = e2e::Stream::OnPipe();
    e2e::Process prober(QUORVANE_PROBE, {"read", "--limit-mb", limitMb}, options);
    ASSERT_TRUE(prober.Started());
    const std::string output = prober.ReadAll(30);
    EXPECT_EQ(prober.Wait(30), 0) << output;
    const std::string shown = DecodeWindows1252(line.substr(0, 40));
    EXPECT_EQ(output.rfind("read block red=10 line0=" + shown + "... (" + std::to_string(decoded) + " bytes)", 0), 0u)
        << "with " << limitMb << " MB: " << output;
    std::printf("[ probe    ] a %zu-byte line within %s MB: %s", decoded, limitMb.c_str(), output.c_str());
}

TEST(LongText, TheCreditSetAndItsLabelsShareTheTextAndGiveItBackWhole) {
    RollView view(800, 600);
    roll::CreditRoll roll(view, view.lines, 3);
    view.set.LastLine = roll::kLastLine;
    std::string text = DecodeWindows1252(lineOf(3 * kBuffer + 17));
    for (std::size_t i = 0; i < 7; ++i) view.set.CreditText[i] = "line " + std::to_string(i);
    view.set.CreditText[2] = text;
    roll.BuildRoll(view.set);
    roll.AssignTexts(view.set);
    const Label& line = view.lines[2];
    EXPECT_TRUE(line.Caption() == text) << "the caption reads back the whole text";
    EXPECT_TRUE(line.Caption().SameAs(view.set.CreditText[2])) << "the label holds the set's text, not a copy";
    EXPECT_GT(line.Width(), view.lines[1].Width() * 1000);
    // A new text in the set reaches the label with the next AssignTexts.
    text[0] = 'X';
    view.set.CreditText[2] = text;
    EXPECT_FALSE(line.Caption().SameAs(view.set.CreditText[2]));
    roll.AssignTexts(view.set);
    EXPECT_TRUE(line.Caption().SameAs(view.set.CreditText[2]));
    EXPECT_EQ(line.Caption().str()[0], 'X');
    // Copies of the set share its texts too.
    const roll::CreditSet copy = view.set;
    EXPECT_TRUE(copy.CreditText[2].SameAs(view.set.CreditText[2]));
}
