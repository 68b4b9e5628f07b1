#pragma once
// A form or a frame: something that holds controls and paints the windowless
// labels placed on it, in the order they were created.
#include <memory>
#include <vector>

namespace platform {

class Label;
namespace detail {
struct Native;
}

class Container {
public:
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    virtual ~Container();

    // Pixels per unit of this container's scale (1 for pixels, 1/15 for
    // twips at 96 dots per inch).
    virtual double PixelsPerUnit() const = 0;

    detail::Native& Native() const { return *native_; }
    const std::vector<Label*>& Labels() const { return labels_; }

protected:
    Container();
    std::unique_ptr<detail::Native> native_;

private:
    friend class Label;
    std::vector<Label*> labels_;
};

}  // namespace platform
