#pragma once
// A command button: Click fires when it is pressed with the mouse, with the
// space bar while it has the focus, or with its access key ("&" in the
// caption). It is never a default or cancel button: Enter and Escape do not
// press it.
#include <functional>
#include <string>

#include "platform/Control.h"

namespace platform {

class CommandButton : public Control {
public:
    explicit CommandButton(Container& parent);
    ~CommandButton() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    void OnClick(std::function<void()> handler);

    bool TakesFocus() const override { return true; }

private:
    std::string caption_ = "Command1";
    std::function<void()> click_;
};

}  // namespace platform
