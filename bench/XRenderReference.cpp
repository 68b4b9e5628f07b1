// The floor the saver's frame is measured against: a bare xcb + XRender
// client (no toolkit) that draws the saver's scene. Seven lines of the
// default credit set in DejaVu Sans Bold 12 pt, white text masks made once
// with FreeType, climb 3 pixels a tick, 64 ticks a second, through an
// 800 × 600 black window (or one of the size given) and fade as the saver's
// lines do.
//
// The scene is chosen by the first argument:
//   program   the program's own frame (bench/ProgramScene.h): the coverage,
//             places and requests of the program's label renderer, read from
//             its QUORVANE_TRACE_MASKS trace; the arguments after the step and
//             the size are masks=<trace> and colours=R,G,B (the maxima of the
//             fade), and frames=<from>-<to>:<folder> has it draw the ticks up
//             to <to> as fast as it can, write the window's pixels after each
//             tick from <from> on (the program's count of ticks) as
//             <folder>/<tick>.rgb (8-bit RGB), and end: the check that it
//             draws the program's pixels.
// The others draw the saver's scene with FreeType's own glyphs, each line's
// mask from the top of the font's ascent, and are kept to measure against:
//   cheapest  per line one Composite SRC of its colour through a mask that
//             is `step` rows taller than the text: its transparent bottom
//             rows clear the strip the line has just left, so nothing is
//             filled. Each colour is a 1 × 1 repeating picture made the
//             first time the colour is needed and kept (a line's colour is
//             a function of its place, so after the first cycle no colour
//             is new): one request per line a tick. The default.
//   src-fill  the same with one 1 × 1 picture per line, filled with the
//             line's colour every tick: two requests per line.
//   over-fill one background fill under every line's old and new place,
//             then per line a 1 × 1 fill of its colour and a Composite
//             OVER through a mask as tall as the text.
// The second argument is the step in pixels (default 3), the third the
// window's size as WxH (default 800x600: the saver's window). A line whose
// drawing would fall wholly outside the window is not drawn. A fourth,
// `batched`, has a tick's Composites written to the socket in one go, as the
// run time's renderer writes them (platform/qt/XRequestBatch), instead of
// one xcb call each.
//
// It writes the same traces as the run time (QUORVANE_TRACE_FIRST_PAINT,
// QUORVANE_TRACE_TICKS), so that the figures script measures it alike. It
// runs until it is killed.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <xcb/render.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/ProgramScene.h"
#include "platform/qt/XRequestBatch.h"

namespace {

constexpr int kRate = 64;
// The window's size: 800 × 600 unless the command line gives one.
int windowWidth = 800, windowHeight = 600;
constexpr int kMaxRed = 255, kMaxGreen = 125, kMaxBlue = 80;

enum class Scene { Cheapest, SrcFill, OverFill, Program };
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kTexts[] = {"Odrel",
                              "Quorvane",
                              "Screen Saver",
                              "For a free game to play, visit",
                              "www.odrel-games.example",
                              "For Motocross visit",
                              "www.motocross-track.example"};

long long microseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::FILE* openTrace(const char* variable) {
    const char* path = std::getenv(variable);
    return path && *path ? std::fopen(path, "a") : nullptr;
}

struct Mask {
    int width = 0, height = 0;  // the text's
    int rows = 0;               // the mask's: the text's and the transparent ones below
    std::vector<std::uint8_t> bits;  // rows padded to 4 bytes
    int stride() const { return (width + 3) & ~3; }
};

// The text in white coverage, unhinted, as one line of the font, with
// `trailing` transparent rows below it.
Mask renderText(FT_Face face, const char* text, int trailing) {
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    Mask mask;
    mask.height = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    mask.rows = mask.height + trailing;
    long pen = 0;  // 26.6
    for (const char* c = text; *c; ++c) {
        FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_NO_HINTING);
        pen += face->glyph->advance.x;
    }
    mask.width = static_cast<int>((pen + 63) >> 6) + 2;
    mask.bits.assign(static_cast<std::size_t>(mask.stride()) * mask.rows, 0);
    pen = 0;
    for (const char* c = text; *c; ++c) {
        FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
        const FT_GlyphSlot g = face->glyph;
        const int x0 = static_cast<int>(pen >> 6) + g->bitmap_left, y0 = ascent - g->bitmap_top;
        for (unsigned y = 0; y < g->bitmap.rows; ++y)
            for (unsigned x = 0; x < g->bitmap.width; ++x) {
                const int px = x0 + static_cast<int>(x), py = y0 + static_cast<int>(y);
                if (px < 0 || py < 0 || px >= mask.width || py >= mask.height) continue;
                std::uint8_t& out = mask.bits[static_cast<std::size_t>(py) * mask.stride() + px];
                out = std::max(out, g->bitmap.buffer[y * g->bitmap.pitch + x]);
            }
        pen += g->advance.x;
    }
    return mask;
}

