#include "platform/qt/XRenderLabels.h"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/Container.h"
#include "platform/Label.h"
#include "platform/qt/DisplayLoss.h"
#include "platform/qt/MaskTrace.h"
#include "platform/qt/NativeQt.h"
#include "platform/qt/PixelRects.h"
#include "platform/qt/XRequestBatch.h"
#ifdef QUORVANE_RENDER_FAULTS
#include "platform/testing/RenderFaults.h"
#endif

#ifdef QUORVANE_RENDER_FAULTS
namespace {
bool failNext = false;
}
void platform::testing::FailNextRenderRequest() { failNext = true; }
#endif

namespace platform::detail {

namespace {

// X pixmaps and picture coordinates are limited to 16 bits.
constexpr int kMaxSide = 32767;
// Transparent rows below the text in a mask: a line that moved up by up to
// that many pixels clears the strip it left with its own drawing.
constexpr int kTrailingRows = 4;

struct Reply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using ReplyPtr = std::unique_ptr<T, Reply>;

// Says once per process, whatever the number of windows, that the labels
// are drawn with QPainter after all.
void sayFallback(const std::string& why) {
    static bool said = false;
    if (said) return;
    said = true;
    std::cerr << QCoreApplication::applicationName().toStdString() << ": " << why
              << "; labels are drawn with QPainter" << std::endl;
}

xcb_render_color_t renderColor(Long color) {
    auto channel = [&](int shift) { return static_cast<std::uint16_t>(((color >> shift) & 0xFF) * 257); };
    return {channel(0), channel(8), channel(16), 0xFFFF};
}

bool isFormat(const xcb_render_pictforminfo_t& f, int depth, int alphaShift, int redMask) {
    const xcb_render_directformat_t& d = f.direct;
    return f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == depth && d.alpha_mask == 0xFF &&
           d.alpha_shift == alphaShift && d.red_mask == redMask && d.green_mask == redMask && d.blue_mask == redMask &&
           (redMask == 0 || (d.red_shift == 16 && d.green_shift == 8 && d.blue_shift == 0));
}

}  // namespace

// What the renderer needs of the X server once per process: a connection of
// its own, the extension, the picture formats, a GC per pixmap depth, and a
// watch on errors.
//
// The renderer's requests go on a plain xcb connection rather than Qt's.
// Qt's connection is shared with Xlib, which takes the connection's socket
// at every turn of the event loop (its flush); a request on it first takes
// the socket back, and costs a good deal more than one on a connection of
// its own. Only the window is shared: its id names the same window on any
// connection. The window's requests are Qt's and are made before the
// renderer learns the id (see Create), so the two never race.
struct XRenderLabels::Server {
    xcb_connection_t* conn = nullptr;
    xcb_connection_t* qtConn = nullptr;  // Qt's, to the same display
    std::unique_ptr<XRequestBatch> batch;  // a paint's Composites
    xcb_render_pictformat_t a8 = 0, argb32 = 0;
    ReplyPtr<xcb_render_query_pict_formats_reply_t> formats;
    xcb_gcontext_t gc8 = 0, gc32 = 0;
    int a8Pad = 32;  // scanline pad of depth-8 images, in bits
    std::size_t maxRequestBytes = 0;
    bool failed = false;
    std::vector<XRenderLabels*> renderers;
    // Reads the errors the server sends (the connection selects no events).
    QSocketNotifier* errors = nullptr;
    // The requests freeing a window's picture: one whose window has gone
    // already (Qt destroyed it first) fails, harmlessly.
    std::array<unsigned, 16> freedWindowPictures{};
    std::size_t nextFreed = 0;
    // A 1 × 1 repeating picture of each colour a label was drawn in: the
    // colour of a line of the roll follows from its place, so after its
    // first cycle every colour it takes has its picture, and drawing a line
    // is one request. An open-addressed table (a lookup a line a tick), at
    // most half full.
    // Small enough to stay in the cache between ticks: the roll's lines take
    // some hundreds of colours.
    static constexpr std::size_t kColorSlots = 2048, kMaxColors = kColorSlots / 2;
    struct ColorSlot {
        Long color = -1;  // -1: free
        xcb_render_picture_t picture = 0;
    };
    std::vector<ColorSlot> colors = std::vector<ColorSlot>(kColorSlots);
    std::size_t colorCount = 0;

    static Server* Get(std::string& why);

