#include "platform/qt/XRenderLabels.h"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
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
#include "platform/qt/NativeQt.h"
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

// What the renderer needs of the X server once per process: the extension,
// the picture formats, a GC per pixmap depth, and a watch on errors.
struct XRenderLabels::Server : QAbstractNativeEventFilter {
    xcb_connection_t* conn = nullptr;
    std::uint8_t renderMajor = 0;
    xcb_render_pictformat_t a8 = 0, argb32 = 0;
    ReplyPtr<xcb_render_query_pict_formats_reply_t> formats;
    xcb_gcontext_t gc8 = 0, gc32 = 0;
    int a8Pad = 32;  // scanline pad of depth-8 images, in bits
    std::size_t maxRequestBytes = 0;
    bool failed = false;
    std::vector<XRenderLabels*> renderers;
    // The latest core requests the renderer made (pixmaps, images, GCs):
    // an error for one of them is the renderer's.
    std::array<unsigned, 64> recent{};
    std::size_t nextRecent = 0;

    static Server* Get(xcb_connection_t* conn, std::string& why);

    void note(xcb_void_cookie_t cookie) { recent[nextRecent++ % recent.size()] = cookie.sequence; }

    xcb_render_pictformat_t formatOfVisual(xcb_visualid_t visual) const {
        for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem; xcb_render_pictscreen_next(&s))
            for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                    if (v.data->visual == visual) return v.data->format;
        return 0;
    }

    xcb_gcontext_t gcFor(int depth, xcb_drawable_t drawable) {
        xcb_gcontext_t& gc = depth == 8 ? gc8 : gc32;
        if (!gc) {
            gc = xcb_generate_id(conn);
            note(xcb_create_gc(conn, gc, drawable, 0, nullptr));
        }
        return gc;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (event->response_type != 0) return false;
        const auto* error = static_cast<const xcb_generic_error_t*>(message);
        const bool ours = error->major_code == renderMajor ||
                          std::find(recent.begin(), recent.end(), error->full_sequence) != recent.end();
        if (!ours) return false;
        if (!failed) {
            failed = true;
            sayFallback("an X request of the label renderer failed (error " + std::to_string(error->error_code) +
                        ", request " + std::to_string(error->major_code) + "." + std::to_string(error->minor_code) +
                        ")");
            for (XRenderLabels* renderer : renderers)
                QMetaObject::invokeMethod(&renderer->window_, renderer->failed_, Qt::QueuedConnection);
        }
        return true;
    }
};

XRenderLabels::Server* XRenderLabels::Server::Get(xcb_connection_t* conn, std::string& why) {
    static Server* server = nullptr;
    static std::string refused;
    if (server || !refused.empty()) {
        why = refused;
        return server;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn, &xcb_render_id);
    if (!extension || !extension->present) {
        why = refused = "the X server has no RENDER extension";
        return nullptr;
    }
    ReplyPtr<xcb_render_query_version_reply_t> version(
        xcb_render_query_version_reply(conn, xcb_render_query_version(conn, 0, 11), nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 1)) {
        why = refused = "the X server's RENDER extension is too old";
        return nullptr;
    }
    auto s = std::make_unique<Server>();
    s->conn = conn;
    s->renderMajor = extension->major_opcode;
    s->formats.reset(xcb_render_query_pict_formats_reply(conn, xcb_render_query_pict_formats(conn), nullptr));
    if (s->formats)
        for (auto f = xcb_render_query_pict_formats_formats_iterator(s->formats.get()); f.rem;
             xcb_render_pictforminfo_next(&f)) {
            if (isFormat(*f.data, 8, 0, 0)) s->a8 = f.data->id;
            if (isFormat(*f.data, 32, 24, 0xFF)) s->argb32 = f.data->id;
        }
    if (!s->a8 || !s->argb32) {
        why = refused = "the X server offers no A8 or ARGB32 picture format";
        return nullptr;
    }
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(conn)); f.rem; xcb_format_next(&f))
        if (f.data->depth == 8) s->a8Pad = f.data->scanline_pad;
    s->maxRequestBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(conn)) * 4;
    server = s.release();  // lives as long as the connection, to the end of the program
    QCoreApplication::instance()->installNativeEventFilter(server);
    return server;
}