xcb_render_pictformat_t findFormat(xcb_render_query_pict_formats_reply_t* formats, int depth, int alphaShift,
                                   int colourMask) {
    for (auto f = xcb_render_query_pict_formats_formats_iterator(formats); f.rem; xcb_render_pictforminfo_next(&f)) {
        const auto& d = f.data->direct;
        if (f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->depth == depth && d.alpha_mask == 0xFF &&
            d.alpha_shift == alphaShift && d.red_mask == colourMask)
            return f.data->id;
    }
    return 0;
}

xcb_render_pictformat_t visualFormat(xcb_render_query_pict_formats_reply_t* formats, xcb_visualid_t visual) {
    for (auto s = xcb_render_query_pict_formats_screens_iterator(formats); s.rem; xcb_render_pictscreen_next(&s))
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
            for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                if (v.data->visual == visual) return v.data->format;
    return 0;
}

struct Line {
    Mask mask;
    xcb_render_picture_t maskPicture = 0, colourPicture = 0;
    int left = 0, top = 0;
};

// The saver's fade: black at the bottom edge, full colour at mid-height,
// black at the top edge; halves rounded to even.
std::uint32_t fade(double top, std::uint32_t previous) {
    const double half = windowHeight / 2.0;
    double q = -1;
    if (top >= half && top <= windowHeight) q = (windowHeight - top) / half;
    if (top >= 0 && top <= half) q = top / half;
    if (q < 0) return previous;
    auto c = [&](int max) { return static_cast<std::uint32_t>(std::nearbyint(q * max)); };
    return c(kMaxRed) | c(kMaxGreen) << 8 | c(kMaxBlue) << 16;
}

xcb_render_color_t renderColour(std::uint32_t c) {
    return {static_cast<std::uint16_t>((c & 0xFF) * 257), static_cast<std::uint16_t>(((c >> 8) & 0xFF) * 257),
            static_cast<std::uint16_t>(((c >> 16) & 0xFF) * 257), 0xFFFF};
}

// A 1 × 1 repeating ARGB32 picture (its colour is filled in by the caller).
xcb_render_picture_t onePixelPicture(xcb_connection_t* conn, xcb_drawable_t window, xcb_render_pictformat_t argb32) {
    const xcb_pixmap_t one = xcb_generate_id(conn);
    xcb_create_pixmap(conn, 32, one, window, 1, 1);
    const xcb_render_picture_t picture = xcb_generate_id(conn);
    const std::uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
    xcb_render_create_picture(conn, picture, one, argb32, XCB_RENDER_CP_REPEAT, &repeat);
    xcb_free_pixmap(conn, one);
    return picture;
}

void fillOne(xcb_connection_t* conn, xcb_render_picture_t picture, std::uint32_t colour) {
    const xcb_rectangle_t one{0, 0, 1, 1};
    xcb_render_fill_rectangles(conn, XCB_RENDER_PICT_OP_SRC, picture, renderColour(colour), 1, &one);
}