    void noteFreedWindowPicture(xcb_void_cookie_t cookie) {
        freedWindowPictures[nextFreed++ % freedWindowPictures.size()] = cookie.sequence;
    }

    xcb_render_pictformat_t formatOfVisual(xcb_visualid_t visual) const {
        for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem; xcb_render_pictscreen_next(&s))
            for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                    if (v.data->visual == visual) return v.data->format;
        return 0;
    }

    bool hasAlpha(xcb_render_pictformat_t format) const {
        for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.get()); f.rem;
             xcb_render_pictforminfo_next(&f))
            if (f.data->id == format) return f.data->direct.alpha_mask != 0;
        return true;
    }

    xcb_gcontext_t gcFor(int depth, xcb_drawable_t drawable) {
        xcb_gcontext_t& gc = depth == 8 ? gc8 : gc32;
        if (!gc) {
            gc = xcb_generate_id(conn);
            xcb_create_gc(conn, gc, drawable, 0, nullptr);
        }
        return gc;
    }

    ColorSlot& slotOf(Long color) {
        const auto key = static_cast<std::uint32_t>(color);
        std::size_t i = (key * 2654435761u) >> 21;  // the top 11 bits
        while (colors[i].color != -1 && colors[i].color != color) i = (i + 1) % kColorSlots;
        return colors[i];
    }

    xcb_render_picture_t colorPicture(Long color, xcb_drawable_t drawable) {
        if (ColorSlot& slot = slotOf(color); slot.color == color) return slot.picture;
        // A bound on what is kept on the server: starting afresh costs a
        // few requests a colour once more.
        if (colorCount >= kMaxColors) {
            for (ColorSlot& slot : colors) {
                if (slot.color != -1) xcb_render_free_picture(conn, slot.picture);
                slot = ColorSlot{};
            }
            colorCount = 0;
        }
        const xcb_pixmap_t pixmap = xcb_generate_id(conn);
        xcb_create_pixmap(conn, 32, pixmap, drawable, 1, 1);
        const xcb_render_picture_t picture = xcb_generate_id(conn);
        const std::uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
        xcb_render_create_picture(conn, picture, pixmap, argb32, XCB_RENDER_CP_REPEAT, &repeat);
        xcb_free_pixmap(conn, pixmap);  // the picture keeps it
        const xcb_rectangle_t one{0, 0, 1, 1};
        xcb_render_fill_rectangles(conn, XCB_RENDER_PICT_OP_SRC, picture, renderColor(color), 1, &one);
        slotOf(color) = {color, picture};
        ++colorCount;
        return picture;
    }

    // Every request on the connection is the renderer's: an error (other
    // than for a picture of a window that has gone) means it failed.
    void readErrors() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            const bool error = event->response_type == 0;
            const auto* e = reinterpret_cast<const xcb_generic_error_t*>(event);
            const bool harmless =
                error && e->error_code == XCB_RENDER_PICTURE + renderFirstError &&
                std::find(freedWindowPictures.begin(), freedWindowPictures.end(), e->full_sequence) !=
                    freedWindowPictures.end();
            // A window another program destroyed ends the program, with
            // that said, rather than this.
            if (error && !harmless)
                for (const XRenderLabels* renderer : renderers) EndIfWindowDestroyed(renderer->windowId_);
            if (error && !harmless)
                fail("an X request of the label renderer failed (error " + std::to_string(e->error_code) +
                     ", request " + std::to_string(e->major_code) + "." + std::to_string(e->minor_code) + ")");
            std::free(event);
        }
        // A connection that broke is most likely the display's end, which
        // the run time reports and ends the program for: then nothing is
        // said and nothing more drawn. A display that still answers on Qt's
        // connection has its labels drawn with QPainter.
        if (xcb_connection_has_error(conn)) {
            errors->setEnabled(false);
            if (displayAnswers()) fail("the label renderer's connection to the X server broke");
            failed = true;
        }
    }

    bool displayAnswers() const {
        return qtConn && ReplyPtr<xcb_get_input_focus_reply_t>(
                             xcb_get_input_focus_reply(qtConn, xcb_get_input_focus(qtConn), nullptr)) != nullptr;
    }

    void fail(const std::string& why) {
        if (failed) return;
        failed = true;
        sayFallback(why);
        for (XRenderLabels* renderer : renderers)
            QMetaObject::invokeMethod(&renderer->window_, renderer->failed_, Qt::QueuedConnection);
    }

    std::uint8_t renderFirstError = 0;
};

