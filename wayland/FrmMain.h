#pragma once
// The roll on one output: the saver's lines and colour, three pixels a tick,
// centred and restarted whenever the output's size changes. The program
// draws the form into its own buffers (FormCanvas); the form has no timer of
// its own: the program ticks it when a frame is due.
#include "platform/ControlArray.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "roll/CreditRoll.h"
#include "roll/CreditSet.h"

namespace overlay {

class FrmMain : public platform::Form {
public:
    // `scale`: device pixels per logical pixel of the output (its buffer
    // scale); the text grows with it, so it looks as large on a HiDPI output.
    explicit FrmMain(int scale);

    // The saver's settings, read at load; never written here.
    roll::CreditSet CreditSet;
    platform::ControlArray<platform::Label> lblCredits;

    void Form_Load() override;
    void Form_Resize() override;
    void Timer1_Timer();

    static constexpr platform::Single RollStep = 3;

private:
    roll::CreditRoll roll_;
};

}  // namespace overlay
