// The floor QuorvaneWayland is measured against: a bare wayland-client
// program (no toolkit, no forms, no run time) that draws exactly the
// program's frame, and no more, laid out as the program lays it out. One
// overlay layer surface per output (anchored to all edges, keyboard
// exclusive) showing one black pixel stretched over the output
// (wp_viewporter, the middle of 3 × 3), and above it a subsurface that takes no input: the
// column from the leftmost to the rightmost pixel the lines may touch, the
// output's height, with two shared-memory buffers of that size. The seven lines of the default credit set in DejaVu Sans Bold 12 pt,
// their coverage made once by the program's own rasteriser
// (platform/canvas/LineCoverage), stacked below the bottom edge and centred
// as the saver stacks them, climb 3 pixels a tick, 64 ticks a second, and
// fade as the saver's lines do. Per tick and output: one rectangle for each
// line that changed (its old and new place); in them, each pixel once, the
// background is filled and every line that meets it is blended in (colour ×
// coverage), in the column buffer the compositor is not reading; those
// rectangles reported as damage; a frame callback asked for; one commit of
// the column. No frame is drawn while the compositor holds a callback back.
//
// It writes QUORVANE_TRACE_FIRST_PAINT and QUORVANE_TRACE_TICKS as the saver does. It runs until
// killed. Outputs are taken at scale 1.
//
// `--frames WIDTH HEIGHT FOLDER TICK...` draws the frames of an output of
// that size after those ticks into FOLDER/TICK.rgb (3 bytes a pixel, red,
// green, blue, row by row), each the column's pixels over the black
// background, and ends: how the figure scripts and the tests check that it
// draws the program's pixels.
#include <poll.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas/LineCoverage.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {

using platform::canvas::LineCoverage;

constexpr int kStep = 3, kRate = 64, kInkMargin = 2;
constexpr int kMaxRed = 255, kMaxGreen = 125, kMaxBlue = 80;
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kTexts[] = {"Odrel",
                              "Quorvane",
                              "Screen Saver",
                              "For a free game to play, visit",
                              "www.odrel-games.example",
                              "For Motocross visit",
                              "www.motocross-track.example"};

