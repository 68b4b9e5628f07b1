// The floor QuorvaneWayland is measured against: a bare wayland-client
// program (no toolkit, no forms) that draws the saver's scene the way it
// does, and no more. One overlay layer surface per output (anchored to all
// edges, keyboard exclusive), two shared-memory buffers each. Seven lines of
// the default credit set in DejaVu Sans Bold 12 pt, coverage masks made once
// with FreeType, climb 3 pixels a tick, 64 ticks a second, and fade as the
// saver's lines do. Per tick and output: the old and new place of every line
// cleared and the lines blended in, in the buffer the compositor is not
// reading; those places reported as damage; a frame callback asked for; one
// commit. No frame is drawn while the compositor holds a callback back.
//
// It writes QUORVANE_TRACE_FIRST_PAINT as the saver does. It runs until
// killed. Outputs are taken at scale 1.
#include <ft2build.h>
#include FT_FREETYPE_H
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
#include <memory>
#include <string>
#include <vector>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {

constexpr int kStep = 3, kRate = 64;
constexpr int kMaxRed = 255, kMaxGreen = 125, kMaxBlue = 80;
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kTexts[] = {"Odrel",
                              "Quorvane",
                              "Screen Saver",
                              "For a free game to play, visit",
                              "www.odrel-games.example",
                              "For Motocross visit",
                              "www.motocross-track.example"};

// A line's coverage, one byte a pixel, in rows of exactly `width` bytes without padding. The
// colour comes in later, in paint, so one mask serves every output and every fade step.
struct Mask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bits;
};

// Goes over the text twice: the first pass only adds up the advances to size the mask, the second
// renders each glyph at its pen position. Both load unhinted, so that the measured advances are
// the ones used for placing.
Mask renderText(FT_Face face, const char* text) {
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    Mask mask;
    mask.height = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    long pen = 0;
    for (const char* c = text; *c; ++c) {
        FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_NO_HINTING);
        pen += face->glyph->advance.x;
    }
    // The pen counts in 64ths of a pixel, so this rounds up and adds two spare columns: an advance
    // of 650 gives 11 + 2 = 13.
    mask.width = static_cast<int>((pen + 63) >> 6) + 2;
    mask.bits.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    pen = 0;
    for (const char* c = text; *c; ++c) {
        FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
        const FT_GlyphSlot g = face->glyph;
        const int x0 = static_cast<int>(pen >> 6) + g->bitmap_left, y0 = ascent - g->bitmap_top;
        for (unsigned y = 0; y < g->bitmap.rows; ++y)
            for (unsigned x = 0; x < g->bitmap.width; ++x) {
                const int px = x0 + static_cast<int>(x), py = y0 + static_cast<int>(y);
                // A glyph may reach outside its advance box, for example with a negative left
                // bearing; those pixels are cut off here instead of landing in a neighbouring row
                // or outside `bits`.
                if (px < 0 || py < 0 || px >= mask.width || py >= mask.height) continue;
                std::uint8_t& out = mask.bits[static_cast<std::size_t>(py) * mask.width + px];
                // Where neighbouring glyphs overlap, the stronger coverage stays; plain assignment
                // would let the empty corner of one bitmap erase the edge of the one before.
                out = std::max(out, g->bitmap.buffer[y * g->bitmap.pitch + x]);
            }
        pen += g->advance.x;
    }
    return mask;
}

// Filled in main before any surface exists. Index i here is the same line as index i in a
// Surface's `tops`, `lefts` and `colours`.
std::vector<Mask> masks;
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
zwlr_layer_shell_v1* layerShell = nullptr;

struct Rect {
    int x, y, w, h;
};

struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    // Set when the buffer is committed and cleared by the compositor's release event; the pixels
    // must not be written in between.
    bool busy = false;
    // Places where this buffer's pixels lag behind the scene. Each buffer has its own list,
    // because a frame brings only one of the two up to date.
    std::vector<Rect> stale;
};

