#include "platform/Application.h"
#include "window/FrmMain.h"

// The credits window is the start-up form; the program ends when it is
// closed. It takes no typed text.
int main(int argc, char** argv) {
    return platform::Run(argc, argv, [] {
        platform::TakesNoTypedText();
        platform::Load<window::FrmMain>().Show();
    });
}