// The program scene's requests on the connection: a tick's Composites go out
// in one write, as the program's renderer sends them.
class XRequests : public bench::Requests {
public:
    XRequests(xcb_connection_t* conn, xcb_window_t window, xcb_render_picture_t windowPicture,
              xcb_render_pictformat_t a8, xcb_render_pictformat_t argb32, const std::vector<bench::TracedLine>& lines)
        : conn_(conn), window_(window), picture_(windowPicture), argb32_(argb32),
          batch_(conn, xcb_get_extension_data(conn, &xcb_render_id)->major_opcode) {
        xcb_gcontext_t gc = 0;
        for (const bench::TracedLine& line : lines) {
            // The coverage and 4 transparent rows below it, rows padded to 4 bytes.
            const int w = line.part.w, rows = line.part.h + 4, stride = (w + 3) & ~3;
            std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * rows, 0);
            for (int y = 0; y < line.part.h; ++y)
                std::copy_n(line.coverage.data() + static_cast<std::size_t>(y) * w, w,
                            bits.data() + static_cast<std::size_t>(y) * stride);
            const xcb_pixmap_t pixmap = xcb_generate_id(conn);
            xcb_create_pixmap(conn, 8, pixmap, window, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(rows));
            if (!gc) {
                gc = xcb_generate_id(conn);
                xcb_create_gc(conn, gc, pixmap, 0, nullptr);
            }
            // Row by row: a long line's mask may pass the largest request.
            for (int y = 0; y < rows; ++y)
                xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(w), 1, 0,
                              static_cast<std::int16_t>(y), 0, 8, static_cast<std::uint32_t>(stride),
                              bits.data() + static_cast<std::size_t>(y) * stride);
            const xcb_render_picture_t mask = xcb_generate_id(conn);
            xcb_render_create_picture(conn, mask, pixmap, a8, 0, nullptr);
            xcb_free_pixmap(conn, pixmap);
            masks_.push_back(mask);
        }
    }
    void Composite(bool over, std::uint32_t colour, std::size_t line, int maskX, int maskY,
                   const bench::Box& to) override {
        batch_.Composite(over ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, pictureOf(colour), masks_[line],
                         picture_, 0, 0, static_cast<std::int16_t>(maskX), static_cast<std::int16_t>(maskY),
                         static_cast<std::int16_t>(to.x), static_cast<std::int16_t>(to.y),
                         static_cast<std::uint16_t>(to.w), static_cast<std::uint16_t>(to.h));
    }
    void Fill(const std::vector<bench::Box>& boxes) override {
        rectangles(boxes);
        xcb_render_fill_rectangles(conn_, XCB_RENDER_PICT_OP_SRC, picture_, renderColour(0),
                                   static_cast<std::uint32_t>(rects_.size()), rects_.data());
    }
    void Clip(const std::vector<bench::Box>& boxes) override {
        if (boxes.empty()) {
            const std::uint32_t none = XCB_NONE;
            xcb_render_change_picture(conn_, picture_, XCB_RENDER_CP_CLIP_MASK, &none);
            return;
        }
        rectangles(boxes);
        xcb_render_set_picture_clip_rectangles(conn_, picture_, 0, 0, static_cast<std::uint32_t>(rects_.size()),
                                               rects_.data());
    }
    void Send() {
        batch_.Send();
        xcb_flush(conn_);
    }

private:
    xcb_render_picture_t pictureOf(std::uint32_t colour) {
        auto [at, made] = colours_.try_emplace(colour, 0);
        if (made) {
            at->second = onePixelPicture(conn_, window_, argb32_);
            fillOne(conn_, at->second, colour);
        }
        return at->second;
    }
    void rectangles(const std::vector<bench::Box>& boxes) {
        rects_.clear();
        for (const bench::Box& b : boxes)
            rects_.push_back({static_cast<std::int16_t>(b.x), static_cast<std::int16_t>(b.y),
                              static_cast<std::uint16_t>(b.w), static_cast<std::uint16_t>(b.h)});
    }

    xcb_connection_t* conn_;
    xcb_window_t window_;
    xcb_render_picture_t picture_;
    xcb_render_pictformat_t argb32_;
    platform::detail::XRequestBatch batch_;
    std::vector<xcb_render_picture_t> masks_;
    std::map<std::uint32_t, xcb_render_picture_t> colours_;
    std::vector<xcb_rectangle_t> rects_;
};

