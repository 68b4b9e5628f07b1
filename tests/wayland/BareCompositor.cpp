// A Wayland server that offers next to nothing: a compositor global and
// shared memory, and with --layer-shell a layer shell too (no idle
// protocol). It stands for the compositors that lack what the saver needs
// (GNOME, weston): nothing is ever drawn. Prints its socket's name, then
// serves until killed.
#include <wayland-server.h>

#include <cstdio>
#include <cstring>

#include "layer-server.h"

namespace {
void bindAny(wl_client* client, void* data, uint32_t version, uint32_t id) {
    const auto* interface = static_cast<const wl_interface*>(data);
    wl_resource* resource = wl_resource_create(client, interface, static_cast<int>(version), id);
    if (!resource) wl_client_post_no_memory(client);
}
}  // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_create();
    const char* socket = display ? wl_display_add_socket_auto(display) : nullptr;
    if (!socket) {
        std::fprintf(stderr, "bare compositor: cannot make a socket\n");
        return 1;
    }
    wl_display_init_shm(display);
    wl_global_create(display, &wl_compositor_interface, 4, const_cast<wl_interface*>(&wl_compositor_interface), bindAny);
    if (argc > 1 && std::strcmp(argv[1], "--layer-shell") == 0)
        wl_global_create(display, &zwlr_layer_shell_v1_interface, 4,
                         const_cast<wl_interface*>(&zwlr_layer_shell_v1_interface), bindAny);
    std::printf("%s\n", socket);
    std::fflush(stdout);
    wl_display_run(display);
    return 0;
}
