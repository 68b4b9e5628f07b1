#include "settings/WriteSettings.h"

#include <string>

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "settings/SettingsSection.h"
#include "settings/TextEncoding.h"

namespace settings {

using namespace platform;

namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The ten data lines of an old block, dropped by the copy.
constexpr int kBlockDataLines = 10;

void writeBlock(const roll::CreditSet& set) {
    PrintLine(kOutputFile, kSectionHeader);
    for (int i = 0; i < kTextLines; ++i) PrintLine(kOutputFile, set.CreditText[static_cast<std::size_t>(i)]);
    PrintLine(kOutputFile, CStr(set.MaxRed));
    PrintLine(kOutputFile, CStr(set.MaxGreen));
    PrintLine(kOutputFile, CStr(set.MaxBlue));
}

// Copies the settings file into the temporary file with the new block in
// place of every block the copy meets, or appended when it meets none.
void copyWithBlock(roll::CreditSet& set, bool haveSettings) {
    set.SectionFound = False;
    bool atEnd = !haveSettings;
    while (!atEnd && !EndOfFile(kInputFile)) {
        if (!NextLineIs(kInputFile, kSectionHeader)) {
            CopyLine(kInputFile, kOutputFile);
            continue;
        }
        // The header and the old block's ten lines are dropped; the line
        // after the block is copied without being compared. A block with
        // fewer lines after it ends the file.
        SkipLine(kInputFile);
        for (int i = 0; i < kBlockDataLines && !atEnd; ++i) {
            if (EndOfFile(kInputFile)) atEnd = true;
            else SkipLine(kInputFile);
        }
        writeBlock(set);
        set.SectionFound = True;
        if (atEnd || EndOfFile(kInputFile)) break;
        CopyLine(kInputFile, kOutputFile);
    }
    if (!set.SectionFound) {
        PrintLine(kOutputFile, "");
        writeBlock(set);
        PrintLine(kOutputFile, "");
    }
}

}  // namespace

bool WriteSettings(roll::CreditSet& set) {
    try {
        return ReplaceFile(kSettingsFile, kTempFile, kInputFile, kOutputFile, [&](bool haveSettings) {
            if (haveSettings && LooksLikeUtf16(PeekBytes(kInputFile, kUtf16Sample)))
                Raise(Err::PathFileAccessError,
                      "it holds UTF-16 text (two bytes a character), which the settings block cannot be written into");
            copyWithBlock(set, haveSettings);
        });
    } catch (const RuntimeError& error) {
        // The detail names the file first when it is this very path; it is
        // named once.
        std::string detail = error.Detail();
        const std::string named = std::string(kSettingsFile) + ": ";
        if (detail.size() >= named.size() && EqualIgnoringCase(detail.substr(0, named.size()), named))
            detail.erase(0, named.size());
        Raise(error.Number(), std::string(kSettingsFile) + " was not changed: " + detail);
    }
}

}  // namespace settings
