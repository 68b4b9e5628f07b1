#pragma once
// Inside the run time only: a program whose display cannot be reached, or
// goes away under it, ends with one clear line on standard error and status
// 1, never with Qt's abort or a crash in its teardown.
#include <string>

namespace platform::detail {

// Before the application is made: when the programs are to show their
// windows on an X server (DISPLAY, no other Qt platform asked for), makes
// sure one answers there, else ends the program with its line. The
// connection it made stays open until ReleaseDisplayCheck.
void RequireAnsweringDisplay(const std::string& programName);
// Once Qt has connected to the display: closes the start-up check's connection.
void ReleaseDisplayCheck();

// Once the application is made: a lost connection to the X server, or a
// fatal error of Qt, ends the program at once with its line and status 1.
// Nothing else runs on the way out (the forms are not taken down after Qt
// has gone), and no save is cut short: saves run inside one event, and the
// loss is only noticed between events.
void EndOnLostDisplay(const std::string& programName);

}  // namespace platform::detail
