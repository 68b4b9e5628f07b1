#pragma once
// The saver window: a borderless black 800 x 600 window in which the credit
// roll climbs until a key or a mouse button goes down.
#include "platform/ControlArray.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "platform/Timer.h"
#include "roll/CreditRoll.h"

namespace saver {

class FrmMain : public platform::Form {
public:
    FrmMain();

    platform::Timer Timer1{*this};
    platform::ControlArray<platform::Label> lblCredits;

    void Form_Load() override;
    void Form_Resize() override;
    void Form_KeyDown(platform::Integer KeyCode, platform::Integer Shift) override;
    void Form_MouseDown(platform::Integer Button, platform::Integer Shift, platform::Single X,
                        platform::Single Y) override;
    void Timer1_Timer();

    static constexpr platform::Single RollStep = 3;

private:
    roll::CreditRoll roll_;
};

}  // namespace saver
