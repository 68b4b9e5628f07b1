#pragma once
// Whole-pixel rounding and QRect's intersection, union, meeting and
// containing, inline, for the paths a tick runs for every line (marking a
// moved line's area, the renderer's paint). QRect's own are calls into Qt's
// library, and std::floor and std::ceil are calls or long instruction
// sequences on the x86-64 baseline; these are a few instructions each.
#include <QRect>
#include <algorithm>

namespace platform::detail {

// std::floor and std::ceil of a value kept within +/-2e9 (of which every
// result is an int): the same results for any finite value.
inline int FloorToInt(double v) {
    v = std::clamp(v, -2e9, 2e9);
    const int i = static_cast<int>(v);  // towards zero
    return i - (v < i);
}
inline int CeilToInt(double v) {
    v = std::clamp(v, -2e9, 2e9);
    const int i = static_cast<int>(v);
    return i + (v > i);
}

// For rectangles that are either null or of positive size (as the marked
// areas, masks' parts and ink are).
inline bool Meet(const QRect& a, const QRect& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom() &&
           !a.isEmpty() && !b.isEmpty();
}
inline QRect Common(const QRect& a, const QRect& b) {
    const int l = std::max(a.left(), b.left()), r = std::min(a.right(), b.right());
    const int t = std::max(a.top(), b.top()), bottom = std::min(a.bottom(), b.bottom());
    if (l > r || t > bottom || a.isEmpty() || b.isEmpty()) return QRect();
    return QRect(QPoint(l, t), QPoint(r, bottom));
}
inline bool Holds(const QRect& outer, const QRect& inner) {
    return !outer.isEmpty() && !inner.isEmpty() && inner.left() >= outer.left() && inner.right() <= outer.right() &&
           inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}
// The smallest rectangle holding both; a null one adds nothing.
inline QRect Span(const QRect& a, const QRect& b) {
    if (a.isNull()) return b;
    if (b.isNull()) return a;
    return QRect(QPoint(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                 QPoint(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

}  // namespace platform::detail