XRenderLabels::Server* XRenderLabels::Server::Get(std::string& why) {
    static Server* server = nullptr;
    static std::string refused;
    if (server || !refused.empty()) {
        why = refused;
        return server;
    }
    // The display Qt opened: its name comes from the environment alike.
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    auto refuse = [&](const char* reason) -> Server* {
        xcb_disconnect(conn);
        why = refused = reason;
        return nullptr;
    };
    if (xcb_connection_has_error(conn)) return refuse("the label renderer could not connect to the X server");
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn, &xcb_render_id);
    if (!extension || !extension->present) return refuse("the X server has no RENDER extension");
    ReplyPtr<xcb_render_query_version_reply_t> version(
        xcb_render_query_version_reply(conn, xcb_render_query_version(conn, 0, 11), nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 1))
        return refuse("the X server's RENDER extension is too old");
    auto s = std::make_unique<Server>();
    s->conn = conn;
    s->renderFirstError = extension->first_error;
    s->batch = std::make_unique<XRequestBatch>(conn, extension->major_opcode);
    s->formats.reset(xcb_render_query_pict_formats_reply(conn, xcb_render_query_pict_formats(conn), nullptr));
    if (s->formats)
        for (auto f = xcb_render_query_pict_formats_formats_iterator(s->formats.get()); f.rem;
             xcb_render_pictforminfo_next(&f)) {
            if (isFormat(*f.data, 8, 0, 0)) s->a8 = f.data->id;
            if (isFormat(*f.data, 32, 24, 0xFF)) s->argb32 = f.data->id;
        }
    if (!s->a8 || !s->argb32) return refuse("the X server offers no A8 or ARGB32 picture format");
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(conn)); f.rem; xcb_format_next(&f))
        if (f.data->depth == 8) s->a8Pad = f.data->scanline_pad;
    s->maxRequestBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(conn)) * 4;
    server = s.release();  // lives, and keeps its connection, to the end of the program
    server->errors = new QSocketNotifier(xcb_get_file_descriptor(conn), QSocketNotifier::Read);
    QObject::connect(server->errors, &QSocketNotifier::activated, [] { server->readErrors(); });
    return server;
}

namespace {

// What a label's mask was drawn from besides the caption and font: when any
// of it changes, the mask is drawn again. Whole-pixel moves keep the mask
// (the roll moves its lines by whole pixels); the fraction of a pixel does not.
struct MaskKey {
    double fractionX = 0, fractionY = 0;
    double width = 0, height = 0;
    int alignment = 0;
    bool operator==(const MaskKey&) const = default;
};

// A mask of a label wider than the window holds this much more on either
// side of what the window shows, so that moving the line sideways a little
// (a centred line in a window resized) keeps it.
constexpr int kSideSlack = 256;

// One label's text on the server, and what of it the window shows.
struct LabelMask : NativeTextCache {
    xcb_connection_t* conn;
    MaskKey key;
    QRect part;                     // the mask's pixels, relative to the label's whole-pixel corner
    xcb_render_picture_t mask = 0;  // 0 when the text leaves no pixel
    QRect ink;                      // its pixels that are not blank, relative to the label's corner
    // Where and in which colour the window shows it, as of the last paint.
    bool shown = false;
    QPoint shownCorner;
    Long shownColor = -1;

    explicit LabelMask(xcb_connection_t* c) : conn(c) {}
    ~LabelMask() override { freeMask(); }
    void freeMask() {
        if (mask) xcb_render_free_picture(conn, mask);
        mask = 0;
        ink = QRect();
    }
};

// The label's geometry in window pixels, as the QPainter path places it, the
// pixels its painting may touch (`area`) and the part of it the window shows
// (`needed`, relative to the corner).
MaskKey keyOf(const Label& label, const QRect& windowRect, QPoint& corner, QRect& area, QRect& needed) {
    const double ppu = label.Parent().PixelsPerUnit();
    const double left = label.Left() * ppu, top = label.Top() * ppu;
    corner = QPoint(FloorToInt(left), FloorToInt(top));
    MaskKey key;
    key.fractionX = left - corner.x();
    key.fractionY = top - corner.y();
    key.width = label.Width() * ppu;
    key.height = label.Height() * ppu;
    key.alignment = static_cast<int>(label.Alignment());
    // Only what the window can show: a caption of any length costs a mask
    // little wider than the window. Its height is the label's whole height,
    // so that moving up and down keeps it.
    area = LabelPaintArea(label);
    const QRect part(QPoint(std::max(area.left(), windowRect.left()), area.top()),
                     QPoint(std::min(area.right(), windowRect.right()), area.bottom()));
    needed = part.isValid() && part.width() <= kMaxSide && part.height() <= kMaxSide ? part.translated(-corner) : QRect();
    return key;
}

// Whether the label's mask is the one to draw it with now.
bool fits(const LabelMask* mask, const MaskKey& key, const QRect& needed) {
    return mask && mask->key == key && Holds(mask->part, needed);
}

}  // namespace

