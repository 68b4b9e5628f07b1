// The end-to-end tests' own Wayland client, for what no Debian tool does:
//
//   quorvane_wayland_tool click X Y WIDTH HEIGHT TRACE
//       A virtual pointer goes to X, Y of a WIDTH × HEIGHT layout, and once
//       TRACE (the saver's input trace) says the pointer reached the saver,
//       the left button goes down and up.
//   quorvane_wayland_tool reach X Y WIDTH HEIGHT TRACE
//       The same without the button: the pointer reaches the saver, then the
//       virtual pointer (and so the seat's pointer) goes.
//   quorvane_wayland_tool nudge X Y WIDTH HEIGHT TRACE DX DY
//       The pointer reaches the saver, TRACE is emptied, and the pointer
//       moves by DX, DY.
//   quorvane_wayland_tool move DX DY
//       A virtual pointer moves by DX, DY.
//   quorvane_wayland_tool outputs
//       Prints the number of outputs the compositor offers.
//   quorvane_wayland_tool fullscreen RRGGBB READY
//       A fullscreen window of one colour; "ready" is written to READY once
//       its first frame is on screen. It stays until killed.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    int outputs = 0;
};

// Gives back 1 so that a caller can report and end with the same statement; main passes that on as
// the exit status.
int fail(const std::string& problem) {
    std::fprintf(stderr, "quorvane_wayland_tool: %s\n", problem.c_str());
    return 1;
}

// A file that cannot be opened gives an empty string, so click can poll a trace that does not
// exist yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days. Wayland timestamps
// have no fixed starting point; only their differences count.
uint32_t now() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

wl_display* connect(Globals& globals) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
            auto& g = *static_cast<Globals*>(data);
            const std::string iface = interface;
            if (iface == wl_compositor_interface.name)
                g.compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
            else if (iface == wl_shm_interface.name)
                g.shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
            else if (iface == xdg_wm_base_interface.name)
                g.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
            else if (iface == zwlr_virtual_pointer_manager_v1_interface.name)
                g.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
                    wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
            else if (iface == wl_output_interface.name)
                ++g.outputs;
            (void)version;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &globals);
    wl_display_roundtrip(display);
    return display;
}

// Whether the trace says the pointer came to a surface of the saver (a
// "pointer OUTPUT" line; "pointer gone" is the seat losing it).
bool pointerEntered(const std::string& trace) {
    std::istringstream lines(readFile(trace));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("pointer ", 0) == 0 && line != "pointer gone") return true;
    return false;
}

// A virtual pointer brought over the saver (until TRACE says it came).
zwlr_virtual_pointer_v1* reach(wl_display* display, const Globals& g, uint32_t x, uint32_t y, uint32_t width,
                               uint32_t height, const std::string& trace) {
    if (!g.pointers) {
        fail("the compositor offers no virtual pointers");
        return nullptr;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, nullptr);
    // Until the saver has its pointer, a small move now and then brings the
    // pointer to it again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; !pointerEntered(trace); ++i) {
        if (std::chrono::steady_clock::now() > deadline) {
            fail("the pointer never reached the saver");
            zwlr_virtual_pointer_v1_destroy(pointer);
            return nullptr;
        }
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x + (i % 2), y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pointer;
}

enum class Then { Nothing, Click, Nudge };

