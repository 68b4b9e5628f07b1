#pragma once
// A control array: elements addressed by index. Designed elements are added
// with Add; Load creates a new element at run time as a hidden copy of
// element 0.
#include <map>
#include <memory>
#include <string>
#include <utility>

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

    T& operator[](int index) const {
        auto it = elements_.find(index);
        if (it == elements_.end())
            Raise(Err::ControlArrayElementMissing, "element " + std::to_string(index));
        return *it->second;
    }
    T& operator()(int index) const { return (*this)[index]; }

    bool Exists(int index) const { return elements_.count(index) != 0; }
    int UBound() const { return elements_.empty() ? -1 : elements_.rbegin()->first; }

private:
    T& place(int index, std::unique_ptr<T> element) {
        if (Exists(index)) Raise(Err::ObjectAlreadyLoaded, "element " + std::to_string(index));
        T& ref = *element;
        elements_[index] = std::move(element);
        return ref;
    }

    std::map<int, std::unique_ptr<T>> elements_;
};

}  // namespace platform
