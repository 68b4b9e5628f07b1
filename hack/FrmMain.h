#pragma once
// The module's window: the saver's roll (three pixels a tick, centred,
// restarted on every resize) with the saver's stored lines and colour, shown
// inside the window the screen-saver daemon gives it. It has no key or mouse
// handler: the daemon decides when it ends.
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

    void Form_Load() override;
    void Form_Resize() override;
    void Timer1_Timer();

    static constexpr platform::Single RollStep = 3;

private:
    roll::CreditRoll roll_;
};

}  // namespace hack
