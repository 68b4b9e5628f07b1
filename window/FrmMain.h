#pragma once
// The credits window: a small sizable window with a title bar in which the
// built-in credit lines climb one pixel per tick until the window is closed.
// It has no resize, key or mouse handler: the roll is laid out once, at load.
#include "platform/ControlArray.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "platform/Timer.h"
#include "roll/CreditRoll.h"
#include "roll/CreditSet.h"

namespace window {

class FrmMain : public platform::Form {
public:
    FrmMain();

    // The window's own lines and colour; they live as long as the window.
    roll::CreditSet CreditSet;

    platform::Timer Timer1{*this};
    platform::ControlArray<platform::Label> lblCredits;

    void Form_Load() override;
    void Timer1_Timer();

    static constexpr platform::Single RollStep = 1;

private:
    roll::CreditRoll roll_;
};

}  // namespace window
