#include "settings/ReadSettings.h"

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "settings/SettingsSection.h"

namespace settings {

using namespace platform;

namespace {

// Reads the first block of the file into `read`; SectionFound tells whether there was one.
void readBlock(roll::CreditSet& read) {
    Open(kSettingsFile, OpenMode::Input, kInputFile);
    while (!EndOfFile(kInputFile)) {
        if (LineInput(kInputFile) != kSectionHeader) continue;
        read.SectionFound = True;
        for (int i = 0; i < kTextLines; ++i) read.CreditText[static_cast<std::size_t>(i)] = LineInput(kInputFile);
        read.MaxRed = CInt(Val(LineInput(kInputFile)));
        read.MaxGreen = CInt(Val(LineInput(kInputFile)));
        read.MaxBlue = CInt(Val(LineInput(kInputFile)));
        break;  // nothing after the first block is read
    }
    Close(kInputFile);
}

}  // namespace

void ReadSettings(roll::CreditSet& set) {
    // Read into a local record and assign it whole, so the set never holds a
    // mix of the file's values and the defaults.
    roll::CreditSet read = set;
    read.SectionFound = False;
    try {
        readBlock(read);
    } catch (const RuntimeError&) {
        // Missing, unreadable or damaged: the saver runs with its defaults.
        CloseQuietly(kInputFile);
        read.SectionFound = False;
    }
    if (!read.SectionFound) roll::ApplyDefaults(read);
    set = read;
}

}  // namespace settings