std::unique_ptr<XRenderLabels> XRenderLabels::Create(QWidget& window, std::function<void()> failed) {
    const char* choice = std::getenv("QUORVANE_RENDERER");
    if (choice && std::strcmp(choice, "qpainter") == 0) return nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    // Masks are drawn in device pixels; a window whose pixels Qt scales stays
    // with QPainter.
    if (window.devicePixelRatioF() != 1.0) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return nullptr;
    xcb_connection_t* qtConn = x11->connection();
    std::string why;
    Server* server = Server::Get(why);
    if (!server) {
        sayFallback(why);
        return nullptr;
    }
    if (server->failed) return nullptr;  // said when it failed
    server->qtConn = qtConn;

    // The window is made on Qt's connection. The round trip there has the
    // server make it, and do whatever else Qt asked of it so far, before the
    // renderer's own connection names it.
    const auto id = static_cast<xcb_window_t>(window.winId());
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(qtConn, xcb_get_window_attributes(qtConn, id), nullptr));
    const xcb_render_pictformat_t format = attributes ? server->formatOfVisual(attributes->visual) : 0;
    if (!format) {
        sayFallback("the X server has no picture format for the window's visual");
        return nullptr;
    }
    xcb_connection_t* conn = server->conn;
    const xcb_render_picture_t picture = xcb_generate_id(conn);
    if (ReplyPtr<xcb_generic_error_t> error{
            xcb_request_check(conn, xcb_render_create_picture_checked(conn, picture, id, format, 0, nullptr))}) {
        sayFallback("the X server refused a picture of the window (error " + std::to_string(error->error_code) + ")");
        return nullptr;
    }
    return std::unique_ptr<XRenderLabels>(
        new XRenderLabels(window, *server, id, picture, !server->hasAlpha(format), std::move(failed)));
}

XRenderLabels::XRenderLabels(QWidget& window, Server& server, std::uint32_t windowId, std::uint32_t picture,
                             bool opaque, std::function<void()> failed)
    : window_(window),
      server_(server),
      windowId_(windowId),
      picture_(picture),
      opaque_(opaque),
      failed_(std::move(failed)) {
    server_.renderers.push_back(this);
}

XRenderLabels::~XRenderLabels() {
    auto& all = server_.renderers;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    server_.noteFreedWindowPicture(xcb_render_free_picture(server_.conn, picture_));
    xcb_flush(server_.conn);
}

bool XRenderLabels::Draws(const Container& container) {
    for (const Label* label : ContainerPrivate::of(container).labels)
        if (label->Visible() && (label->BackStyle() != BackStyle::Transparent || label->BorderStyle() != LabelBorder::None))
            return false;
    return true;
}

// What one label of the container comes to in a paint.
struct XRenderLabels::Placed {
    const Label* label;
    LabelMask* mask;  // null until the label is first drawn
    QPoint corner;
    MaskKey key;
    QRect area;      // the pixels its painting may touch, in the window
    QRect needed;    // the part of it the window shows, relative to the corner
    QRect ink;       // where its pixels may be now, in the window
    QRect moved;     // for a line that moves up by whole pixels: its old and new place
    Long color = 0;  // its colour, read once a paint
    bool fits = false;     // its mask is the one to draw it with (as the paint starts)
    bool touched = false;  // meets the area that is filled
    bool drawn = false;
    bool unseen = false;  // shows no pixel in the window, before or now: nothing to draw
};

// Whether a label that is not drawn by a Composite of its own move is drawn
// again over `pixels` of it: an area of its own change, or one that is no
// label's, holds them (such areas are filled and drawn whatever the others do).
bool XRenderLabels::redrawnOver(const Placed& o, const QRect& pixels, const std::vector<ChangedArea>& area) {
    return std::any_of(area.begin(), area.end(),
                       [&](const ChangedArea& r) { return (r.by == o.label || !r.by) && r.rect.contains(pixels); });
}

