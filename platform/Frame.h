#pragma once
// A frame: a captioned border that groups controls. It is a container: the
// controls and windowless labels placed in it count their places from its
// top-left corner, in its form's scale, and it paints its labels itself.
#include <string>

#include "platform/Container.h"
#include "platform/Control.h"
#include "platform/Types.h"

namespace platform {

class Frame : public Container, public Control {
public:
    explicit Frame(Container& parent);
    ~Frame() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    Long BackColor() const { return backColor_; }
    void SetBackColor(Long color);

    double PixelsPerUnit() const override { return Parent().PixelsPerUnit(); }
    bool TakesFocus() const override { return false; }

private:
    std::string caption_ = "Frame1";
    Long backColor_ = 0xF0F0F0;  // the system's button face
};

}  // namespace platform
