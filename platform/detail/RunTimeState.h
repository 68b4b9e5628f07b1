#pragma once
// Inside the run time only: the program's state shared by start-up, forms,
// error reporting and the test helpers.
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/Form.h"

namespace platform::detail {

struct EndSignal {};  // unwinds the handler that called End, in test mode

struct RunTimeState {
    bool testMode = false;
    bool ended = false;
    bool loopRunning = false;
    std::string untrappedError;
    std::string lastMessage;
    std::vector<std::pair<std::type_index, std::unique_ptr<Form>>> forms;
    std::vector<std::unique_ptr<Form>> unloaded;  // deleted once their handler has returned
    int argc = 0;
    std::vector<char*> argv;
};

RunTimeState& State();
void DeleteUnloadedForms();

}  // namespace platform::detail
