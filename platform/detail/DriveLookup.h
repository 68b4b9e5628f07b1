#pragma once
// Where drive c: is on the host, and the record under the home folder that
// lets every program of the user find the same drive, whatever environment
// it was started with.
//
// A program that sees XDG_DATA_HOME uses $XDG_DATA_HOME/quorvane/drive_c and
// writes that folder's name into ~/.local/share/quorvane/drive_c-location.
// A program that sees neither QUORVANE_DRIVE_C nor XDG_DATA_HOME (a module
// started by a screen-saver daemon that passes on only HOME, DISPLAY and a
// few more) follows that record to the same folder; without a usable record
// it uses ~/.local/share/quorvane/drive_c, the XDG default.
#include <string>

namespace platform::detail {

struct DriveLookup {
    std::string folder;
    bool fromDataHome = false;  // found through XDG_DATA_HOME: worth recording
};

// The drive as the environment and the record name it now; creates nothing.
DriveLookup FindDrive();

// Makes the record name `folder`, unless it already does. Best effort: a
// home folder that cannot be written leaves the record as it was.
void RecordDrive(const std::string& folder);

// The record's path: $HOME/.local/share/quorvane/drive_c-location.
std::string DriveRecordPath();

}  // namespace platform::detail
