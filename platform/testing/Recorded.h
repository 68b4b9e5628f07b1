#pragma once
// What the test library's ending of a program recorded.
#include <string>

namespace platform::testing {

struct RecordedOutcome {
    std::string untrappedError;  // the report of the untrapped error that ended the program
    std::string lastMessage;     // the prompt of the last message box
};

RecordedOutcome& Recorded();

}  // namespace platform::testing
