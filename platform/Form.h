#pragma once
// A form: a top-level window with its window properties and events. A form
// class of the system derives from Form, holds its controls as members, sets
// their design values in its constructor and overrides the handlers it has.
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/Container.h"
#include "platform/Types.h"

namespace platform {

class Control;

enum class ScaleMode { Twips, Pixels };
enum class FormBorder { None, Sizable };
enum class StartUpPosition { Manual, CenterScreen };

class Form : public Container {
public:
    ~Form() override;

    // Design properties. Client size and place are in twips, as a form
    // description gives them.
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    void SetBorderStyle(FormBorder border);
    void SetShowInTaskbar(bool show);
    void SetScaleMode(ScaleMode mode);
    void SetClientSize(Single widthTwips, Single heightTwips);
    void SetClientPlace(Single leftTwips, Single topTwips);
    void SetStartUpPosition(StartUpPosition position);

    Long BackColor() const { return backColor_; }
    void SetBackColor(Long color);

    // The client area in the form's scale; 0 × 0 while minimised.
    Single ScaleWidth() const;
    Single ScaleHeight() const;
    double PixelsPerUnit() const override;

    // Shows the window, modeless; the first showing delivers one resize.
    void Show();
    // Shows the window inside a window of another program (ForeignWindow.h).
    void ShowInside(unsigned long windowId);
    // Removes the window; when it was the last form, the program ends.
    void Unload();
    bool Shown() const { return shown_; }

    // The form's controls, frames included, in tab order.
    const std::vector<Control*>& Controls() const { return tabOrder_; }

    // Events. A form overrides the ones it handles.
    virtual void Form_Load() {}
    virtual void Form_Resize() {}
    virtual void Form_KeyDown(Integer /*KeyCode*/, Integer /*Shift*/) {}
    virtual void Form_MouseDown(Integer /*Button*/, Integer /*Shift*/, Single /*X*/, Single /*Y*/) {}

protected:
    Form();

private:
    friend class Control;
    void joinTabOrder(Control& control, std::size_t place);
    void leaveTabOrder(Control& control);
    void applyTabOrder();

    std::string caption_ = "Form1";
    Long backColor_ = 0xF0F0F0;  // the system's button face
    ScaleMode scaleMode_ = ScaleMode::Twips;
    FormBorder border_ = FormBorder::Sizable;
    bool showInTaskbar_ = true;
    StartUpPosition startUp_ = StartUpPosition::Manual;
    Single clientLeft_ = 0, clientTop_ = 0;
    bool shown_ = false;
    std::vector<Control*> tabOrder_;
};

// Twips per pixel of the screen: 1440 / DPI (15 at 96 dots per inch, 12 at
// 120, 7.5 at 192).
Single TwipsPerPixel();

// Loads the form of that type, made by `make`, unless it is loaded: then it
// is returned as it is. A new form's Form_Load runs to the end first.
Form& LoadForm(std::type_index type, std::unique_ptr<Form> (*make)());

// Loads the form named by its class.
template <class F>
F& Load() {
    return static_cast<F&>(LoadForm(typeid(F), []() -> std::unique_ptr<Form> { return std::make_unique<F>(); }));
}

}  // namespace platform
