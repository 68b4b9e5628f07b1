#pragma once
// A horizontal scroll bar. Its value runs from Min to Max; an arrow moves it
// by SmallChange, a click in the track by LargeChange. Change fires whenever
// the value changes, except while the thumb is dragged: then Scroll fires at
// every movement and Change once when the thumb is let go at a new value.
// Setting Value by code to a value other than its own fires Change inside
// that statement. A value outside the range is Invalid property value (380).
#include <functional>
#include <memory>

#include "platform/Control.h"
#include "platform/Types.h"

namespace platform {

class HScrollBarPrivate;

class HScrollBar : public Control {
public:
    explicit HScrollBar(Container& parent);
    ~HScrollBar() override;

    Integer Min() const { return min_; }
    void SetMin(Integer min);
    Integer Max() const { return max_; }
    void SetMax(Integer max);
    Integer SmallChange() const { return smallChange_; }
    void SetSmallChange(Integer change);
    Integer LargeChange() const { return largeChange_; }
    void SetLargeChange(Integer change);
    Integer Value() const;
    void SetValue(Integer value);

    void OnChange(std::function<void()> handler);
    void OnScroll(std::function<void()> handler);

    bool TakesFocus() const override { return true; }

private:
    friend class HScrollBarPrivate;
    void applyRange();
    void fireChange();

    Integer min_ = 0, max_ = 32767, smallChange_ = 1, largeChange_ = 1;
    std::function<void()> change_, scroll_;
    // The backend's side of the bar.
    std::unique_ptr<HScrollBarPrivate> d_;
};

}  // namespace platform
