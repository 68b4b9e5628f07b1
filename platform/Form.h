#pragma once
// A form: a top-level window with its window properties and events. A form
// class of the system derives from Form, holds its controls as members, sets
// their design values in its constructor and overrides the handlers it has.
#include <memory>
#include <string>
#include <typeindex>

#include "platform/Container.h"
#include "platform/Types.h"

namespace platform {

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

    // Events. A form overrides the ones it handles.
    virtual void Form_Load() {}
    virtual void Form_Resize() {}
    virtual void Form_KeyDown(Integer /*KeyCode*/, Integer /*Shift*/) {}
    virtual void Form_MouseDown(Integer /*Button*/, Integer /*Shift*/, Single /*X*/, Single /*Y*/) {}

    // Called by the native window when its client size changed.
    void NativeResized();

protected:
    Form();

private:
    std::string caption_ = "Form1";
    Long backColor_ = 0xF0F0F0;  // the system's button face
    ScaleMode scaleMode_ = ScaleMode::Twips;
    FormBorder border_ = FormBorder::Sizable;
    bool showInTaskbar_ = true;
    StartUpPosition startUp_ = StartUpPosition::Manual;
    Single clientLeft_ = 0, clientTop_ = 0;
    bool shown_ = false;
    int resizedWidth_ = -1, resizedHeight_ = -1;  // size of the last resize delivered
};

// Twips per pixel of the screen (15 at 96 dots per inch).
Single TwipsPerPixel();

namespace detail {
Form* FindLoaded(std::type_index type);
void Register(std::type_index type, std::unique_ptr<Form> form);
void EnsureApplication();
}  // namespace detail

// Loads the form named by its class: creates it and runs its Form_Load to the
// end. A form already loaded is returned as it is.
template <class F>
F& Load() {
    if (Form* loaded = detail::FindLoaded(typeid(F))) return static_cast<F&>(*loaded);
    detail::EnsureApplication();
    auto form = std::make_unique<F>();
    F& ref = *form;
    detail::Register(typeid(F), std::move(form));
    ref.Form_Load();
    return ref;
}

}  // namespace platform
