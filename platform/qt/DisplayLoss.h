#pragma once
// Inside the run time only: a program whose display cannot be reached, or
// goes away under it, ends with one clear line on standard error and status
// 1, never with Qt's abort or a crash in its teardown.
#include <chrono>
#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace platform::detail {

// A connection to the display named by DISPLAY, made on a thread of its own
// so that a server that does not answer holds the caller `wait` at most. A
// server that is resetting (its last client just left) refuses for a moment,
// so a refusal is tried again before it counts.
// How long an X server has to answer a connection at start-up, in every
// program, and what a program that got no answer says (after its name).
constexpr std::chrono::seconds kDisplayAnswerWait{5};
std::string NoAnswerProblem();

struct DisplayConnection {
    xcb_connection_t* connection = nullptr;  // null when none was made
    int screen = 0;                          // the default screen's number
    bool timedOut = false;                   // no answer within `wait`
};
DisplayConnection ConnectToDisplay(std::chrono::seconds wait);

// Keeps `connection` as the start-up check's own (RequireAnsweringDisplay
// then has nothing left to do), for a program that checked its display
// itself before the run time started.
void HoldDisplayCheck(xcb_connection_t* connection);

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

// Once a form's window is shown on X11: when another X client destroys a
// top-level window of the program (one the program has not destroyed
// itself), the program ends with its line and status 1; it could not be
// seen, nor given the key or click that ends it. A form shown inside
// another program's window follows that window instead (it ends when that
// window goes). Installed once; later calls do nothing.
void EndOnDestroyedWindow();
// For code that learns of a window's loss from a failed request of its own
// (the label renderer, on a connection of its own): when `window` is a
// top-level window of the program that is gone from the display, ends the
// program as above; else returns.
void EndIfWindowDestroyed(std::uint32_t window);

}  // namespace platform::detail
