// The test library's ending of a program, in place of the shipped programs'
// (which end the process and show message boxes): after End or an untrapped
// error the run time only delivers no further event, and errors and message
// boxes are recorded, so that the test process goes on and can look at what
// the program did.
#include "platform/detail/ProgramEnd.h"

#include "platform/testing/Recorded.h"

namespace platform::detail {

void EndProgram() {}

void ReportUntrapped(const std::string& /*programName*/, const std::string& report) {
    testing::Recorded().untrappedError = report;
}

void ShowMessageBox(const std::string& prompt, const std::string& /*title*/) {
    testing::Recorded().lastMessage = prompt;
}

}  // namespace platform::detail

namespace platform::testing {

RecordedOutcome& Recorded() {
    static RecordedOutcome recorded;
    return recorded;
}

}  // namespace platform::testing
