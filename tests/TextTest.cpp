// The run time's text and number functions.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/RuntimeError.h"
#include "platform/Text.h"

using namespace platform;

namespace {

struct NumberCase {
    const char* line;
    int expected;  // the 16-bit value a number line gives
};

// Number lines as the settings reader turns them into values: Val, then CInt.
const NumberCase kNumbers[] = {
    {"255", 255},     {"0", 0},        {"80", 80},       {"127.5", 128},  {"126.5", 126},
    {"0.5", 0},       {"1.5", 2},      {"-2.5", -2},     {"-5", -5},      {"300", 300},
    {"80abc", 80},    {"abc", 0},      {"", 0},          {"   42", 42},   {"\t 7", 7},
    {"1e3", 1},       {"&HFF", 0},     {"1 2", 1},       {"+5", 0},       {"5.", 5},
    {"-", 0},         {"- 5", 0},      {"32767", 32767}, {"-32768", -32768}, {"-32768.5", -32768},
    {"0.49999", 0},   {"12.75x", 13},  {"007", 7},
};

}  // namespace

TEST(Numbers, LinesBecomeSixteenBitValues) {
    for (const auto& c : kNumbers) EXPECT_EQ(CInt(Val(c.line)), c.expected) << "line \"" << c.line << "\"";
}

TEST(Numbers, ValuesOutsideSixteenBitsOverflow) {
    // Also beyond a double: more than 308 digits before the point.
    const std::string huge = "1" + std::string(400, '0'), hugeNegative = "-" + std::string(320, '9') + ".5";
    for (const std::string& line : {std::string("32767.5"), std::string("32768"), std::string("-32769"),
                                    std::string("-32768.6"), std::string("99999999999999999999999"), huge,
                                    hugeNegative}) {
        try {
            CInt(Val(line));
            ADD_FAILURE() << "no overflow for " << line;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), Err::Overflow) << line;
        }
    }
    EXPECT_THROW(CInt(std::nan("")), RuntimeError);
}

TEST(Numbers, ValuesBelowTheSmallestDoubleAreZero) {
    EXPECT_EQ(CInt(Val("0." + std::string(400, '0') + "1")), 0);
    EXPECT_EQ(CInt(Val("-0." + std::string(400, '0') + "1")), 0);
    EXPECT_EQ(CInt(Val(std::string(400, '0') + ".5")), 0);
}

TEST(Numbers, PlainDecimalText) {
    EXPECT_EQ(CStr(0), "0");
    EXPECT_EQ(CStr(255), "255");
    EXPECT_EQ(CStr(-32768), "-32768");
}

TEST(Colours, ComponentsComposeAndClamp) {
    EXPECT_EQ(RGB(255, 125, 80), 5275135);
    EXPECT_EQ(RGB(128, 62, 40), 2637440);
    EXPECT_EQ(RGB(255, 255, 255), 16777215);
    EXPECT_EQ(RGB(300, -4, 80), RGB(255, 0, 80));
}

TEST(Texts, LeftCountsCharacters) {
    EXPECT_EQ(Left("/p 123", 2), "/p");
    EXPECT_EQ(Left("/", 2), "/");
    EXPECT_EQ(Left("", 2), "");
    EXPECT_EQ(Left("\xC3\xA9" "abc", 2), "\xC3\xA9" "a");  // é is one character
}

TEST(Windows1252, EveryByteDecodesAndEncodesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string text = DecodeWindows1252(all);
    const auto back = EncodeWindows1252(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

TEST(Windows1252, KnownCharacters) {
    EXPECT_EQ(DecodeWindows1252("\x80"), "\xE2\x82\xAC");         // euro sign
    EXPECT_EQ(DecodeWindows1252("\xE9"), "\xC3\xA9");             // é
    EXPECT_EQ(DecodeWindows1252("\x81"), "\xC2\x81");             // undefined byte keeps its number
    EXPECT_EQ(EncodeWindows1252("M\xC3\xBC" "ller \xE2\x80\x93"), "M\xFCller \x96");
}

TEST(Windows1252, CharactersItCannotHold) {
    EXPECT_FALSE(EncodeWindows1252("\xC4\x81").has_value());       // ā
    EXPECT_FALSE(EncodeWindows1252("\xE2\x82\xAC\xF0\x9F\x98\x80").has_value());  // emoji after €
    EXPECT_FALSE(EncodeWindows1252("\xC2\x80").has_value());       // U+0080: byte 0x80 is €
    EXPECT_FALSE(EncodeWindows1252("\xC3").has_value());           // cut-off UTF-8
    EXPECT_FALSE(EncodeWindows1252("\xFF").has_value());           // not UTF-8 at all
}

TEST(Windows1252, TheFirstCharacterItCannotHoldIsFoundAsWritten) {
    const struct {
        const char* text;
        const char* first;  // "" when the code page holds the whole text
    } cases[] = {
        {"", ""},
        {"plain ASCII", ""},
        {"M\xC3\xBCller \xE2\x80\x93 \xE2\x82\xAC", ""},                 // ü, en dash, euro: all held
        {"a\xC4\x81z", "\xC4\x81"},                                      // ā
        {"\xE2\x82\xAC\xF0\x9F\x98\x80\xC4\x81", "\xF0\x9F\x98\x80"},      // the emoji, not the ā after it
        {"x\xC2\x80", "\xC2\x80"},                                       // U+0080: byte 0x80 is the euro
        {"cut \xC3", "\xC3"},                                            // cut-off UTF-8
        {"\xFF\x80\x80 then", "\xFF\x80\x80"},                           // not UTF-8: the byte and its tail
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FirstUnencodableCharacter(c.text), c.first);
        // Exactly the texts without such a character can be encoded.
        EXPECT_EQ(EncodeWindows1252(c.text).has_value(), std::string(c.first).empty());
    }
}