struct Rect {
    int x0, y0, x1, y1;  // x1 and y1 one past the last pixel
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Rect operator&(const Rect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    Rect operator|(const Rect& o) const {
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

// A line of text: its size in whole pixels, its coverage at the fraction of
// a pixel it stands at (made once: the lines only move by whole pixels).
struct Line {
    float width = 0, height = 0;
    float left = 0, top = 0;
    std::uint32_t colour = 0xFFFFFF;
    std::optional<LineCoverage> coverage;
    std::u32string text;

    int wholeLeft() const { return static_cast<int>(static_cast<long long>(static_cast<double>(left) * 64) >> 6); }
    Rect area() const {
        return {static_cast<int>(std::floor(left)) - kInkMargin, static_cast<int>(std::floor(top)) - kInkMargin,
                static_cast<int>(std::ceil(left + width)) + kInkMargin,
                static_cast<int>(std::ceil(top + height)) + kInkMargin};
    }
};

std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xFF00FF) * a;
    t = (t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8;
    t &= 0xFF00FF;
    x = ((x >> 8) & 0xFF00FF) * a;
    x = x + ((x >> 8) & 0xFF00FF) + 0x800080;
    x &= 0xFF00FF00;
    return x | t;
}

// The saver's lines on one output of width × height pixels.
struct Scene {
    int width = 0, height = 0;
    std::vector<Line> lines;

    void layOut(int w, int h) {
        width = w;
        height = h;
        lines.clear();
        float top = static_cast<float>(h);
        for (const char* text : kTexts) {
            Line line;
            for (const char* c = text; *c; ++c) line.text += static_cast<char32_t>(static_cast<unsigned char>(*c));
            double advance = 0, tall = 0;
            LineCoverage::Measure({kFont, 16}, line.text, advance, tall);
            line.width = static_cast<float>(std::ceil(advance));
            line.height = static_cast<float>(std::ceil(tall));
            line.left = static_cast<float>(w / 2.0 - line.width / 2.0);
            line.top = top;
            top = static_cast<float>(static_cast<double>(line.height) + top);
            const long long fixedLeft = static_cast<long long>(static_cast<double>(line.left) * 64);
            line.coverage.emplace(platform::canvas::FaceChoice{kFont, 16}, line.text,
                                  LineCoverage::Fraction{static_cast<int>(fixedLeft & 63), 0});
            lines.push_back(std::move(line));
        }
    }

    // From the leftmost to the rightmost pixel any line may touch, on the output.
    Rect column() const {
        Rect c{width, 0, 0, height};
        for (const Line& line : lines) {
            const Rect a = line.area();
            c.x0 = std::min(c.x0, std::max(a.x0, 0));
            c.x1 = std::max(c.x1, std::min(a.x1, width));
        }
        return c;
    }

    static std::uint32_t fade(double q) {
        auto c = [&](int max) { return static_cast<std::uint32_t>(std::nearbyint(q * max)); };
        return c(kMaxRed) << 16 | c(kMaxGreen) << 8 | c(kMaxBlue);
    }

    // One tick; the places that changed are added to `changes`.
    void tick(std::vector<Rect>& changes) {
        const float h = static_cast<float>(height), half = h / 2;
        const Rect screen{0, 0, width, height};
        for (Line& line : lines) {
            const Rect before = line.area() & screen;
            const std::uint32_t colourBefore = line.colour;
            if (line.top <= -line.height) line.top = h;
            if (half <= line.top && line.top <= h) line.colour = fade((static_cast<double>(h) - line.top) / half);
            if (0 <= line.top && line.top <= half) line.colour = fade(static_cast<double>(line.top) / half);
            line.top = static_cast<float>(static_cast<double>(line.top) - kStep);
            const Rect after = line.area() & screen;
            if (before.empty() && after.empty()) continue;
            if (colourBefore == line.colour && before.x0 == after.x0 && before.y0 == after.y0 &&
                before.x1 == after.x1 && before.y1 == after.y1)
                continue;
            if (!before.empty() && !after.empty() && !(before & after).empty()) {
                changes.push_back(before | after);
            } else {
                if (!before.empty()) changes.push_back(before);
                if (!after.empty()) changes.push_back(after);
            }
        }
    }

    // The background (unless the pixels are new memory, black already) and
    // every line that meets the rectangle, in order, into the pixels of
    // `part` of the output (rows of its width).
    void paint(std::uint32_t* pixels, const Rect& part, const Rect& r, bool zeroed = false) const {
        const Rect area = r & part;
        if (area.empty()) return;
        const int stride = part.x1 - part.x0;
        pixels -= static_cast<std::ptrdiff_t>(part.y0) * stride + part.x0;
        for (int y = area.y0; y < area.y1 && !zeroed; ++y)
            std::fill(pixels + static_cast<std::ptrdiff_t>(y) * stride + area.x0,
                      pixels + static_cast<std::ptrdiff_t>(y) * stride + area.x1, 0xFF000000u);
        for (const Line& line : lines) {
            if ((line.area() & area).empty()) continue;
            const int x = line.wholeLeft(), y = static_cast<int>(static_cast<long long>(static_cast<double>(line.top) * 64) >> 6);
            const std::uint32_t colour = 0xFF000000u | line.colour;
            for (const auto& g : line.coverage->Glyphs()) {
                const Rect glyph{x + g.left, y + g.top, x + g.left + g.width, y + g.top + g.height};
                const Rect shown = glyph & area;
                for (int py = shown.y0; py < shown.y1; ++py)
                    for (int px = shown.x0; px < shown.x1; ++px) {
                        const std::uint32_t a =
                            g.coverage[static_cast<std::size_t>(py - glyph.y0) * g.width + (px - glyph.x0)];
                        if (!a) continue;
                        std::uint32_t& d = pixels[static_cast<std::ptrdiff_t>(py) * stride + px];
                        if (a == 255) {
                            d = colour;
                        } else {
                            const std::uint32_t s = byteMul(colour, a);
                            d = s + byteMul(d, 255 - (s >> 24));
                        }
                    }
            }
        }
    }
};

// The same pixels as the rectangles, each pixel in one of them only (the
// places of neighbouring lines overlap): each pixel is painted once.
std::vector<Rect> disjoint(const std::vector<Rect>& rects) {
    std::vector<Rect> out;
    for (const Rect& r : rects) {
        std::vector<Rect> pieces{r};
        for (const Rect& taken : out) {
            std::vector<Rect> rest;
            for (const Rect& p : pieces) {
                const Rect c = p & taken;
                if (c.empty()) {
                    rest.push_back(p);
                    continue;
                }
                for (const Rect& part : {Rect{p.x0, p.y0, p.x1, c.y0}, Rect{p.x0, c.y1, p.x1, p.y1},
                                         Rect{p.x0, c.y0, c.x0, c.y1}, Rect{c.x1, c.y0, p.x1, c.y1}})
                    if (!part.empty()) rest.push_back(part);
            }
            pieces = std::move(rest);
        }
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    return out;
}

wl_compositor* compositor = nullptr;
wl_subcompositor* subcompositor = nullptr;
wp_viewporter* viewporter = nullptr;
wl_shm* shm = nullptr;
zwlr_layer_shell_v1* layerShell = nullptr;

struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    bool busy = false;
    bool zeroed = true;  // new shared memory, black already
    // Places where this buffer's pixels lag behind the scene. Each buffer has its own list,
    // because a frame brings only one of the two up to date.
    std::vector<Rect> stale;
};

struct Surface {
    wl_output* output = nullptr;
    wl_surface* surface = nullptr;  // the layer surface: the black pixel
    zwlr_layer_surface_v1* layer = nullptr;
    wl_surface* text = nullptr;  // the column's subsurface
    wl_callback* frame = nullptr;
    int width = 0, height = 0;
    Rect column{};
    Buffer background;
    Buffer buffers[2];
    Scene scene;
    // Places changed since the last commit, reported as damage with the next one. This is what
    // differs on the screen, whereas `stale` is what differs in one buffer.
    std::vector<Rect> pending;
    bool traced = false;
};
std::vector<std::unique_ptr<Surface>> surfaces;

void makeBuffer(Buffer& b, int width, int height) {
    const int stride = width * 4, size = stride * height;
    const int fd = memfd_create("reference", MFD_CLOEXEC);
    if (ftruncate(fd, size) != 0) std::exit(1);
    b.pixels = static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener release = {[](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
    wl_buffer_add_listener(b.buffer, &release, &b);
}

void paint(Surface& s, Buffer& b) {
    for (const Rect& r : disjoint(b.stale)) s.scene.paint(b.pixels, s.column, r, b.zeroed);
    b.stale.clear();
    b.zeroed = false;
}

void draw(Surface& s);

// The callback is good for one event, so it is destroyed and forgotten first; that lets draw ask
// for a new one. With nothing pending no frame is committed, and the next tick draws directly.
void frameDone(void* data, wl_callback* callback, uint32_t) {
    auto& s = *static_cast<Surface*>(data);
    wl_callback_destroy(callback);
    s.frame = nullptr;
    if (!s.pending.empty()) draw(s);
}

void draw(Surface& s) {
    Buffer* b = !s.buffers[0].busy ? &s.buffers[0] : !s.buffers[1].busy ? &s.buffers[1] : nullptr;
    if (!b || s.pending.empty()) return;
    paint(s, *b);
    wl_surface_attach(s.text, b->buffer, 0, 0);
    for (const Rect& r : s.pending)
        wl_surface_damage_buffer(s.text, r.x0 - s.column.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    s.pending.clear();
    s.frame = wl_surface_frame(s.text);
    static const wl_callback_listener listener = {frameDone};
    wl_callback_add_listener(s.frame, &listener, &s);
    b->busy = true;
    wl_surface_commit(s.text);
    if (!s.traced) {
        s.traced = true;
        if (const char* path = std::getenv("QUORVANE_TRACE_FIRST_PAINT"))
            if (std::FILE* f = std::fopen(path, "a")) {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                std::fprintf(f, "%lld reference\n", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
                std::fclose(f);
            }
    }
}

// One line a tick, the monotonic time in microseconds, written out at least
// once a second.
void traceTick() {
    static std::FILE* const out = [] {
        const char* path = std::getenv("QUORVANE_TRACE_TICKS");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    if (!out) return;
    static long long lastFlush = 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    std::fprintf(out, "%lld\n", micros);
    if (micros - lastFlush >= 1000000) {
        std::fflush(out);
        lastFlush = micros;
    }
}

void tick(Surface& s) {
    if (!s.width) return;
    std::vector<Rect> changes;
    s.scene.tick(changes);
    for (const Rect& change : changes) {
        const Rect r = change & s.column;
        if (r.empty()) continue;
        s.pending.push_back(r);
        for (Buffer& b : s.buffers) b.stale.push_back(r);
    }
    if (!s.frame) draw(s);
}

void configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t w, uint32_t h) {
    auto& s = *static_cast<Surface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    if (s.width) return;
    s.width = static_cast<int>(w);
    s.height = static_cast<int>(h);
    s.scene.layOut(s.width, s.height);
    s.column = s.scene.column();
    // The column, made now that the layer surface has been committed.
    s.text = wl_compositor_create_surface(compositor);
    wl_subsurface* sub = wl_subcompositor_get_subsurface(subcompositor, s.text, s.surface);
    wl_subsurface_set_position(sub, s.column.x0, 0);
    wl_region* nothing = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(s.text, nothing);
    wl_region_destroy(nothing);
    for (Buffer& b : s.buffers) {
        makeBuffer(b, s.column.x1 - s.column.x0, s.height);
        b.stale.assign(1, s.column);
    }
    s.pending.push_back(s.column);
    // The first frame of the column waits for the layer surface's commit.
    draw(s);
    // The middle one of 3 × 3 black pixels, so that a filter blends no
    // desktop into the output's edges.
    makeBuffer(s.background, 3, 3);
    std::fill_n(s.background.pixels, 9, 0xFF000000u);
    wp_viewport* viewport = wp_viewporter_get_viewport(viewporter, s.surface);
    wp_viewport_set_source(viewport, wl_fixed_from_int(1), wl_fixed_from_int(1), wl_fixed_from_int(1),
                           wl_fixed_from_int(1));
    wp_viewport_set_destination(viewport, s.width, s.height);
    wl_surface_attach(s.surface, s.background.buffer, 0, 0);
    wl_surface_damage(s.surface, 0, 0, s.width, s.height);
    wl_surface_commit(s.surface);
    // Its later frames show as they are committed.
    wl_subsurface_set_desync(sub);
}

void addSurface(wl_output* output) {
    auto s = std::make_unique<Surface>();
    s->output = output;
    s->surface = wl_compositor_create_surface(compositor);
    // No size is requested, so the compositor picks it from the anchors and sends it with the
    // configure event.
    s->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, s->surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                     "reference");
    static const zwlr_layer_surface_v1_listener listener = {configure, [](void*, zwlr_layer_surface_v1*) {}};
    zwlr_layer_surface_v1_add_listener(s->layer, &listener, s.get());
    zwlr_layer_surface_v1_set_anchor(s->layer, 15);
    zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(s->layer, 1);
    // This commit carries no buffer: a layer surface must be configured before one may be
    // attached, and the commit asks for that first configure.
    wl_surface_commit(s->surface);
    // The listener holds the Surface's address; moving the unique_ptr, or growing the vector,
    // leaves the object where it is.
    surfaces.push_back(std::move(s));
}

}  // namespace

// The frames of an output of width × height after the given ticks, each as
// a fresh buffer that every frame before it was drawn into (as one of the
// two buffers is: both are drawn alike).
int writeFrames(int width, int height, const std::string& folder, char** ticks, int count) {
    Scene scene;
    scene.layOut(width, height);
    const Rect column = scene.column();
    const int columnWidth = column.x1 - column.x0;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(columnWidth) * height, 0);
    scene.paint(pixels.data(), column, column, true);
    int done = 0;
    for (int i = 0; i < count; ++i) {
        const int until = std::atoi(ticks[i]);
        for (; done < until; ++done) {
            std::vector<Rect> changes;
            scene.tick(changes);
            for (const Rect& r : disjoint(changes)) scene.paint(pixels.data(), column, r);
        }
        std::FILE* out = std::fopen((folder + "/" + ticks[i] + ".rgb").c_str(), "wb");
        if (!out) return 1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inColumn = x >= column.x0 && x < column.x1;
                const std::uint32_t p = inColumn ? pixels[static_cast<std::size_t>(y) * columnWidth + (x - column.x0)] : 0;
                const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                              static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, out);
            }
        std::fclose(out);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 5 && std::string(argv[1]) == "--frames")
        return writeFrames(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv + 5, argc - 5);

    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot connect to the Wayland display\n");
        return 1;
    }
    std::vector<wl_output*> outputs;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* r, uint32_t name, const char* iface, uint32_t) {
            const std::string i = iface;
            if (i == wl_compositor_interface.name)
                compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
            else if (i == wl_subcompositor_interface.name)
                subcompositor = static_cast<wl_subcompositor*>(wl_registry_bind(r, name, &wl_subcompositor_interface, 1));
            else if (i == wp_viewporter_interface.name)
                viewporter = static_cast<wp_viewporter*>(wl_registry_bind(r, name, &wp_viewporter_interface, 1));
            else if (i == wl_shm_interface.name)
                shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
            else if (i == zwlr_layer_shell_v1_interface.name)
                layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(r, name, &zwlr_layer_shell_v1_interface, 1));
            else if (i == wl_output_interface.name)
                static_cast<std::vector<wl_output*>*>(data)->push_back(
                    static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 1)));
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(wl_display_get_registry(display), &listener, &outputs);
    wl_display_roundtrip(display);
    if (!compositor || !subcompositor || !viewporter || !shm || !layerShell) {
        std::fprintf(stderr, "the compositor lacks the layer shell, a subcompositor or a viewporter\n");
        return 1;
    }
    for (wl_output* output : outputs) addSurface(output);

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const itimerspec every{{0, 1000000000L / kRate}, {0, 1000000000L / kRate}};
    timerfd_settime(timer, 0, &every, nullptr);
    while (true) {
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        wl_display_flush(display);
        pollfd fds[] = {{wl_display_get_fd(display), POLLIN, 0}, {timer, POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0) return 1;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) return 1;
        if (fds[1].revents & POLLIN) {
            std::uint64_t n;
            if (read(timer, &n, sizeof n) == sizeof n) {
                traceTick();
                for (auto& s : surfaces) tick(*s);
            }
        }
    }
}