void XRenderLabels::Paint(const Container& container, Long backColor, const std::vector<ChangedArea>& area) {
    xcb_connection_t* conn = server_.conn;
    const QRect windowRect = window_.rect();
    placed_.clear();
    for (const Label* label : ContainerPrivate::of(container).labels) {
        auto* mask = static_cast<LabelMask*>(NativeTextCacheOf(*label).get());
        if (!label->Visible() || label->Caption().empty()) {
            if (mask) mask->shown = false;
            continue;
        }
        Placed p{label, mask, {}, {}, {}, {}, {}, {}};
        p.key = keyOf(*label, windowRect, p.corner, p.area, p.needed);
        p.color = label->ForeColor();
        p.fits = fits(mask, p.key, p.needed);
        // Its pixels lie within its mask's ink once that is drawn; until
        // then anywhere in its paint area.
        p.ink = p.fits ? mask->ink.translated(p.corner) : p.area;
        p.ink = Common(p.ink, windowRect);
        placed_.push_back(p);
    }
    // A line that moved up by a few whole pixels (or came into the window
    // from wholly outside it), with the same mask, on a black background, is
    // drawn with one Composite SRC from the top of its text down through the
    // strip it left: the mask's transparent rows below the text clear that
    // strip, so nothing is filled. It may cover pixels
    // of a label drawn after it the same way (that one draws them again),
    // no other label's. Decided from the last label to the first.
    for (auto p = placed_.rbegin(); p != placed_.rend(); ++p) {
        const LabelMask* mask = p->mask;
        if (!opaque_ || backColor != 0 || !p->fits || !mask->shown || !mask->mask) continue;
        const int up = mask->shownCorner.y() - p->corner.y();
        const bool sameColumn = mask->shownCorner.x() == p->corner.x();
        if (up == 0 && sameColumn && mask->shownColor == p->color) continue;  // nothing changed
        // Not a pixel of its text in the window, before or now (a line
        // below the bottom edge, or one that has just wrapped there): its
        // change needs no drawing.
        const bool wasSeen = Meet(mask->ink.translated(mask->shownCorner), windowRect);
        if (p->ink.isEmpty() && !wasSeen) {
            p->unseen = true;
            continue;
        }
        // The strip it left is cleared with it; a line of which nothing was
        // in the window (one that wrapped from the top edge) leaves none.
        if (wasSeen && (!sameColumn || up < 0 || up > kTrailingRows)) continue;
        const int strip = wasSeen ? up : 0;
        const int top = p->corner.y() + mask->ink.top();
        const QRect part = mask->part.translated(p->corner);
        const QRect moved = Common(QRect(part.x(), top, part.width(), part.bottom() + strip + 1 - top), windowRect);
        if (moved.isEmpty()) continue;
        const auto self = p.base() - 1;
        bool alone = true;
        for (auto o = placed_.begin(); o != placed_.end() && alone; ++o) {
            if (o == self || !Meet(o->ink, moved)) continue;
            // A label drawn after it that is drawn again anyway: by the same
            // kind of Composite, or over a fill of an area of its own change
            // that holds what this one covers of it (the lines of a stack
            // above one that comes in at the bottom edge).
            alone = o > self && (!o->moved.isEmpty() || redrawnOver(*o, moved & o->ink, area));
        }
        if (alone) p->moved = moved;
    }
    // A line drawn so needs nothing more for its own change; the rest of the
    // area is filled and the labels that meet it are drawn over it.
    rects_.clear();
    for (const ChangedArea& r : area) {
        const QRect part = Common(r.rect, windowRect);
        if (part.isEmpty()) continue;
        if (r.by && std::any_of(placed_.begin(), placed_.end(), [&](const Placed& p) {
                return p.label == r.by && (!p.moved.isEmpty() || p.unseen);
            }))
            continue;
        rects_.push_back({static_cast<std::int16_t>(part.x()), static_cast<std::int16_t>(part.y()),
                          static_cast<std::uint16_t>(part.width()), static_cast<std::uint16_t>(part.height())});
    }
    bool any = false;
    for (Placed& p : placed_) {
        if (p.moved.isEmpty()) continue;
        if (clipped_) unclip();
        const QRect& m = p.moved;
        const QRect part = p.mask->part.translated(p.corner);
        server_.batch->Composite(XCB_RENDER_PICT_OP_SRC, server_.colorPicture(p.color, drawable()),
                                 p.mask->mask, picture_, 0, 0, static_cast<std::int16_t>(m.x() - part.x()),
                                 static_cast<std::int16_t>(m.y() - part.y()), static_cast<std::int16_t>(m.x()),
                                 static_cast<std::int16_t>(m.y()), static_cast<std::uint16_t>(m.width()),
                                 static_cast<std::uint16_t>(m.height()));
        p.drawn = any = true;
    }
    if (!rects_.empty()) {
        paintArea(backColor);
        any = true;
    }
    // What the window shows of each label now. (A mask made in this paint
    // was made by compose, which keeps it in p.mask and draws it: a label
    // that was not drawn has the mask it had as the paint started.)
    for (const Placed& p : placed_) {
        LabelMask* mask = p.mask;
        if (!mask) continue;
        if (p.drawn || p.unseen) {
            mask->shown = true;
            mask->shownCorner = p.corner;
            mask->shownColor = p.color;
        } else if (mask->shownCorner != p.corner || mask->shownColor != p.color || !p.fits) {
            mask->shown = false;
        }
    }
#ifdef QUORVANE_RENDER_FAULTS
    if (failNext) {
        failNext = false;
        server_.batch->Composite(XCB_RENDER_PICT_OP_OVER, XCB_NONE, XCB_NONE, picture_, 0, 0, 0, 0, 0, 0, 1, 1);
    }
#endif
    if (any) {
        server_.batch->Send();
        xcb_flush(conn);
    }
}

