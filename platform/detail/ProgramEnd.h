#pragma once
// Inside the run time only: how a program ends and what it shows its user at
// the edges. The shipped programs end the process and show message boxes
// (ProgramEnd.cpp). The test library links definitions of its own in their
// place, which record what happened and let the process go on, so that the
// programs themselves carry no test switch.
#include <string>

namespace platform::detail {

// After End: the process ends at once with status 0. The test library's
// returns; the run time then delivers no further event.
void EndProgram();
// An untrapped error, already written to standard error: a message box, then
// status 1. The test library records the report and returns.
void ReportUntrapped(const std::string& programName, const std::string& report);
// A message box with an OK button, waited on until it is closed.
void ShowMessageBox(const std::string& prompt, const std::string& title);

}  // namespace platform::detail