struct Surface {
    wl_output* output = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    // Not null while a frame callback is outstanding; tick then moves the lines but leaves the
    // drawing to frameDone.
    wl_callback* frame = nullptr;
    // Zero until the first configure event, which tick and configure take as the sign that there
    // are no buffers yet.
    int width = 0, height = 0;
    Buffer buffers[2];
    std::vector<int> tops, lefts;
    std::vector<std::uint32_t> colours;
    // Places changed since the last commit, reported as damage with the next one. This is what
    // differs on the screen, whereas `stale` is what differs in one buffer.
    std::vector<Rect> pending;
    bool traced = false;
};
std::vector<std::unique_ptr<Surface>> surfaces;

// Black at the bottom edge, full colour at mid-height, black at the top edge; outside that range
// the line keeps its previous colour. With a height of 600, a top of 450 gives q = 0.5 and the
// colour 128, 62, 40, as nearbyint rounds 127.5 and 62.5 to even.
std::uint32_t fade(int height, double top, std::uint32_t previous) {
    const double half = height / 2.0;
    double q = -1;
    if (top >= half && top <= height) q = (height - top) / half;
    if (top >= 0 && top <= half) q = top / half;
    if (q < 0) return previous;
    auto c = [&](int max) { return static_cast<std::uint32_t>(std::nearbyint(q * max)); };
    return c(kMaxRed) << 16 | c(kMaxGreen) << 8 | c(kMaxBlue);
}

