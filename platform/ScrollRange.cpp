// What a horizontal scroll bar is apart from the native bar: its range, its
// handlers and the checks of what it is set to.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/HScrollBar.h"
#include "platform/RuntimeError.h"
#include "platform/detail/ScrollRange.h"

namespace platform {

void detail::CheckScrollValue(Integer value, Integer min, Integer max) {
    if (value < std::min(min, max) || value > std::max(min, max))
        Raise(Err::InvalidPropertyValue, "Value " + std::to_string(value) + " outside " + std::to_string(min) +
                                             " to " + std::to_string(max));
}

void detail::CheckScrollStep(const char* property, Integer change) {
    if (change < 1) Raise(Err::InvalidPropertyValue, std::string(property) + " " + std::to_string(change));
}

void HScrollBar::SetMin(Integer min) {
    min_ = min;
    applyRange();
}

void HScrollBar::SetMax(Integer max) {
    max_ = max;
    applyRange();
}

void HScrollBar::OnChange(std::function<void()> handler) { change_ = std::move(handler); }
void HScrollBar::OnScroll(std::function<void()> handler) { scroll_ = std::move(handler); }

void HScrollBar::fireChange() {
    if (change_) change_();
}

}  // namespace platform
