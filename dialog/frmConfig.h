#pragma once
// The settings dialog: the seven credit lines in seven text boxes, the
// colour maxima on three scroll bars with a swatch that previews the colour.
// OK stores them in the settings file and closes the dialog; Cancel and the
// close box close it without storing anything.
#include <string>

#include "platform/CommandButton.h"
#include "platform/ControlArray.h"
#include "platform/Form.h"
#include "platform/Frame.h"
#include "platform/HScrollBar.h"
#include "platform/Label.h"
#include "platform/TextBox.h"
#include "roll/CreditSet.h"

namespace dialog {

class frmConfig : public platform::Form {
public:
    frmConfig();

    platform::Frame Frame1{*this};
    platform::ControlArray<platform::TextBox> txtText;
    platform::CommandButton cmdOK{*this};
    platform::CommandButton cmdCancel{*this};
    platform::Frame Frame2{*this};
    platform::ControlArray<platform::HScrollBar> ColBar;
    platform::Label Label1{Frame2};
    platform::Label Label2{Frame2};
    platform::Label Label3{Frame2};
    platform::Label lblColor{Frame2};

    // Reads the stored settings into `set` and shows lines 0 to its
    // LastLine and its maxima; OK stores what the dialog shows into the same
    // set and the settings file. The program hands over the set it shares.
    void Edit(roll::CreditSet& set);
    void ColBar_Change(platform::Integer Index);
    void ColBar_Scroll(platform::Integer Index);
    void cmdOK_Click();
    void cmdCancel_Click();

    // Once the dialog is shown: when the stored block could not be read, says
    // where and why, and that OK will replace it with what the dialog shows.
    void TellUnreadBlock();

private:
    roll::CreditSet own_;  // edited until a set is handed over
    roll::CreditSet* set_ = &own_;
    std::string unreadBlock_;  // where and why, or empty
};

}  // namespace dialog
