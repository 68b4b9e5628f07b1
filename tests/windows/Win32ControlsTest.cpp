// The Win32 run time's text box and scroll bar where they do more than the
// Windows controls under them: a text box keeps a pasted text with line
// breaks on one line (an edit control would keep its first line only), and
// a scroll bar raises Change itself when code sets its value (SetScrollPos
// tells no one).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/HScrollBar.h"
#include "platform/RuntimeError.h"
#include "platform/TextBox.h"

namespace {

class FrmControls : public platform::Form {
public:
    FrmControls() {
        Text1.SetBounds(120, 120, 2000, 285);
        Bar1.SetBounds(120, 600, 2000, 255);
        Bar1.OnChange([this] { changes.push_back(Bar1.Value()); });
    }
    platform::TextBox Text1{*this};
    platform::HScrollBar Bar1{*this};
    std::vector<int> changes;
};

void putOnClipboard(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto* chars = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, chars);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

}  // namespace

TEST(Win32Controls, ATextBoxKeepsLineBreaksAsBlanksSetOrPasted) {
    auto& form = platform::Load<FrmControls>();
    struct Row {
        std::string set;
        std::string kept;
    };
    for (const Row& row : {Row{"one\r\ntwo", "one two"}, Row{"a\nb\rc", "a b c"}, Row{"x\xE2\x80\xA8y", "x y"},
                           Row{"\r\n\r\n", "  "}, Row{"plain", "plain"}}) {
        form.Text1.SetText(row.set);
        EXPECT_EQ(form.Text1.Text(), row.kept) << row.set;
    }
    form.Text1.SetText("");
    form.Text1.SetFocus();
    putOnClipboard(L"first\r\nsecond\nthird");
    SendMessageW(GetFocus(), WM_PASTE, 0, 0);
    EXPECT_EQ(form.Text1.Text(), "first second third") << "pasted into the focused text box";
}

TEST(Win32Controls, SettingAScrollBarByCodeRaisesChangeOnceInsideTheStatement) {
    auto& form = platform::Load<FrmControls>();
    form.Bar1.SetMax(255);
    form.Bar1.SetValue(200);
    form.Bar1.SetValue(200);  // its own value: no change
    EXPECT_EQ(form.changes, std::vector<int>{200});
    // A value outside the range is refused and changes nothing.
    try {
        form.Bar1.SetValue(256);
        ADD_FAILURE() << "256 was taken";
    } catch (const platform::RuntimeError& error) {
        EXPECT_EQ(error.Number(), platform::Err::InvalidPropertyValue);
    }
    EXPECT_EQ(form.Bar1.Value(), 200);
    // A range that leaves the value outside moves it in: a change.
    form.Bar1.SetMax(100);
    EXPECT_EQ(form.Bar1.Value(), 100);
    EXPECT_EQ(form.changes, (std::vector<int>{200, 100}));
    // Min above Max turns the bar round; the value stays.
    form.Bar1.SetMin(150);
    form.Bar1.SetMax(0);
    EXPECT_EQ(form.Bar1.Value(), 100);
    form.Bar1.SetValue(150);
    EXPECT_EQ(form.Bar1.Value(), 150);
}