namespace {

// Where a label's mask sits relative to the label, and what it was drawn
// from besides the caption and font: when any of it changes, the mask is
// drawn again. Whole-pixel moves keep the mask (the roll moves its lines by
// whole pixels); the fraction of a pixel does not.
struct MaskKey {
    double fractionX = 0, fractionY = 0;
    double width = 0, height = 0;
    int alignment = 0;
    QRect part;  // the mask's pixels, relative to the label's whole-pixel corner
    bool operator==(const MaskKey&) const = default;
};

// One label's text on the server: the mask and a 1 × 1 picture of its colour.
struct LabelMask : NativeTextCache {
    xcb_connection_t* conn;
    MaskKey key;
    xcb_render_picture_t mask = 0;  // 0 when the text leaves no pixel
    xcb_render_picture_t color = 0;
    Long colorValue = -1;

    explicit LabelMask(xcb_connection_t* c) : conn(c) {}
    ~LabelMask() override {
        freeMask();
        if (color) xcb_render_free_picture(conn, color);
    }
    void freeMask() {
        if (mask) xcb_render_free_picture(conn, mask);
        mask = 0;
    }
};

// The label's geometry in window pixels, as the QPainter path places it.
MaskKey keyOf(const Label& label, const QRect& windowRect, QPoint& corner) {
    const double ppu = label.Parent().PixelsPerUnit();
    const double left = label.Left() * ppu, top = label.Top() * ppu;
    corner = QPoint(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)));
    MaskKey key;
    key.fractionX = left - corner.x();
    key.fractionY = top - corner.y();
    key.width = label.Width() * ppu;
    key.height = label.Height() * ppu;
    key.alignment = static_cast<int>(label.Alignment());
    // Only what the window can show: a caption of any length costs a mask
    // no wider than the window. Its height is the label's whole height, so
    // that moving up and down keeps it.
    const QRect area = LabelPaintArea(label);
    QRect part(QPoint(std::max(area.left(), windowRect.left()), area.top()),
               QPoint(std::min(area.right(), windowRect.right()), area.bottom()));
    if (part.width() > kMaxSide) part.setWidth(kMaxSide);
    if (part.height() > kMaxSide) part.setHeight(kMaxSide);
    key.part = part.isValid() ? part.translated(-corner) : QRect();
    return key;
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
    xcb_connection_t* conn = x11->connection();
    std::string why;
    Server* server = Server::Get(conn, why);
    if (!server) {
        sayFallback(why);
        return nullptr;
    }
    if (server->failed) return nullptr;  // said when it failed

    const auto id = static_cast<xcb_window_t>(window.winId());
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, id), nullptr));
    const xcb_render_pictformat_t format = attributes ? server->formatOfVisual(attributes->visual) : 0;
    if (!format) {
        sayFallback("the X server has no picture format for the window's visual");
        return nullptr;
    }
    const xcb_render_picture_t picture = xcb_generate_id(conn);
    if (ReplyPtr<xcb_generic_error_t> error{
            xcb_request_check(conn, xcb_render_create_picture_checked(conn, picture, id, format, 0, nullptr))}) {
        sayFallback("the X server refused a picture of the window (error " + std::to_string(error->error_code) + ")");
        return nullptr;
    }
    return std::unique_ptr<XRenderLabels>(new XRenderLabels(window, *server, picture, std::move(failed)));
}

XRenderLabels::XRenderLabels(QWidget& window, Server& server, std::uint32_t picture, std::function<void()> failed)
    : window_(window), server_(server), picture_(picture), failed_(std::move(failed)) {
    server_.renderers.push_back(this);
}

