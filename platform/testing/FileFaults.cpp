/*
 * Keeps one pending fault for each file step in a static table. Tests arm an entry, and
 * InjectedFault uses it up when that step comes; arming a step again replaces what was pending
 * there.
 */
#include "platform/testing/FileFaults.h"

#include <array>

namespace platform {

namespace {
struct Fault {
    bool armed = false;
    int errnoValue = 0;
    int skip = 0;
    std::function<void()> action;
};
constexpr std::size_t kSteps = static_cast<std::size_t>(detail::FileStep::LockBytes) + 1;  // the last step
std::array<Fault, kSteps>& faults() {
    static std::array<Fault, kSteps> table;
    return table;
}
}  // namespace

void testing::FailFileStep(FileStep step, int errnoValue, int skip) {
    faults()[static_cast<std::size_t>(step)] = Fault{true, errnoValue, skip, {}};
}

void testing::AtFileStep(FileStep step, std::function<void()> action, int skip) {
    faults()[static_cast<std::size_t>(step)] = Fault{true, 0, skip, std::move(action)};
}

void testing::ClearFileFaults() { faults() = {}; }

int detail::InjectedFault(detail::FileStep step) {
    Fault& fault = faults()[static_cast<std::size_t>(step)];
    if (!fault.armed) return 0;
    // With skip 2, two calls return 0 and the third fires.
    if (fault.skip > 0) {
        --fault.skip;
        return 0;
    }
    fault.armed = false;
    if (fault.action) {
        // Taken out of the table first, so an action that arms or clears this step does not
        // destroy itself while running.
        const std::function<void()> action = std::move(fault.action);
        fault.action = nullptr;
        action();
    }
    return fault.errnoValue;
}

}  // namespace platform
