#pragma once
// A form or a frame: something that holds controls and paints the windowless
// labels placed on it, in the order they were created.
#include <memory>

namespace platform {

class ContainerPrivate;

class Container {
public:
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    virtual ~Container();

    // Device pixels per unit of this container's scale (1 for pixels,
    // DPI / 1440 for twips: 1/15 at 96 dots per inch).
    virtual double PixelsPerUnit() const = 0;

protected:
    Container();

private:
    friend class ContainerPrivate;
    std::unique_ptr<ContainerPrivate> d_;
};

}  // namespace platform
