// A test program: loads one of the programs' forms on Qt's offscreen
// platform (the DPI as the platform's configuration gives it) and prints
// where the run time placed each of its controls, one line each:
//   NAME LEFT TOP WIDTH HEIGHT
// in device pixels on the form's client area (through the frames they are
// in). Control arrays name their elements "ColBar(2)".
// Usage: quorvane_control_places FORM   (FORM: frmConfig)
#include <cmath>
#include <cstdio>
#include <string>

#include "dialog/frmConfig.h"
#include "platform/testing/Testing.h"

namespace {

using platform::testing::PlaceOnForm;

void print(const std::string& name, const platform::Control& control) {
    const auto place = PlaceOnForm(control);
    std::printf("%s %d %d %d %d\n", name.c_str(), place.left, place.top, place.width, place.height);
}

// A label is windowless: the frame it stands in draws it at its twips.
void printLabel(const std::string& name, const platform::Label& label, const platform::Frame& frame) {
    const double tpp = platform::TwipsPerPixel();
    const double left = (frame.Left() + label.Left()) / tpp, top = (frame.Top() + label.Top()) / tpp;
    const long l = std::lround(left), t = std::lround(top);
    std::printf("%s %ld %ld %ld %ld\n", name.c_str(), l, t, std::lround(left + label.Width() / tpp) - l,
                std::lround(top + label.Height() / tpp) - t);
}

template <class T>
void printArray(const std::string& name, const platform::ControlArray<T>& array) {
    for (int i = 0; i <= array.UBound(); ++i)
        if (array.Exists(i)) print(name + "(" + std::to_string(i) + ")", array[i]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane_control_places FORM\n");
        return 2;
    }
    platform::testing::InitRunTime(argc, argv);
    const std::string form = argv[1];
    if (form != "frmConfig") {
        std::fprintf(stderr, "quorvane_control_places: no form named %s\n", form.c_str());
        return 2;
    }
    auto& dialog = platform::Load<dialog::frmConfig>();
    print("Frame1", dialog.Frame1);
    printArray("txtText", dialog.txtText);
    print("cmdOK", dialog.cmdOK);
    print("cmdCancel", dialog.cmdCancel);
    print("Frame2", dialog.Frame2);
    printArray("ColBar", dialog.ColBar);
    printLabel("Label1", dialog.Label1, dialog.Frame2);
    printLabel("Label2", dialog.Label2, dialog.Frame2);
    printLabel("Label3", dialog.Label3, dialog.Frame2);
    printLabel("lblColor", dialog.lblColor, dialog.Frame2);
    return 0;
}
