#pragma once
// The module's window: the saver's roll (three pixels a tick, centred,
// restarted on every resize) with the saver's stored lines and colour, shown
// inside the window the screen-saver daemon gives it. It has no key or mouse
// handler: the daemon decides when it ends. With the frame rate asked for,
// a label in the bottom-left corner shows the ticks of the last second,
// changed once a second.
#include <functional>
#include <optional>

#include "hack/FrameRate.h"
#include "platform/ControlArray.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "platform/Timer.h"
#include "roll/CreditRoll.h"
#include "roll/CreditSet.h"

namespace hack {

class FrmMain : public platform::Form {
public:
    FrmMain();

    // The saver's settings, read at load; the module never writes them.
    roll::CreditSet CreditSet;

    platform::Timer Timer1{*this};
    platform::ControlArray<platform::Label> lblCredits;
    // The frame rate: made at load after the lines, so that it is drawn over
    // them; hidden until the first figure.
    std::optional<platform::Label> lblFps;

    void Form_Load() override;
    void Form_Resize() override;
    void Timer1_Timer();

    // -fps: count the ticks and show the frame rate (off unless asked for).
    void SetShowFrameRate(bool show);
    // The clock the frame rate is timed with (tests give their own).
    std::function<FrameRate::Clock::time_point()> Now = [] { return FrameRate::Clock::now(); };

    static constexpr platform::Single RollStep = 3;
    static constexpr platform::Single FpsMargin = 10;  // pixels from the left and bottom edges

private:
    void placeFrameRate();

    roll::CreditRoll roll_;
    bool showFrameRate_ = false;
    FrameRate frameRate_;
};

}  // namespace hack