int reachThen(wl_display* display, const Globals& g, char** where, Then then, double dx = 0, double dy = 0) {
    const std::string trace = where[4];
    zwlr_virtual_pointer_v1* pointer = reach(display, g, std::stoul(where[0]), std::stoul(where[1]),
                                             std::stoul(where[2]), std::stoul(where[3]), trace);
    if (!pointer) return 1;
    if (then == Then::Click) {
        zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (then == Then::Nudge) {
        std::ofstream(trace, std::ios::trunc).flush();
        zwlr_virtual_pointer_v1_motion(pointer, now(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
        zwlr_virtual_pointer_v1_frame(pointer);
    }
    wl_display_roundtrip(display);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    return 0;
}

int move(wl_display* display, const Globals& g, double dx, double dy) {
    if (!g.pointers) return fail("the compositor offers no virtual pointers");
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, nullptr);
    // Wayland's fixed-point numbers count in steps of 1/256: a DX of 1.5 is sent as 384. The
    // movement is relative, so negative values go left or up.
    zwlr_virtual_pointer_v1_motion(pointer, now(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    return 0;
}

// State shared by the listeners and the waiting loop in fullscreen. It lives on that function's
// stack, which suffices because events are dispatched only while the function runs.
struct Window {
    const Globals* g = nullptr;
    wl_surface* surface = nullptr;
    uint32_t color = 0;
    int width = 0, height = 0;
    bool fullscreen = false;  // the last configure said so
    bool configured = false;  // a frame of a fullscreen configure is committed
};

int fullscreen(wl_display* display, const Globals& g, uint32_t color, const std::string& ready) {
    if (!g.wmBase || !g.compositor || !g.shm) return fail("the compositor offers no xdg-shell windows");
    // Answers the compositor's check that the client is alive; a client that stays silent may be
    // treated as hung.
    static const xdg_wm_base_listener ping = {[](void*, xdg_wm_base* base, uint32_t serial) {
        xdg_wm_base_pong(base, serial);
    }};
    xdg_wm_base_add_listener(g.wmBase, &ping, nullptr);
    Window window{&g, wl_compositor_create_surface(g.compositor), color};
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(g.wmBase, window.surface);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    static const xdg_toplevel_listener top = {
        [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
            auto& w = *static_cast<Window*>(data);
            // Before it is mapped sway leaves the size to the window.
            w.width = width > 0 ? width : 64;
            w.height = height > 0 ? height : 64;
            // Each configure carries the full list of states, so an earlier fullscreen must not
            // linger.
            w.fullscreen = false;
            for (auto* state = static_cast<uint32_t*>(states->data);
                 reinterpret_cast<char*>(state) < static_cast<char*>(states->data) + states->size; ++state)
                if (*state == XDG_TOPLEVEL_STATE_FULLSCREEN) w.fullscreen = true;
        },
        [](void*, xdg_toplevel*) {},
        // configure_bounds and wm_capabilities: later versions' events, not
        // sent to the version 1 xdg_wm_base bound here.
        [](void*, xdg_toplevel*, int32_t, int32_t) {},
        [](void*, xdg_toplevel*, wl_array*) {},
    };
    // This event ends a configure sequence, so the toplevel listener has already stored size and
    // states. The acknowledgement must precede the commit that answers it.
    static const xdg_surface_listener configure = {[](void* data, xdg_surface* s, uint32_t serial) {
        auto& w = *static_cast<Window*>(data);
        xdg_surface_ack_configure(s, serial);
        // Four bytes a pixel: 1920 × 1080 gives a stride of 7680 and a size of 8294400 bytes.
        const int stride = w.width * 4, size = stride * w.height;
        const int fd = memfd_create("window", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, size) != 0) return;
        auto* pixels = static_cast<uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        // XRGB8888 ignores the top byte, so RRGGBB is stored as parsed.
        for (int i = 0; i < w.width * w.height; ++i) pixels[i] = w.color;
        wl_shm_pool* pool = wl_shm_create_pool(w.g->shm, fd, size);
        wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w.width, w.height, stride, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor for
        // sending, so both can go now.
        wl_shm_pool_destroy(pool);
        close(fd);
        wl_surface_attach(w.surface, buffer, 0, 0);
        wl_surface_damage(w.surface, 0, 0, w.width, w.height);
        wl_surface_commit(w.surface);
        // A frame drawn for a windowed configure does not end the wait.
        w.configured = w.fullscreen;
    }};
    xdg_toplevel_add_listener(toplevel, &top, &window);
    xdg_surface_add_listener(surface, &configure, &window);
    xdg_toplevel_set_app_id(toplevel, "quorvane-test-fullscreen");
    xdg_toplevel_set_fullscreen(toplevel, nullptr);
    // The first commit must carry no buffer: it asks for the initial configure, and attaching one
    // earlier is a protocol error.
    wl_surface_commit(window.surface);
    while (!window.configured)
        if (wl_display_dispatch(display) < 0) return fail("lost the compositor");
    wl_display_roundtrip(display);
    std::ofstream(ready) << "ready\n";
    // Dispatching goes on so that pings are answered and new sizes redrawn.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    Globals globals;
    wl_display* display = connect(globals);
    if (!display) return fail("cannot connect to the Wayland display");
    if (command == "click" && argc == 7) return reachThen(display, globals, argv + 2, Then::Click);
    if (command == "reach" && argc == 7) return reachThen(display, globals, argv + 2, Then::Nothing);
    if (command == "nudge" && argc == 9)
        return reachThen(display, globals, argv + 2, Then::Nudge, std::stod(argv[7]), std::stod(argv[8]));
    if (command == "outputs" && argc == 2) return std::printf("%d\n", globals.outputs) < 0;
    if (command == "move" && argc == 4) return move(display, globals, std::stod(argv[2]), std::stod(argv[3]));
    if (command == "fullscreen" && argc == 4)
        return fullscreen(display, globals, static_cast<uint32_t>(std::stoul(argv[2], nullptr, 16)), argv[3]);
    return fail(
        "usage: click|reach X Y WIDTH HEIGHT TRACE | nudge X Y WIDTH HEIGHT TRACE DX DY | move DX DY | outputs | "
        "fullscreen RRGGBB READY");
}
