#pragma once
// A control array: elements addressed by index. Designed elements are added
// with Add; Load creates a new element at run time as a hidden copy of
// element 0.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/RuntimeError.h"

namespace platform {

template <class T>
class ControlArray {
public:
    template <class... Args>
    T& Add(int index, Args&&... args) {
        return place(index, std::make_unique<T>(std::forward<Args>(args)...));
    }

    T& Load(int index) { return place(index, (*this)[0].HiddenCopy()); }

    // The roll reaches its lines by index on every tick: the elements sit
    // at their indices in one vector, an absent one as a null.
    T& operator[](int index) const {
        if (!Exists(index)) Raise(Err::ControlArrayElementMissing, "element " + std::to_string(index));
        return *elements_[static_cast<std::size_t>(index)];
    }
    T& operator()(int index) const { return (*this)[index]; }

    bool Exists(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < elements_.size() &&
               elements_[static_cast<std::size_t>(index)] != nullptr;
    }
    // The highest index: elements are not unloaded one by one, so the last
    // place always holds one.
    int UBound() const { return static_cast<int>(elements_.size()) - 1; }

private:
    // Indices run from 0 to 32767, as the run time's integers do.
    static constexpr int kMaxIndex = 32767;

    T& place(int index, std::unique_ptr<T> element) {
        if (index < 0 || index > kMaxIndex) Raise(Err::SubscriptOutOfRange, "element " + std::to_string(index));
        if (Exists(index)) Raise(Err::ObjectAlreadyLoaded, "element " + std::to_string(index));
        T& ref = *element;
        if (static_cast<std::size_t>(index) >= elements_.size()) elements_.resize(static_cast<std::size_t>(index) + 1);
        elements_[static_cast<std::size_t>(index)] = std::move(element);
        return ref;
    }

    std::vector<std::unique_ptr<T>> elements_;
};

}  // namespace platform
