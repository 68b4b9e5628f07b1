#pragma once
// A windowless label: its container paints it at its (Single) position in the
// container's scale. Auto-size fits width and height to the text in whole
// pixels and keeps the left and top edges; "&" marks an access key.
#include <memory>
#include <string>

#include "platform/Container.h"
#include "platform/Font.h"
#include "platform/SharedText.h"
#include "platform/Types.h"

namespace platform {

class LabelPrivate;

enum class Alignment { LeftJustify, RightJustify, Center };
enum class BackStyle { Transparent, Opaque };
enum class LabelBorder { None, FixedSingle };

class Label {
public:
    explicit Label(Container& parent);
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;
    ~Label();

    // A new control-array element: every property of this one, but hidden.
    std::unique_ptr<Label> HiddenCopy() const;

    // The caption is shared, not copied, with the text it was set from.
    const SharedText& Caption() const { return caption_; }
    void SetCaption(SharedText caption);
    Single Left() const { return left_; }
    void SetLeft(Single left);
    Single Top() const { return top_; }
    void SetTop(Single top);
    Single Width() const { return width_; }
    void SetWidth(Single width);
    Single Height() const { return height_; }
    void SetHeight(Single height);
    void SetBounds(Single left, Single top, Single width, Single height);
    Long ForeColor() const { return foreColor_; }
    void SetForeColor(Long color);
    Long BackColor() const { return backColor_; }
    void SetBackColor(Long color);
    platform::BackStyle BackStyle() const { return backStyle_; }
    void SetBackStyle(platform::BackStyle style);
    LabelBorder BorderStyle() const { return border_; }
    void SetBorderStyle(LabelBorder border);
    platform::Alignment Alignment() const { return alignment_; }
    void SetAlignment(platform::Alignment alignment);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    const platform::Font& Font() const { return font_; }
    void SetFont(const platform::Font& font);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    Container& Parent() const { return parent_; }

private:
    friend class LabelPrivate;
    void refit();
    void repaint() const;
    template <class T>
    void change(T& field, T value);
    template <class Change>
    void restyle(Change apply);

    Container& parent_;
    SharedText caption_ = "Label1";
    Single left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    Long foreColor_ = 0;
    Long backColor_ = 0xFFFFFF;
    platform::BackStyle backStyle_ = platform::BackStyle::Opaque;
    LabelBorder border_ = LabelBorder::None;
    platform::Alignment alignment_ = platform::Alignment::LeftJustify;
    bool autoSize_ = false;
    platform::Font font_;
    bool visible_ = true;
    // What painting needs of the font and text, built when first painted and
    // again after a change of caption or font.
    mutable std::unique_ptr<LabelPrivate> d_;
};

}  // namespace platform
