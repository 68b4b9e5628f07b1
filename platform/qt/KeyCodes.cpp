/*
 * Converts Qt keys, modifiers and mouse buttons to the forms run time's integers, and key codes
 * back to Qt keys; letters, digits and function keys go by offset, the rest through one table
 * searched in both directions.
 */
#include "platform/qt/NativeQt.h"

namespace platform::detail {

namespace {
struct KeyPair {
    int qt;
    int code;
};
// Order matters where a code repeats: both Return and Enter give 13, and QtKeyOf takes the first
// match, so 13 comes back as Key_Return.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},     {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},    {Qt::Key_Control, 17}, {Qt::Key_Alt, 18},   {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27}, {Qt::Key_Space, 32},  {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},    {Qt::Key_Home, 36},   {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},       {Qt::Key_Right, 39},  {Qt::Key_Down, 40},   {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},   {Qt::Key_Meta, 91},   {Qt::Key_NumLock, 144},
};
}  // namespace

int KeyCodeOf(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey) return k.code;
    // 0 means the key has no code here.
    return 0;
}

int QtKeyOf(int keyCode) {
    if (keyCode >= 65 && keyCode <= 90) return Qt::Key_A + (keyCode - 65);
    if (keyCode >= 48 && keyCode <= 57) return Qt::Key_0 + (keyCode - 48);
    // Must mirror the range in KeyCodeOf: 135 is 112 + 23, F24.
    if (keyCode >= 112 && keyCode <= 135) return Qt::Key_F1 + (keyCode - 112);
    for (const KeyPair& k : kKeys)
        if (k.code == keyCode) return k.qt;
    return Qt::Key_unknown;
}

// Each modifier has its own bit, so Shift with Alt gives 1 | 4 = 5; other modifiers, such as Meta,
// are dropped.
int ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

int ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

}  // namespace platform::detail
