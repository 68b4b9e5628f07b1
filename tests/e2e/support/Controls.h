#pragma once
// Where a control of one of the programs' forms stands, found by what it is
// (the form's member, "cmdOK", "ColBar(2)") rather than by a pixel written
// into the test: a helper program (quorvane_control_places) loads the form
// itself on Qt's offscreen platform at the screen's DPI and tells where the
// run time placed each control, in device pixels on the form's client area.
// The controls have no X windows of their own (Qt draws them into the
// form's), so the X server cannot say where they are; with
// QT_USE_NATIVE_WINDOWS=1 it can, and NativeChildPlaces reads them, which
// lets a test check that the two agree.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    int CentreX() const { return left + width / 2; }
    int CentreY() const { return top + height / 2; }
    bool operator==(const Rect&) const = default;
};

class FormLayout {
public:
    // The controls of the form ("frmConfig") as laid out at `dpi`.
    static FormLayout Of(const std::string& form, int dpi = 96);
    bool Loaded() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }  // why it could not be read
    // The control's place on the client area, or nullopt when the form has no such control.
    std::optional<Rect> Find(const std::string& control) const;
    const std::map<std::string, Rect>& Controls() const { return controls_; }

private:
    std::map<std::string, Rect> controls_;
    std::string problem_;
};

// The places of the X windows inside the window, as xwininfo -tree lists
// them, relative to the window's client area.
std::vector<Rect> NativeChildPlaces(const std::string& window);

}  // namespace e2e
