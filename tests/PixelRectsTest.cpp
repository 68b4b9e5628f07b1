// The whole-pixel rounding and rectangle arithmetic of the tick's paths give
// what std::floor, std::ceil and QRect's own operators give, negative places
// (a line above the top edge) and the far edges of the range included.
#include <gtest/gtest.h>

#include <QRect>
#include <cmath>

#include "platform/qt/PixelRects.h"

namespace {

using platform::detail::CeilToInt;
using platform::detail::Common;
using platform::detail::FloorToInt;
using platform::detail::Holds;
using platform::detail::Meet;
using platform::detail::Span;

TEST(PixelRects, RoundingIsFloorAndCeilingClampedToTheRange) {
    const double values[] = {0.0,   -0.0, 0.25, 0.5,   0.999, 1.0,   2.5,    -0.25, -0.5,    -1.0,
                             -1.5,  -2.0, 1e-9, -1e-9, 599.4, -26.6, 1.5e9, -1.5e9, 2.0e9,  -2.0e9};
    for (const double v : values) {
        EXPECT_EQ(FloorToInt(v), static_cast<int>(std::floor(v))) << v;
        EXPECT_EQ(CeilToInt(v), static_cast<int>(std::ceil(v))) << v;
    }
    EXPECT_EQ(FloorToInt(1e12), 2000000000);
    EXPECT_EQ(CeilToInt(-1e12), -2000000000);
}

TEST(PixelRects, RectangleArithmeticIsQRects) {
    const QRect rects[] = {QRect(0, 0, 10, 10), QRect(5, 5, 10, 10),  QRect(10, 0, 5, 5), QRect(2, 2, 3, 3),
                           QRect(-4, -6, 8, 3), QRect(0, 10, 10, 1), QRect(9, 9, 1, 1), QRect()};
    for (const QRect& a : rects)
        for (const QRect& b : rects) {
            EXPECT_EQ(Meet(a, b), a.intersects(b)) << a.x() << "," << a.y() << " " << b.x() << "," << b.y();
            EXPECT_EQ(Common(a, b), a & b) << a.x() << "," << a.y() << " " << b.x() << "," << b.y();
            EXPECT_EQ(Holds(a, b), a.contains(b)) << a.x() << "," << a.y() << " " << b.x() << "," << b.y();
            EXPECT_EQ(Span(a, b), a | b) << a.x() << "," << a.y() << " " << b.x() << "," << b.y();
        }
}

}  // namespace
