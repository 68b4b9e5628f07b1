#pragma once
// A text that is never changed once made, so that copies share it: a credit
// line of any length lives once, in the credit set, in the label that shows
// it and in what paints it. It reads as the std::string it holds (UTF-8).
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class SharedText {
public:
    SharedText() = default;
    // Takes the string's buffer over; nothing is copied when it is moved in.
    SharedText(std::string text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}

    const std::string& str() const { return text_ ? *text_ : empty_(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }

    bool empty() const { return !text_; }
    std::size_t size() const { return str().size(); }
    const char* data() const { return str().data(); }
    const char* c_str() const { return str().c_str(); }

    // Whether both are the same text, not just equal ones (a copy shares).
    bool SameAs(const SharedText& other) const { return text_ == other.text_; }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.SameAs(b) || a.str() == b.str(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

    friend std::string operator+(const SharedText& a, std::string_view b) { return std::string(a.str()).append(b); }
    friend std::string operator+(std::string a, const SharedText& b) { return std::move(a.append(b.str())); }
    friend std::string operator+(const char* a, const SharedText& b) { return std::string(a).append(b.str()); }

    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

private:
    static const std::string& empty_() {
        static const std::string none;
        return none;
    }

    std::shared_ptr<const std::string> text_;  // null for the empty text
};

}  // namespace platform
