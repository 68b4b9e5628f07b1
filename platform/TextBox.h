#pragma once
// A single-line text box. It never holds a line break: one that arrives
// (pasted, dropped or set by code) becomes one blank, and CR LF counts as
// one line break.
#include <string>
#include <string_view>

#include "platform/Control.h"

namespace platform {

class TextBox : public Control {
public:
    explicit TextBox(Container& parent);
    ~TextBox() override;

    std::string Text() const;
    void SetText(std::string_view text);

    bool TakesFocus() const override { return true; }
};

}  // namespace platform
