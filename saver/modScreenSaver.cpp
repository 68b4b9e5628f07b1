/*
 * Sets the shared credit set's last line whatever the mode, then ends, hands the set to the
 * settings dialog, or shows the saver window.
 */
#include "saver/modScreenSaver.h"

#include "dialog/frmConfig.h"
#include "platform/Application.h"
#include "platform/Text.h"
#include "saver/FrmMain.h"

namespace saver::modScreenSaver {

void Main() {
    CreditSet.LastLine = roll::kLastLine;
    // "/c:123" is cut to "/c" and matches; case counts, so "/C" runs the saver.
    const std::string head = platform::Left(platform::Command(), 2);
    if (head == "/p") {
        platform::End();
    } else if (head == "/c") {
        dialog::frmConfig& dialog = platform::Load<dialog::frmConfig>();
        dialog.Edit(CreditSet);
        dialog.Show();
        dialog.TellUnreadBlock();
    } else {
        // The saver's window ends on any key; it takes no text.
        platform::TakesNoTypedText();
        platform::Load<FrmMain>().Show();
    }
}

}  // namespace saver::modScreenSaver