XRenderLabels::~XRenderLabels() {
    auto& all = server_.renderers;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    xcb_render_free_picture(server_.conn, picture_);
    xcb_flush(server_.conn);
}

bool XRenderLabels::Draws(const Container& container) {
    for (const Label* label : ContainerPrivate::of(container).labels)
        if (label->Visible() && (label->BackStyle() != BackStyle::Transparent || label->BorderStyle() != LabelBorder::None))
            return false;
    return true;
}

void XRenderLabels::Paint(const Container& container, Long backColor, const std::vector<QRect>& area) {
    xcb_connection_t* conn = server_.conn;
    const QRect windowRect = window_.rect();
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : area) {
        const QRect part = r & windowRect;
        if (part.isEmpty()) continue;
        rects.push_back({static_cast<std::int16_t>(part.x()), static_cast<std::int16_t>(part.y()),
                         static_cast<std::uint16_t>(part.width()), static_cast<std::uint16_t>(part.height())});
    }
    if (rects.empty()) return;
    const auto count = static_cast<std::uint32_t>(rects.size());
    // The labels that meet the area, and whether each lies wholly inside one
    // of its rectangles (as a moving line lies inside the rectangle of its
    // old and new place).
    std::vector<const Label*> touched;
    bool inside = true;
    for (const Label* label : ContainerPrivate::of(container).labels) {
        if (!label->Visible() || label->Caption().empty()) continue;
        const QRect labelArea = LabelPaintArea(*label) & windowRect;
        if (std::none_of(area.begin(), area.end(), [&](const QRect& r) { return r.intersects(labelArea); })) continue;
        touched.push_back(label);
        inside = inside && std::any_of(area.begin(), area.end(), [&](const QRect& r) { return r.contains(labelArea); });
    }
    // A label that only meets the area is drawn again there alone, over the
    // background: the picture is clipped to the area (the server makes one
    // region of overlapping rectangles). When every label lies inside, the
    // drawing stays inside by itself and the clip is not needed.
    if (!inside) {
        xcb_render_set_picture_clip_rectangles(conn, picture_, 0, 0, count, rects.data());
        clipped_ = true;
    } else if (clipped_) {
        const std::uint32_t none = XCB_NONE;
        xcb_render_change_picture(conn, picture_, XCB_RENDER_CP_CLIP_MASK, &none);
        clipped_ = false;
    }
    xcb_render_fill_rectangles(conn, XCB_RENDER_PICT_OP_SRC, picture_, renderColor(backColor), count, rects.data());
    for (const Label* label : touched) compose(*label, windowRect);
#ifdef QUORVANE_RENDER_FAULTS
    if (failNext) {
        failNext = false;
        xcb_render_composite(conn, XCB_RENDER_PICT_OP_OVER, XCB_NONE, XCB_NONE, picture_, 0, 0, 0, 0, 0, 0, 1, 1);
    }
#endif
    xcb_flush(conn);
}