// Fills the rectangles in rects_ with the background colour and draws over
// them, in creation order, the labels that meet them.
void XRenderLabels::paintArea(Long backColor) {
    xcb_connection_t* conn = server_.conn;
    const auto count = static_cast<std::uint32_t>(rects_.size());
    auto meets = [&](const QRect& labelArea, bool whole) {
        return std::any_of(rects_.begin(), rects_.end(), [&](const xcb_rectangle_t& x) {
            const QRect r(x.x, x.y, x.width, x.height);
            return whole ? Holds(r, labelArea) : Meet(r, labelArea);
        });
    };
    // Whether each label that meets the area lies wholly inside one of its
    // rectangles (as a moving line lies inside the rectangle of its old and
    // new place).
    bool inside = true;
    for (Placed& p : placed_) {
        const QRect labelArea = Common(p.area, window_.rect());
        p.touched = meets(labelArea, false);
        if (!p.touched) continue;
        inside = inside && meets(labelArea, true);
    }
    // A label that only meets the area is drawn again there alone, over the
    // background: the picture is clipped to the area (the server makes one
    // region of overlapping rectangles). When every label lies inside, the
    // drawing stays inside by itself and the clip is not needed.
    if (!inside) {
        xcb_render_set_picture_clip_rectangles(conn, picture_, 0, 0, count, rects_.data());
        clipped_ = true;
    } else if (clipped_) {
        unclip();
    }
    xcb_render_fill_rectangles(conn, XCB_RENDER_PICT_OP_SRC, picture_, renderColor(backColor), count, rects_.data());
    for (Placed& p : placed_)
        if (p.touched && compose(p)) p.drawn = true;
}

void XRenderLabels::unclip() {
    const std::uint32_t none = XCB_NONE;
    xcb_render_change_picture(server_.conn, picture_, XCB_RENDER_CP_CLIP_MASK, &none);
    clipped_ = false;
}

xcb_drawable_t XRenderLabels::drawable() const { return windowId_; }

// Draws the label over what is there; false when nothing of it could be.
bool XRenderLabels::compose(Placed& p) {
    xcb_connection_t* conn = server_.conn;
    if (p.needed.isEmpty()) return false;
    auto& cache = NativeTextCacheOf(*p.label);
    if (!cache) {
        cache = std::make_unique<LabelMask>(conn);
        p.mask = static_cast<LabelMask*>(cache.get());
    }
    LabelMask& mask = *p.mask;
    if (!fits(&mask, p.key, p.needed)) drawMask(p);
    if (!mask.mask) return true;  // a text without a pixel is drawn as it is
    const QRect part = mask.part.translated(p.corner);
    server_.batch->Composite(XCB_RENDER_PICT_OP_OVER, server_.colorPicture(p.color, drawable()),
                             mask.mask, picture_, 0, 0, 0, 0, static_cast<std::int16_t>(part.x()),
                             static_cast<std::int16_t>(part.y()), static_cast<std::uint16_t>(part.width()),
                             static_cast<std::uint16_t>(part.height()));
    return true;
}

