#pragma once
// Paints a form's windowless labels with the X server's RENDER extension, on
// an X connection of its own, straight into the form's window (no backing
// store).
//
// Each label's text is a mask pixmap kept on the server, drawn once per
// caption, font or placement change with the same font and layout as the
// QPainter path (PaintLabelText into an image, then uploaded). A paint then
// costs, per label it touches, one Composite of the label's colour (a 1 × 1
// repeating picture) through that mask, over the background filled under
// the area; one flush, no round trip.
//
// Used on the xcb platform only; QUORVANE_RENDERER=qpainter in the
// environment keeps every form on the QPainter path (for comparing the two).
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Types.h"

struct xcb_rectangle_t;

class QWidget;

namespace platform {
class Container;
class Label;
}  // namespace platform

namespace platform::detail {

// An area of a window to draw again, and the label whose own change (of
// place or colour) it is, if it is one label's.
struct ChangedArea {
    QRect rect;
    const Label* by = nullptr;
};

class XRenderLabels {
public:
    // A renderer for the window, or null when its labels are to be painted
    // with QPainter: not on X11, switched off by QUORVANE_RENDERER, pixels
    // scaled by Qt, or an X server that cannot (said once on standard error).
    // `failed` is called, from the event loop, when a request of the renderer
    // failed later on; it is then of no further use.
    static std::unique_ptr<XRenderLabels> Create(QWidget& window, std::function<void()> failed);
    ~XRenderLabels();
    XRenderLabels(const XRenderLabels&) = delete;
    XRenderLabels& operator=(const XRenderLabels&) = delete;

    // Whether it draws every label of the container (it draws transparent,
    // borderless labels; the others stay with QPainter).
    static bool Draws(const Container& container);

    // Draws `area` of the window again (rectangles that may overlap): fills
    // it with the background colour and draws the labels that meet it in
    // creation order, except where a label that moved up a few pixels or
    // changed colour draws its own change alone (see Paint); then flushes.
    void Paint(const Container& container, Long backColor, const std::vector<ChangedArea>& area);

    struct Server;

private:
    struct Placed;
    static bool redrawnOver(const Placed& o, const QRect& pixels, const std::vector<ChangedArea>& area);
    XRenderLabels(QWidget& window, Server& server, std::uint32_t windowId, std::uint32_t picture, bool opaque,
                  std::function<void()> failed);
    void paintArea(Long backColor);
    bool compose(Placed& placed);
    void drawMask(Placed& placed);
    void unclip();
    std::uint32_t drawable() const;

    QWidget& window_;
    Server& server_;
    std::uint32_t windowId_;  // the window's id, as its picture was made for
    std::uint32_t picture_;   // the window's picture
    bool opaque_;            // whether the window's pixels have no alpha
    bool clipped_ = false;   // whether a clip is set on it
    std::function<void()> failed_;
    // Kept from paint to paint, so that a paint allocates nothing.
    std::vector<Placed> placed_;
    std::vector<xcb_rectangle_t> rects_;
};

}  // namespace platform::detail