void XRenderLabels::compose(const Label& label, const QRect& windowRect) {
    xcb_connection_t* conn = server_.conn;
    QPoint corner;
    const MaskKey key = keyOf(label, windowRect, corner);
    if (key.part.isEmpty()) return;
    auto& cache = NativeTextCacheOf(label);
    auto* mask = static_cast<LabelMask*>(cache.get());
    if (!mask) {
        cache = std::make_unique<LabelMask>(conn);
        mask = static_cast<LabelMask*>(cache.get());
    }
    const QRect part = key.part.translated(corner);
    if (!(mask->key == key)) {
        mask->freeMask();
        mask->key = key;
        // The text in white on black, drawn by the QPainter path's own code
        // into an image of the window's pixel format: its coverage is what
        // that path blends a colour with.
        QImage image(part.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            painter.translate(-part.topLeft());
            PaintLabelText(painter, label, Qt::white);
        }
        // Grey antialiasing gives one coverage for all three channels (an A8
        // mask); subpixel antialiasing one per channel (an ARGB mask whose
        // channels each weigh their own colour: component alpha).
        bool grey = true, blank = true;
        for (int y = 0; y < image.height() && grey; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                blank = blank && (p & 0xFFFFFF) == 0;
                if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) {
                    grey = false;
                    break;
                }
            }
        }
        if (blank && grey) return;
        const int depth = grey ? 8 : 32;
        const int w = image.width(), h = image.height();
        const int pad = grey ? server_.a8Pad : 32;
        const std::size_t stride = grey ? ((static_cast<std::size_t>(w) * 8 + pad - 1) / pad) * pad / 8 : w * 4u;
        std::vector<std::uint8_t> bits(stride * h, 0);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            std::uint8_t* out = bits.data() + stride * y;
            for (int x = 0; x < w; ++x) {
                if (grey) {
                    out[x] = static_cast<std::uint8_t>(qGreen(line[x]));
                } else {
                    const std::uint32_t p = (line[x] & 0xFFFFFF) | (static_cast<std::uint32_t>(qGreen(line[x])) << 24);
                    std::memcpy(out + 4 * x, &p, 4);
                }
            }
        }
        const xcb_pixmap_t pixmap = xcb_generate_id(conn);
        const auto window = static_cast<xcb_drawable_t>(window_.winId());
        server_.note(xcb_create_pixmap(conn, static_cast<std::uint8_t>(depth), pixmap, window,
                                       static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)));
        const xcb_gcontext_t gc = server_.gcFor(depth, pixmap);
        // As many rows a request as the server takes.
        const std::size_t rowsPerRequest =
            std::max<std::size_t>(1, (server_.maxRequestBytes > 64 ? server_.maxRequestBytes - 64 : stride) / stride);
        for (int y = 0; y < h; y += static_cast<int>(rowsPerRequest)) {
            const int rows = std::min(h - y, static_cast<int>(rowsPerRequest));
            server_.note(xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(w),
                                       static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0,
                                       static_cast<std::uint8_t>(depth), static_cast<std::uint32_t>(stride * rows),
                                       bits.data() + stride * y));
        }
        mask->mask = xcb_generate_id(conn);
        const std::uint32_t componentAlpha = grey ? 0 : 1;
        xcb_render_create_picture(conn, mask->mask, pixmap, grey ? server_.a8 : server_.argb32,
                                  XCB_RENDER_CP_COMPONENT_ALPHA, &componentAlpha);
        server_.note(xcb_free_pixmap(conn, pixmap));  // the picture keeps it
    }
    if (!mask->mask) return;
    if (!mask->color) {
        const xcb_pixmap_t pixmap = xcb_generate_id(conn);
        server_.note(xcb_create_pixmap(conn, 32, pixmap, static_cast<xcb_drawable_t>(window_.winId()), 1, 1));
        mask->color = xcb_generate_id(conn);
        const std::uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
        xcb_render_create_picture(conn, mask->color, pixmap, server_.argb32, XCB_RENDER_CP_REPEAT, &repeat);
        server_.note(xcb_free_pixmap(conn, pixmap));
        mask->colorValue = -1;
    }
    if (mask->colorValue != label.ForeColor()) {
        mask->colorValue = label.ForeColor();
        const xcb_rectangle_t one{0, 0, 1, 1};
        xcb_render_fill_rectangles(conn, XCB_RENDER_PICT_OP_SRC, mask->color, renderColor(mask->colorValue), 1, &one);
    }
    xcb_render_composite(conn, XCB_RENDER_PICT_OP_OVER, mask->color, mask->mask, picture_, 0, 0, 0, 0,
                         static_cast<std::int16_t>(part.x()), static_cast<std::int16_t>(part.y()),
                         static_cast<std::uint16_t>(part.width()), static_cast<std::uint16_t>(part.height()));
}

}  // namespace platform::detail
