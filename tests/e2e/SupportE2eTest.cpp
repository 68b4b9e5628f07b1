// The end-to-end tests' own support: what it finds and waits for must be
// what is there, or every test built on it checks the wrong thing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "tests/e2e/Desktop.h"
#include "tests/e2e/support/XServer.h"

using namespace e2e;

// The controls' places the dialog's form gives are where the X server has
// them, when each control is made a window of its own (which the programs
// do not do: Qt draws the controls into the form's window).
TEST(SupportE2e, ControlPlacesAreWhereTheDialogShowsItsControls) {
    const FormLayout layout = FormLayout::Of("frmConfig");
    ASSERT_TRUE(layout.Loaded()) << layout.Problem();
    const std::string drive = MakeTempDir();
    Program dialog("Quorvane", {"/c"}, {{"QUORVANE_DRIVE_C", drive}, {"QT_USE_NATIVE_WINDOWS", "1"}});
    const std::string window = WaitForWindow(dialog.Pid(), "Quorvane Setup", 10);
    ASSERT_FALSE(window.empty()) << "no dialog";
    std::vector<Rect> native;
    ASSERT_TRUE(WaitFor(10, "the controls' windows", [&] { return (native = NativeChildPlaces(window)).size() >= 12; },
                        [&] { return std::to_string(native.size()) + " windows"; }));
    int windowed = 0;
    for (const auto& [name, place] : layout.Controls()) {
        if (name.rfind("Label", 0) == 0 || name == "lblColor") continue;  // windowless
        ++windowed;
        EXPECT_NE(std::find(native.begin(), native.end(), place), native.end())
            << name << " at " << place.left << ", " << place.top << " (" << place.width << " x " << place.height
            << ") has no window there";
    }
    EXPECT_EQ(windowed, 14) << "two frames, seven text boxes, two buttons, three bars";
    CloseWindow(window);
    EXPECT_EQ(dialog.Wait(10), 0);
}