// The window's pixels as 8-bit RGB, to `path`.
bool writePixels(xcb_connection_t* conn, xcb_window_t window, const std::string& path) {
    auto* image = xcb_get_image_reply(
        conn,
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(windowWidth),
                      static_cast<std::uint16_t>(windowHeight), ~0u),
        nullptr);
    if (!image) return false;
    const std::uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(windowWidth) * windowHeight * 3);
    for (int i = 0; i + 3 < length; i += 4) rgb.insert(rgb.end(), {data[i + 2], data[i + 1], data[i]});
    std::free(image);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sceneName = argc > 1 ? argv[1] : "cheapest";
    Scene scene = Scene::Cheapest;
    if (sceneName == "src-fill") scene = Scene::SrcFill;
    else if (sceneName == "over-fill") scene = Scene::OverFill;
    else if (sceneName == "program") scene = Scene::Program;
    else if (sceneName != "cheapest") {
        std::fprintf(stderr, "usage: %s [cheapest|src-fill|over-fill] [step] [WxH] [batched]\n"
                     "       %s program step WxH masks=<trace> colours=R,G,B [frames=<from>-<to>:<folder>]\n", argv[0], argv[0]);
        return 2;
    }
    const bool batched = argc > 4 && std::string(argv[4]) == "batched";
    // The program scene's options.
    std::string masksPath, framesFolder;
    std::uint32_t maxColour = kMaxRed | kMaxGreen << 8 | kMaxBlue << 16;
    long long framesFrom = 0, framesTo = -1;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        unsigned r = 0, g = 0, b = 0;
        if (option.rfind("masks=", 0) == 0) masksPath = option.substr(6);
        else if (std::sscanf(argv[i], "colours=%u,%u,%u", &r, &g, &b) == 3)
            maxColour = std::min(r, 255u) | std::min(g, 255u) << 8 | std::min(b, 255u) << 16;
        else if (option.rfind("frames=", 0) == 0) {
            char folder[4096] = {};
            if (std::sscanf(argv[i], "frames=%lld-%lld:%4095s", &framesFrom, &framesTo, folder) != 3) {
                std::fprintf(stderr, "%s: frames=<from>-<to>:<folder>\n", argv[0]);
                return 2;
            }
            framesFolder = folder;
        }
    }
    if (scene == Scene::Program && masksPath.empty()) {
        std::fprintf(stderr, "%s: the program scene needs masks=<trace>\n", argv[0]);
        return 2;
    }
    const int step = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (argc > 3) {
        int w = 0, h = 0;
        if (std::sscanf(argv[3], "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 32767 || h > 32767) {
            std::fprintf(stderr, "%s: the size is WxH, for example 1024x768\n", argv[0]);
            return 2;
        }
        windowWidth = w;
        windowHeight = h;
    }
    // The masks of the SRC scenes clear the strip a line leaves behind.
    const int trailing = scene == Scene::OverFill ? 0 : step;

    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    auto* formats = xcb_render_query_pict_formats_reply(conn, xcb_render_query_pict_formats(conn), nullptr);
    const xcb_render_pictformat_t a8 = findFormat(formats, 8, 0, 0), argb32 = findFormat(formats, 32, 24, 0xFF);
    const xcb_render_pictformat_t windowFormat = visualFormat(formats, screen->root_visual);
    if (!a8 || !argb32 || !windowFormat) {
        std::fprintf(stderr, "the X server lacks the picture formats this needs\n");
        return 1;
    }

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, kFont, 0, &face)) {
        std::fprintf(stderr, "cannot load %s\n", kFont);
        return 1;
    }
    FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);

    const xcb_window_t window = xcb_generate_id(conn);
    const std::uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, windowWidth, windowHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const xcb_render_picture_t windowPicture = xcb_generate_id(conn);
    xcb_render_create_picture(conn, windowPicture, window, windowFormat, 0, nullptr);

    if (scene == Scene::Program) {
        std::string why;
        std::vector<bench::TracedLine> traced = bench::ReadMaskTrace(masksPath, why);
        if (traced.empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[0], why.c_str());
            return 1;
        }
        XRequests requests(conn, window, windowPicture, a8, argb32, traced);
        bench::ProgramScene program(std::move(traced), windowWidth, windowHeight, static_cast<float>(step), maxColour);
        xcb_map_window(conn, window);
        xcb_flush(conn);
        if (!framesFolder.empty()) {
            // The check: every tick at once, the window's pixels after those asked for.
            while (xcb_generic_event_t* event = xcb_wait_for_event(conn)) {
                const bool expose = (event->response_type & 0x7F) == XCB_EXPOSE;
                std::free(event);
                if (expose) break;
            }
            program.Expose(requests);
            for (long long tick = program.FirstTick() + 1; tick <= framesTo; ++tick) {
                program.Tick(requests);
                requests.Send();
                if (tick >= framesFrom &&
                    !writePixels(conn, window, framesFolder + "/" + std::to_string(tick) + ".rgb")) {
                    std::fprintf(stderr, "%s: cannot write the pixels of tick %lld\n", argv[0], tick);
                    return 1;
                }
            }
            return 0;
        }
        std::FILE* firstPaint = openTrace("QUORVANE_TRACE_FIRST_PAINT");
        std::FILE* ticks = openTrace("QUORVANE_TRACE_TICKS");
        long long lastTraceFlush = 0;
        const long long period = 1000000000LL / kRate;
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        bool exposed = false;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
                if ((event->response_type & 0x7F) == XCB_EXPOSE) {
                    exposed = true;
                    program.Expose(requests);
                }
                std::free(event);
            }
            if (xcb_connection_has_error(conn)) return 0;
            if (exposed) {
                if (ticks) {
                    const long long now = microseconds(CLOCK_MONOTONIC);
                    char traceLine[24];
                    char* end = std::to_chars(traceLine, traceLine + sizeof traceLine - 1, now).ptr;
                    *end++ = '\n';
                    std::fwrite(traceLine, 1, static_cast<std::size_t>(end - traceLine), ticks);
                    if (now - lastTraceFlush >= 1000000) {
                        std::fflush(ticks);
                        lastTraceFlush = now;
                    }
                }
                program.Tick(requests);
                requests.Send();
                if (firstPaint) {
                    std::fprintf(firstPaint, "%lld\n", microseconds(CLOCK_REALTIME));
                    std::fclose(firstPaint);
                    firstPaint = nullptr;
                }
            }
            next.tv_nsec += period;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

    std::vector<Line> lines;
    xcb_gcontext_t gc = 0;
    int top = windowHeight;
    for (const char* text : kTexts) {
        Line line;
        line.mask = renderText(face, text, trailing);
        line.left = (windowWidth - line.mask.width) / 2;
        line.top = top;
        top += line.mask.height;
        const xcb_pixmap_t pixmap = xcb_generate_id(conn);
        xcb_create_pixmap(conn, 8, pixmap, window, static_cast<std::uint16_t>(line.mask.width),
                          static_cast<std::uint16_t>(line.mask.rows));
        if (!gc) {
            gc = xcb_generate_id(conn);
            xcb_create_gc(conn, gc, pixmap, 0, nullptr);
        }
        xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(line.mask.width),
                      static_cast<std::uint16_t>(line.mask.rows), 0, 0, 0, 8,
                      static_cast<std::uint32_t>(line.mask.bits.size()), line.mask.bits.data());
        line.maskPicture = xcb_generate_id(conn);
        xcb_render_create_picture(conn, line.maskPicture, pixmap, a8, 0, nullptr);
        xcb_free_pixmap(conn, pixmap);
        if (scene != Scene::Cheapest) line.colourPicture = onePixelPicture(conn, window, argb32);
        lines.push_back(std::move(line));
    }
    // The cheapest scene's colour pictures, one a colour, kept for the run.
    std::map<std::uint32_t, xcb_render_picture_t> colourPictures;
    auto pictureOf = [&](std::uint32_t colour) {
        auto [at, made] = colourPictures.try_emplace(colour, 0);
        if (made) {
            at->second = onePixelPicture(conn, window, argb32);
            fillOne(conn, at->second, colour);
        }
        return at->second;
    };
    std::vector<std::uint32_t> colours(lines.size(), 0xFFFFFF);
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(conn, &xcb_render_id);
    platform::detail::XRequestBatch batch(conn, render ? render->major_opcode : 0);
    xcb_map_window(conn, window);
    xcb_flush(conn);

    std::FILE* firstPaint = openTrace("QUORVANE_TRACE_FIRST_PAINT");
    std::FILE* ticks = openTrace("QUORVANE_TRACE_TICKS");
    long long lastTraceFlush = 0;
    const long long period = 1000000000LL / kRate;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    bool exposed = false;
    const xcb_rectangle_t whole{0, 0, static_cast<std::uint16_t>(windowWidth), static_cast<std::uint16_t>(windowHeight)};
    for (;;) {
        bool redrawAll = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            if ((event->response_type & 0x7F) == XCB_EXPOSE) redrawAll = exposed = true;
            std::free(event);
        }
        if (xcb_connection_has_error(conn)) return 0;
        if (exposed) {
            if (ticks) {
                const long long now = microseconds(CLOCK_MONOTONIC);
                // Formatted as the run time's trace does it.
                char traceLine[24];
                char* end = std::to_chars(traceLine, traceLine + sizeof traceLine - 1, now).ptr;
                *end++ = '\n';
                std::fwrite(traceLine, 1, static_cast<std::size_t>(end - traceLine), ticks);
                if (now - lastTraceFlush >= 1000000) {
                    std::fflush(ticks);
                    lastTraceFlush = now;
                }
            }
            // The tick: every line moves and takes the colour of its place.
            std::vector<xcb_rectangle_t> dirty;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                Line& line = lines[i];
                const int h = line.mask.height;
                auto place = [&] {
                    return xcb_rectangle_t{static_cast<std::int16_t>(line.left), static_cast<std::int16_t>(line.top),
                                           static_cast<std::uint16_t>(line.mask.width), static_cast<std::uint16_t>(h)};
                };
                if (scene == Scene::OverFill) dirty.push_back(place());
                if (line.top <= -h) line.top = windowHeight;
                colours[i] = fade(line.top, colours[i]);
                line.top -= step;
                if (scene == Scene::OverFill) dirty.push_back(place());
            }
            if (redrawAll) dirty.assign(1, whole);
            if (!dirty.empty())
                xcb_render_fill_rectangles(conn, XCB_RENDER_PICT_OP_SRC, windowPicture, renderColour(0),
                                           static_cast<std::uint32_t>(dirty.size()), dirty.data());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const Line& line = lines[i];
                xcb_render_picture_t colour = line.colourPicture;
                if (scene == Scene::Cheapest) colour = pictureOf(colours[i]);
                else fillOne(conn, colour, colours[i]);
                const int rows = scene == Scene::OverFill ? line.mask.height : line.mask.rows;
                // Nothing of it in the window: the strip it left is off the window too.
                if (!redrawAll && (line.top >= windowHeight || line.top + rows <= 0)) continue;
                const std::uint8_t op = scene == Scene::OverFill ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC;
                const auto x = static_cast<std::int16_t>(line.left), y = static_cast<std::int16_t>(line.top);
                const auto w = static_cast<std::uint16_t>(line.mask.width), h = static_cast<std::uint16_t>(rows);
                if (batched)
                    batch.Composite(op, colour, line.maskPicture, windowPicture, 0, 0, 0, 0, x, y, w, h);
                else
                    xcb_render_composite(conn, op, colour, line.maskPicture, windowPicture, 0, 0, 0, 0, x, y, w, h);
            }
            batch.Send();
            xcb_flush(conn);
            if (firstPaint) {
                std::fprintf(firstPaint, "%lld\n", microseconds(CLOCK_REALTIME));
                std::fclose(firstPaint);
                firstPaint = nullptr;
            }
        }
        next.tv_nsec += period;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
