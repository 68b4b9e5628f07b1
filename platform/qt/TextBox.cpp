#include "platform/TextBox.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <limits>

#include "platform/qt/NativeQt.h"

namespace platform {

namespace {

bool isLineBreak(QChar c) { return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029); }

// Every change of the text passes here, typed, pasted, dropped or set by
// code: each line break becomes one blank and the cursor keeps its place
// in the text.
class SingleLine : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
        if (std::none_of(input.cbegin(), input.cend(), isLineBreak)) return Acceptable;
        QString out;
        out.reserve(input.size());
        int newPos = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c == u'\r' && i + 1 < input.size() && input[i + 1] == u'\n') {
                if (i + 1 < pos) --newPos;  // CR LF is one line break: one blank
                continue;
            }
            out += isLineBreak(c) ? QChar(u' ') : c;
        }
        input = out;
        pos = newPos;
        return Acceptable;
    }
};

QLineEdit* lineEdit(const TextBox& box) { return static_cast<QLineEdit*>(detail::ControlWidget(box)); }

}  // namespace

TextBox::TextBox(Container& parent) : Control(parent) {
    auto* edit = new QLineEdit(detail::WidgetOf(parent));
    edit->setValidator(new SingleLine(edit));
    edit->setMaxLength(std::numeric_limits<int>::max());  // no length limit of its own
    edit->setText(QStringLiteral("Text1"));
    ControlPrivate::of(*this).widget = edit;
    Attach();
}

TextBox::~TextBox() = default;

std::string TextBox::Text() const {
    const QLineEdit* edit = lineEdit(*this);
    return edit ? detail::FromQString(edit->text()) : std::string();
}

// Setting the text puts the cursor before its first character, so that a
// text longer than the box shows its beginning.
void TextBox::SetText(std::string_view text) {
    QLineEdit* edit = lineEdit(*this);
    if (!edit) return;
    edit->setText(detail::ToQString(std::string(text)));
    edit->setCursorPosition(0);
}

}  // namespace platform
