#include "platform/Application.h"
#include "window/FrmMain.h"

// The credits window is the start-up form; the program ends when it is closed.
int main(int argc, char** argv) { return platform::RunStartupForm<window::FrmMain>(argc, argv); }
