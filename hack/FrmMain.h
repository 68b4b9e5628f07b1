#pragma once
// The module's window: the saver's own window (its roll, three pixels a
// tick, centred, restarted on every resize, with the saver's stored lines
// and colour), shown inside the window the screen-saver daemon gives it.
// Keys and buttons do nothing: the daemon decides when it ends. With the
// frame rate asked for, a label in the bottom-left corner shows the ticks of
// the last second, changed once a second.
#include <functional>
#include <optional>

#include "hack/FrameRate.h"
#include "platform/Label.h"
#include "roll/CreditSet.h"
#include "saver/FrmMain.h"
#include "saver/modScreenSaver.h"

namespace hack {

class FrmMain : public saver::FrmMain {
public:
    FrmMain();

    // The saver's settings, read at load; the module never writes them.
    roll::CreditSet& CreditSet = saver::modScreenSaver::CreditSet;

    // The frame rate: made at load after the lines, so that it is drawn over
    // them; hidden until the first figure.
    std::optional<platform::Label> lblFps;

    void Form_Load() override;
    void Form_Resize() override;
    void Form_KeyDown(platform::Integer KeyCode, platform::Integer Shift) override;
    void Form_MouseDown(platform::Integer Button, platform::Integer Shift, platform::Single X,
                        platform::Single Y) override;
    void Timer1_Timer();

    // -fps: count the ticks and show the frame rate (off unless asked for).
    void SetShowFrameRate(bool show);
    // The clock the frame rate is timed with (tests give their own).
    std::function<FrameRate::Clock::time_point()> Now = [] { return FrameRate::Clock::now(); };

    static constexpr platform::Single FpsMargin = 10;  // pixels from the left and bottom edges

private:
    void placeFrameRate();

    bool showFrameRate_ = false;
    FrameRate frameRate_;
};

}  // namespace hack