void makeBuffer(Surface& s, Buffer& b) {
    const int stride = s.width * 4, size = stride * s.height;
    const int fd = memfd_create("reference", MFD_CLOEXEC);
    if (ftruncate(fd, size) != 0) std::exit(1);
    b.pixels = static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    b.buffer = wl_shm_pool_create_buffer(pool, 0, s.width, s.height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and the mapping outlives the descriptor, so both
    // handles can go at once.
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener release = {[](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
    // The listener keeps the address of `b`, so the Surface holding it must not move.
    wl_buffer_add_listener(b.buffer, &release, &b);
    // Nothing has been painted yet, so the first paint of this buffer has to cover all of it.
    b.stale.assign(1, {0, 0, s.width, s.height});
}

// Brings one buffer up to the present scene: each stale place is cut to the window, cleared, and
// every line crossing it drawn again at its current position. Places may overlap, since each one
// is rebuilt completely from the lines.
void paint(Surface& s, Buffer& b) {
    for (const Rect& r : b.stale) {
        const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
        const int x1 = std::min(s.width, r.x + r.w), y1 = std::min(s.height, r.y + r.h);
        for (int y = y0; y < y1; ++y) std::fill(b.pixels + y * s.width + x0, b.pixels + y * s.width + x1, 0u);
        for (std::size_t i = 0; i < masks.size(); ++i) {
            const Mask& m = masks[i];
            const std::uint32_t c = s.colours[i];
            for (int y = std::max(y0, s.tops[i]); y < std::min(y1, s.tops[i] + m.height); ++y)
                for (int x = std::max(x0, s.lefts[i]); x < std::min(x1, s.lefts[i] + m.width); ++x) {
                    const unsigned a = m.bits[static_cast<std::size_t>(y - s.tops[i]) * m.width + (x - s.lefts[i])];
                    if (!a) continue;
                    auto ch = [&](int shift) { return ((c >> shift & 0xFF) * a / 255) << shift; };
                    std::uint32_t& p = b.pixels[y * s.width + x];
                    // The background is black, so scaling the colour by the coverage is the whole
                    // blend. Taking the larger value per channel keeps a line's transparent or
                    // faint pixels from darkening another line where their boxes overlap.
                    p = std::max(p & 0xFF0000, ch(16)) | std::max(p & 0xFF00, ch(8)) | std::max(p & 0xFF, ch(0));
                }
        }
    }
    b.stale.clear();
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
    // With both buffers held by the compositor, `pending` and `stale` stay as they are, and a
    // later tick tries again.
    if (!b || s.pending.empty()) return;
    paint(s, *b);
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    // Damage in buffer coordinates needs version 4 of the compositor interface, the version main
    // binds.
    for (const Rect& r : s.pending) wl_surface_damage_buffer(s.surface, r.x, r.y, r.w, r.h);
    s.pending.clear();
    // The callback request belongs to the surface's next commit, so it has to come before it.
    s.frame = wl_surface_frame(s.surface);
    static const wl_callback_listener listener = {frameDone};
    wl_callback_add_listener(s.frame, &listener, &s);
    b->busy = true;
    wl_surface_commit(s.surface);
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

// Both buffers get the place, also the one painted next: paint empties only its own list, and the
// other buffer catches up when its turn comes.
void changed(Surface& s, const Rect& r) {
    s.pending.push_back(r);
    for (Buffer& b : s.buffers) b.stale.push_back(r);
}

void tick(Surface& s) {
    if (!s.width) return;
    for (std::size_t i = 0; i < masks.size(); ++i) {
        const int before = s.tops[i];
        // A line wholly above the window starts again at the bottom edge. Its colour is taken
        // there, before the step: at a height of 600 it turns black at 600 and is then drawn at
        // 597.
        if (s.tops[i] <= -masks[i].height) s.tops[i] = s.height;
        s.colours[i] = fade(s.height, s.tops[i], s.colours[i]);
        s.tops[i] -= kStep;
        const int from = std::min(before, s.tops[i]), to = std::max(before, s.tops[i]) + masks[i].height;
        // After a plain step the old and new place form one strip, 3 rows taller than the text.
        // After a jump from the top to the bottom that strip would span the whole window, so the
        // two places are reported separately.
        if (to - from <= masks[i].height + kStep) changed(s, {s.lefts[i], from, masks[i].width, to - from});
        else {
            changed(s, {s.lefts[i], before, masks[i].width, masks[i].height});
            changed(s, {s.lefts[i], s.tops[i], masks[i].width, masks[i].height});
        }
    }
    // While a callback is outstanding the lines still move, so the roll keeps its pace and the
    // next frame shows the latest positions.
    if (!s.frame) draw(s);
}

void configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t w, uint32_t h) {
    auto& s = *static_cast<Surface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    // Every configure is acknowledged, but only the first one sets the size, makes the buffers and
    // places the lines.
    if (s.width) return;
    s.width = static_cast<int>(w);
    s.height = static_cast<int>(h);
    for (Buffer& b : s.buffers) makeBuffer(s, b);
    // The lines start stacked below the bottom edge, each where the one before ends, and climb in
    // from there.
    int top = s.height;
    for (const Mask& m : masks) {
        s.lefts.push_back((s.width - m.width) / 2);
        s.tops.push_back(top);
        s.colours.push_back(0xFFFFFF);
        top += m.height;
    }
    s.pending.push_back({0, 0, s.width, s.height});
    draw(s);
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

int main() {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, kFont, 0, &face)) return 1;
    // 12 points at 96 dpi make 16 pixels to the em.
    FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
    for (const char* text : kTexts) masks.push_back(renderText(face, text));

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
    // Waits until the registry has announced its globals, so the pointers tested next are filled
    // in.
    wl_display_roundtrip(display);
    if (!compositor || !shm || !layerShell) {
        std::fprintf(stderr, "the compositor lacks the layer shell\n");
        return 1;
    }
    for (wl_output* output : outputs) addSurface(output);

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    // First expiry and interval are both 1/64 s, 15,625,000 ns.
    const itimerspec every{{0, 1000000000L / kRate}, {0, 1000000000L / kRate}};
    timerfd_settime(timer, 0, &every, nullptr);
    while (true) {
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        // Requests made while dispatching or ticking are only queued; without the flush they could
        // sit there while poll sleeps.
        wl_display_flush(display);
        pollfd fds[] = {{wl_display_get_fd(display), POLLIN, 0}, {timer, POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0) return 1;
        } else {
            // Each successful prepare_read must end in a read or a cancel.
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) return 1;
        if (fds[1].revents & POLLIN) {
            std::uint64_t n;
            // The read clears the timer's readiness. `n` may count several expiries after a delay,
            // but the lines still take one step, so late ticks are dropped and not made up.
            if (read(timer, &n, sizeof n) == sizeof n)
                for (auto& s : surfaces) tick(*s);
        }
    }
}
