#pragma once
// The settings block inside the Windows settings file: a header line, seven
// credit lines and three decimal numbers (red, green, blue maxima).
#include <string_view>

namespace settings {

constexpr std::string_view kSettingsFile = "c:\\Windows\\Control.ini";
// The writer's temporary file, which replaces the settings file once
// complete. Each writer makes its own, named after this one with a suffix
// ("ControlTemp.tmp.k3x9q0ab"), beside the file it replaces.
constexpr std::string_view kTempFile = "c:\\Windows\\ControlTemp.tmp";
constexpr std::string_view kSectionHeader = "[Screen Saver.OdrelCredits]";
constexpr int kTextLines = 7;
// File numbers of the program's convention: 1 for reading, 2 for writing.
constexpr int kInputFile = 1;
constexpr int kOutputFile = 2;

}  // namespace settings
