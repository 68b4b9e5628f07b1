// The control array: elements at their indices, gaps reported as missing,
// run-time copies of element 0.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/ControlArray.h"
#include "platform/RuntimeError.h"

namespace {

struct Element {
    explicit Element(int v) : value(v) {}
    int value;
    bool hidden = false;
    // Only value carries over; the source keeps its own hidden flag, and the caller owns the copy.
    std::unique_ptr<Element> HiddenCopy() const {
        auto copy = std::make_unique<Element>(value);
        copy->hidden = true;
        return copy;
    }
};

// Returns 0 when f throws nothing; an exception of another type passes through and fails the test.
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

TEST(ControlArray, ElementsStandAtTheirIndicesAndGapsAreMissing) {
    platform::ControlArray<Element> array;
    EXPECT_EQ(array.UBound(), -1);
    array.Add(0, 10);
    array.Add(3, 13);
    EXPECT_EQ(array[0].value, 10);
    EXPECT_EQ(array(3).value, 13);
    EXPECT_EQ(array.UBound(), 3);
    struct Case {
        int index;
        bool exists;
    };
    // With elements at 0 and 3, indices 1 and 2 are gaps and 4 lies just past UBound.
    for (const Case c : {Case{-1, false}, Case{0, true}, Case{1, false}, Case{2, false}, Case{3, true}, Case{4, false},
                         Case{40000, false}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(array.Exists(c.index), c.exists);
        EXPECT_EQ(errorOf([&] { (void)array[c.index]; }), c.exists ? 0 : platform::Err::ControlArrayElementMissing);
    }
}

TEST(ControlArray, LoadCopiesElementZeroHiddenAndRefusesATakenOrImpossibleIndex) {
    platform::ControlArray<Element> array;
    array.Add(0, 7);
    Element& loaded = array.Load(6);
    // Comparing addresses proves that Load returns the stored element, not another copy.
    EXPECT_EQ(&loaded, &array[6]);
    EXPECT_EQ(loaded.value, 7);
    EXPECT_TRUE(loaded.hidden);
    EXPECT_EQ(array.UBound(), 6);
    EXPECT_FALSE(array.Exists(5));
    EXPECT_EQ(errorOf([&] { array.Load(6); }), platform::Err::ObjectAlreadyLoaded);
    EXPECT_EQ(errorOf([&] { array.Add(0, 1); }), platform::Err::ObjectAlreadyLoaded);
    EXPECT_EQ(errorOf([&] { array.Load(-1); }), platform::Err::SubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { array.Load(32768); }), platform::Err::SubscriptOutOfRange);
    EXPECT_EQ(array[6].value, 7);  // what was there stays
}

}  // namespace
