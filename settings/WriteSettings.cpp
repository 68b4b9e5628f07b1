#include "settings/WriteSettings.h"

#include <string>

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "settings/SettingsSection.h"

namespace settings {

using namespace platform;

namespace {

// The number of lines read after a header: the ten lines of the old block
// and the line that follows it.
constexpr int kLinesAfterHeader = 11;

void writeBlock(const roll::CreditSet& set) {
    PrintLine(kOutputFile, kSectionHeader);
    for (int i = 0; i < kTextLines; ++i) PrintLine(kOutputFile, set.CreditText[static_cast<std::size_t>(i)]);
    PrintLine(kOutputFile, CStr(set.MaxRed));
    PrintLine(kOutputFile, CStr(set.MaxGreen));
    PrintLine(kOutputFile, CStr(set.MaxBlue));
}

// Opens the settings file for input; false when there is none.
bool openSettings() {
    try {
        Open(kSettingsFile, OpenMode::Input, kInputFile);
        return true;
    } catch (const RuntimeError& error) {
        if (error.Number() == Err::FileNotFound) return false;
        throw;
    }
}

// Copies the settings file into the temporary file with the new block in
// place of every block the copy meets, or appended when it meets none.
void copyWithBlock(roll::CreditSet& set, bool haveSettings) {
    set.SectionFound = False;
    bool atEnd = !haveSettings;
    while (!atEnd && !EndOfFile(kInputFile)) {
        std::string line = LineInput(kInputFile);
        if (line == kSectionHeader) {
            // The old block's ten lines are dropped; the eleventh line is the
            // one after the block. A block with fewer lines after it ends the file.
            for (int i = 0; i < kLinesAfterHeader && !atEnd; ++i) {
                if (EndOfFile(kInputFile)) atEnd = true;
                else line = LineInput(kInputFile);
            }
            writeBlock(set);
            set.SectionFound = True;
            if (atEnd) break;
        }
        PrintLine(kOutputFile, line);
    }
    if (!set.SectionFound) {
        PrintLine(kOutputFile, "");
        writeBlock(set);
        PrintLine(kOutputFile, "");
    }
}

}  // namespace

void WriteSettings(roll::CreditSet& set) {
    try {
        const bool haveSettings = openSettings();
        // A file already at the temporary path, be it a link or read-only, is
        // removed rather than written through.
        if (FileExists(kTempFile)) Kill(kTempFile);
        Open(kTempFile, OpenMode::Output, kOutputFile);
        copyWithBlock(set, haveSettings);
        SyncFile(kOutputFile);
        Close(kOutputFile);
        Close(kInputFile);
        ReplaceFile(kTempFile, kSettingsFile);
    } catch (const RuntimeError& error) {
        CloseQuietly(kOutputFile);
        CloseQuietly(kInputFile);
        try {
            if (FileExists(kTempFile)) Kill(kTempFile);
        } catch (const RuntimeError&) {
            // Nothing reads the temporary file; the next save removes it.
        }
        Raise(error.Number(), std::string(kSettingsFile) + " was not changed: " + error.Detail());
    }
}

}  // namespace settings
