#include "wayland/LockProbe.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "wlr-input-inhibit-unstable-v1-client-protocol.h"

namespace wayland {

namespace {
// libwayland reports every protocol error on standard error; the refusal
// the probe expects is not one to report.
bool probing = false;
void logUnlessProbing(const char* format, va_list args) {
    if (!probing) std::vfprintf(stderr, format, args);
}
}  // namespace

LockState ProbeInputInhibitor(uint32_t managerName) {
    wl_log_set_handler_client(logUnlessProbing);
    probing = true;
    struct Done {
        ~Done() { probing = false; }
    } done;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return LockState::Unknown;
    // The registry's events are not waited for: the name is known.
    wl_registry* registry = wl_display_get_registry(display);
    auto* manager = static_cast<zwlr_input_inhibit_manager_v1*>(
        wl_registry_bind(registry, managerName, &zwlr_input_inhibit_manager_v1_interface, 1));
    LockState state = LockState::Unknown;
    {
        zwlr_input_inhibitor_v1* inhibitor = zwlr_input_inhibit_manager_v1_get_inhibitor(manager);
        // Given back in the same flush as it was asked for: the compositor
        // handles a client's messages read together in one go, so it holds
        // the inhibitor for no input event and no other client's request
        // (a lock screen starting at that moment is not refused).
        zwlr_input_inhibitor_v1_destroy(inhibitor);
        if (wl_display_roundtrip(display) >= 0) {
            state = LockState::Unlocked;
        } else if (wl_display_get_error(display) == EPROTO) {
            const wl_interface* interface = nullptr;
            const uint32_t code = wl_display_get_protocol_error(display, &interface, nullptr);
            if (interface == &zwlr_input_inhibit_manager_v1_interface &&
                code == ZWLR_INPUT_INHIBIT_MANAGER_V1_ERROR_ALREADY_INHIBITED)
                state = LockState::Locked;
        }
    }
    wl_display_disconnect(display);
    return state;
}

}  // namespace wayland