// The label's text in white on black, drawn by the QPainter path's own code
// into an image of the window's pixel format (its coverage is what that
// path blends a colour with), uploaded as the label's mask, with transparent
// rows below it for the moves of the roll.
void XRenderLabels::drawMask(Placed& p) {
    xcb_connection_t* conn = server_.conn;
    LabelMask& mask = *p.mask;
    mask.freeMask();
    mask.shown = false;
    mask.key = p.key;
    // What the window shows, and some more on either side of a line wider
    // than the window.
    const QRect area = p.area.translated(-p.corner);
    mask.part = p.needed.adjusted(-kSideSlack, 0, kSideSlack, 0) & area;
    if (mask.part.width() > kMaxSide) mask.part = p.needed;
    const QRect part = mask.part.translated(p.corner);
    QImage image(part.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.translate(-part.topLeft());
        PaintLabelText(painter, *p.label, Qt::white, part);
    }
    // Grey antialiasing gives one coverage for all three channels (an A8
    // mask); subpixel antialiasing one per channel (an ARGB mask whose
    // channels each weigh their own colour: component alpha).
    bool grey = true;
    int inkLeft = image.width(), inkRight = -1, inkTop = image.height(), inkBottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            if ((px & 0xFFFFFF) == 0) continue;
            inkLeft = std::min(inkLeft, x);
            inkRight = std::max(inkRight, x);
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y);
            if (qRed(px) != qGreen(px) || qGreen(px) != qBlue(px)) grey = false;
        }
    }
    if (inkRight < 0) return;  // blank
    mask.ink = QRect(QPoint(inkLeft, inkTop), QPoint(inkRight, inkBottom)).translated(mask.part.topLeft());
    p.ink = mask.ink.translated(p.corner) & window_.rect();
    const int depth = grey ? 8 : 32;
    const int w = image.width(), h = image.height();
    const int rows = std::min(h + kTrailingRows, kMaxSide);
    const int pad = grey ? server_.a8Pad : 32;
    const std::size_t stride = grey ? ((static_cast<std::size_t>(w) * 8 + pad - 1) / pad) * pad / 8 : w * 4u;
    std::vector<std::uint8_t> bits(stride * rows, 0);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* out = bits.data() + stride * y;
        for (int x = 0; x < w; ++x) {
            if (grey) {
                out[x] = static_cast<std::uint8_t>(qGreen(line[x]));
            } else {
                const std::uint32_t px = (line[x] & 0xFFFFFF) | (static_cast<std::uint32_t>(qGreen(line[x])) << 24);
                std::memcpy(out + 4 * x, &px, 4);
            }
        }
    }
    TraceMask(*p.label, mask.part, mask.ink, depth, bits.data(), stride);
    const xcb_pixmap_t pixmap = xcb_generate_id(conn);
    xcb_create_pixmap(conn, static_cast<std::uint8_t>(depth), pixmap, drawable(), static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(rows));
    const xcb_gcontext_t gc = server_.gcFor(depth, pixmap);
    // As many rows a request as the server takes.
    const std::size_t rowsPerRequest =
        std::max<std::size_t>(1, (server_.maxRequestBytes > 64 ? server_.maxRequestBytes - 64 : stride) / stride);
    for (int y = 0; y < rows; y += static_cast<int>(rowsPerRequest)) {
        const int n = std::min(rows - y, static_cast<int>(rowsPerRequest));
        xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(n), 0, static_cast<std::int16_t>(y), 0, static_cast<std::uint8_t>(depth),
                      static_cast<std::uint32_t>(stride * n), bits.data() + stride * y);
    }
    mask.mask = xcb_generate_id(conn);
    const std::uint32_t componentAlpha = grey ? 0 : 1;
    xcb_render_create_picture(conn, mask.mask, pixmap, grey ? server_.a8 : server_.argb32,
                              XCB_RENDER_CP_COMPONENT_ALPHA, &componentAlpha);
    xcb_free_pixmap(conn, pixmap);  // the picture keeps it
}

}  // namespace platform::detail
