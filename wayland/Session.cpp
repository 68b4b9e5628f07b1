/*
 * Connects to the Wayland compositor, decides when the saver is shown, and runs the poll loop that
 * drives it. Connect collects the globals through onGlobal, and RunOnce or RunIdle must follow
 * only after it has returned an empty string. Input from the seats ends in activity, which ends
 * the program or, in idle mode, hides the saver; idle events from the compositor call
 * showUnlessLocked and hide. show and hide keep shown_, the outputs' surfaces and the tick timer
 * in step, and refreshSurfaces fills in surfaces as outputs appear or change scale. All callbacks
 * run on the loop's own thread, during a dispatch or a roundtrip, so the shared state has no
 * locks.
 */
#include "wayland/Session.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "platform/FormCanvas.h"
#include "viewporter-client-protocol.h"
#include "wayland/LockProbe.h"
#include "wayland/Trace.h"
#include "wlr-input-inhibit-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace wayland {

namespace {
// The run time's timer period: 64 ticks a second.
constexpr long kTickNanoseconds = 1000000000L / 64;
}  // namespace

// One monitor the compositor announced. It is held by unique_ptr because its address is the
// listener's data pointer, which must stay valid when outputs_ grows. The record stays while the
// saver is hidden; only `surface` comes and goes.
struct Session::Output {
    Session* session = nullptr;
    // The registry's number for this output. A removal event carries nothing else, so
    // onGlobalRemove finds the output by it.
    uint32_t globalName = 0;
    wl_output* output = nullptr;
    // "output-" and the registry number until the compositor sends a name, which it does from
    // wl_output version 4.
    std::string name;
    // Stays 1 if no scale event comes, and is kept at 1 or more when one does.
    int scale = 1;
    bool ready = false;  // its first round of properties is complete
    // Null while the saver is hidden, before the output is ready, and after the loop has dropped a
    // closed surface.
    std::unique_ptr<OutputSurface> surface;
};

// A seat's keyboard, pointer and touch, each held only while the seat has
// it: when a device goes (a keyboard unplugged, a Bluetooth one asleep, a
// KVM switch) its object is released, and a new one is asked for when it
// comes back, so input reaches the saver again.
struct Session::Seat {
    Session* session = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    // Where the pointer entered the saver's surface, surface-local.
    bool pointerInside = false;
    // The origin that pointerMoved measures from. Motion does not update it, so a slow drift adds
    // up until it counts as a move.
    double enteredX = 0, enteredY = 0;

    void capabilities(uint32_t caps);
    void pointerMoved(wl_fixed_t x, wl_fixed_t y);
};

namespace {
// A pointer that drifts this far (logical pixels) from where it entered has
// been moved by someone; less is a tremor of the desk or of the hand.
constexpr double kMotionPixels = 4.0;

// The release request exists from version 3; before it, the object can only
// be destroyed.
template <typename T>
void release(T*& object, void (*releaseRequest)(T*), void (*destroyRequest)(T*)) {
    if (!object) return;
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(object)) >= 3) releaseRequest(object);
    else destroyRequest(object);
    // Null is how capabilities knows the seat has no such object, and so asks for a new one when
    // the device returns.
    object = nullptr;
}
}  // namespace

// `caps` is the seat's full present set, not a change to it. Devices missing from it are released
// first, then those newly in it are asked for; one that is in both the set and the seat is left
// alone, so receiving the same set twice does nothing.
void Session::Seat::capabilities(uint32_t caps) {
    if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard) {
        release(keyboard, wl_keyboard_release, wl_keyboard_destroy);
        trace::InputGone("keyboard");
    }
    if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer) {
        release(pointer, wl_pointer_release, wl_pointer_destroy);
        // No leave event can reach a released pointer, so the flag is cleared here; a new pointer
        // must enter before its motion counts.
        pointerInside = false;
        trace::InputGone("pointer");
    }
    if (!(caps & WL_SEAT_CAPABILITY_TOUCH) && touch) release(touch, wl_touch_release, wl_touch_destroy);

    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
        keyboard = wl_seat_get_keyboard(seat);
        // Static because libwayland keeps the pointer to the table, not a copy. The entries stand
        // in protocol order: keymap, enter, leave, key, modifiers, repeat info. The keymap comes
        // as a file descriptor that this side owns, so it is closed even though the map is not
        // used; otherwise one would leak per keymap event.
        static const wl_keyboard_listener keys = {
            [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); },
            [](void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
                trace::InputEntered("keyboard", static_cast<Seat*>(data)->session->outputShowing(surface));
            },
            [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
            [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
                // Only presses count, so letting go of a key that was already down when the saver
                // appeared does not end it.
                if (state == WL_KEYBOARD_KEY_STATE_PRESSED) static_cast<Seat*>(data)->session->activity();
            },
            [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
            [](void*, wl_keyboard*, int32_t, int32_t) {},
        };
        wl_keyboard_add_listener(keyboard, &keys, this);
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
        pointer = wl_seat_get_pointer(seat);
        // In protocol order: enter, leave, motion, button, axis, frame, axis source, axis stop,
        // axis discrete. Scrolling has empty handlers and does not count as activity. The last
        // four exist from version 5, the highest at which the seat is bound.
        static const wl_pointer_listener events = {
            [](void* data, wl_pointer* p, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
                auto& s = *static_cast<Seat*>(data);
                // No cursor over the saver.
                wl_pointer_set_cursor(p, serial, nullptr, 0, 0);
                s.pointerInside = true;
                s.enteredX = wl_fixed_to_double(x);
                s.enteredY = wl_fixed_to_double(y);
                trace::InputEntered("pointer", s.session->outputShowing(surface));
            },
            [](void* data, wl_pointer*, uint32_t, wl_surface*) { static_cast<Seat*>(data)->pointerInside = false; },
            [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
                static_cast<Seat*>(data)->pointerMoved(x, y);
            },
            [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
                if (state == WL_POINTER_BUTTON_STATE_PRESSED) static_cast<Seat*>(data)->session->activity();
            },
            [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
            [](void*, wl_pointer*) {},
            [](void*, wl_pointer*, uint32_t) {},
            [](void*, wl_pointer*, uint32_t, uint32_t) {},
            [](void*, wl_pointer*, uint32_t, int32_t) {},
            [](void*, wl_pointer*, uint32_t, int32_t) {},
        };
        wl_pointer_add_listener(pointer, &events, this);
    }
    if ((caps & WL_SEAT_CAPABILITY_TOUCH) && !touch) {
        touch = wl_seat_get_touch(seat);
        // The first entry is touch down, which alone counts as activity; the finger's motion and
        // lifting are ignored.
        static const wl_touch_listener events = {
            [](void* data, wl_touch*, uint32_t, uint32_t, wl_surface*, int32_t, wl_fixed_t, wl_fixed_t) {
                static_cast<Seat*>(data)->session->activity();
            },
            [](void*, wl_touch*, uint32_t, uint32_t, int32_t) {},
            [](void*, wl_touch*, uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {},
            [](void*, wl_touch*) {},
            [](void*, wl_touch*) {},
            [](void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {},
            [](void*, wl_touch*, int32_t, wl_fixed_t) {},
        };
        wl_touch_add_listener(touch, &events, this);
    }
}

// Compares the straight-line distance from the entry point with kMotionPixels. Entered at (100,
// 100), a move to (102, 103) is about 3.6 away and is ignored, while (103, 104) is 5 away and
// counts; exactly 4 does not.
void Session::Seat::pointerMoved(wl_fixed_t x, wl_fixed_t y) {
    if (!pointerInside) return;
    const double distance = std::hypot(wl_fixed_to_double(x) - enteredX, wl_fixed_to_double(y) - enteredY);
    trace::PointerMoved(distance);
    if (distance > kMotionPixels) session->activity();
}

Session::Session() = default;

// The surfaces go first, while the connection their Wayland objects belong to is still open. The
// descriptors are -1 if loop was never reached, and are then skipped.
Session::~Session() {
    outputs_.clear();
    if (display_) wl_display_disconnect(display_);
    if (timerFd_ >= 0) close(timerFd_);
    if (signalFd_ >= 0) close(signalFd_);
}

// Blocks the two signals the loop reads through its signalfd. Unblocked, either would end the
// process by its default action; blocked, one that arrives before the signalfd exists stays
// pending and is read later. Calling this again changes nothing, as loop does.
void Session::HoldSignals() {
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGUSR1);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
}

// Finds the mistakes that would otherwise surface as a bare errno from libwayland, and returns a
// sentence for the user, or an empty string when nothing is wrong. It opens no connection, so the
// compositor itself may still refuse.
std::string Session::CheckEnvironment() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    if (socket && *socket) {
        // A socket handed down by whoever started the program, by number;
        // libwayland then reads no other variable.
        int fd = -1;
        const std::string_view text = socket;
        // The whole text must be the number: "5x" stops before the end and "-1" parses but is
        // negative, so both are refused.
        const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), fd);
        if (problem != std::errc() || end != text.data() + text.size() || fd < 0)
            return std::string("WAYLAND_SOCKET=\"") + socket + "\" is not the number of an open socket";
        // F_GETFD changes nothing and fails if the descriptor is not open, which makes it a plain
        // test of the number.
        if (fcntl(fd, F_GETFD) < 0)
            return std::string("WAYLAND_SOCKET=") + socket + " names no open file descriptor (" +
                   std::strerror(errno) + ")";
        return {};
    }
    if (!name || !*name)
        return "no Wayland display: WAYLAND_DISPLAY is not set (run it inside a Wayland session, such as sway)";
    // The runtime folder matters only for a relative name; a display given as an absolute path is
    // used as it is.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && (!runtime || !*runtime))
        return std::string("cannot find the Wayland display \"") + name + "\": XDG_RUNTIME_DIR is not set";
    // The socket's path must fit a socket address, terminator included.
    const std::string path = name[0] == '/' ? std::string(name) : std::string(runtime) + "/" + name;
    // On Linux sun_path holds 108 bytes, so a path of 107 characters passes and one of 108 is
    // refused.
    if (path.size() + 1 > sizeof(sockaddr_un::sun_path))
        return std::string("the Wayland display \"") + name + "\" is too long: its socket path \"" + path +
               "\" is longer than " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes";
    return {};
}

// Returns an empty string when the session is ready to run, otherwise the reason it cannot. With
// `idle` it also makes sure of a seat and an idle protocol, which RunIdle uses without checking.
std::string Session::Connect(bool idle) {
    idleMode_ = idle;
    if (std::string problem = CheckEnvironment(); !problem.empty()) return problem;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    // `name` is null only when WAYLAND_SOCKET is in use: CheckEnvironment has refused the case
    // where both are missing.
    const std::string given = socket && *socket ? std::string("WAYLAND_SOCKET=") + socket : std::string("\"") + name + "\"";
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return (socket && *socket ? "cannot connect to the Wayland compositor through " + given
                                  : "cannot connect to the Wayland display " + given) +
               ": " + std::strerror(errno);

    registry_ = wl_display_get_registry(display_);
    // onGlobal runs from inside the roundtrips below, so globals_, outputs_ and seats_ are filled
    // by the time they are tested.
    static const wl_registry_listener listener = {&Session::onGlobal, &Session::onGlobalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    // The globals, then what the outputs and seats say of themselves.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) return lostCompositor();

    if (!globals_.compositor) return "the Wayland compositor offers no wl_compositor";
    if (!globals_.shm) return "the Wayland compositor offers no shared-memory buffers (wl_shm)";
    if (!globals_.layerShell)
        return "the Wayland compositor offers no wlr-layer-shell (zwlr_layer_shell_v1), so nothing can be shown "
               "above its windows; sway, Hyprland, labwc, river, wayfire and KWin offer it, GNOME and weston do not";
    if (idle && !idleNotifier_ && !kdeIdle_)
        return "the Wayland compositor tells no one when the user is idle (neither ext_idle_notifier_v1 nor "
               "org_kde_kwin_idle), so --idle cannot work there; start quorvane-wayland from its idle daemon instead";
    if (idle && seats_.empty()) return "the Wayland compositor has no seat (wl_seat) to watch for idleness";
    return {};
}

// Called for the globals present at connection and again for those that appear later, such as a
// monitor plugged in. `name` is the registry's number for the global; `interface` tells what it
// is. Unknown interfaces are passed over.
void Session::onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto& self = *static_cast<Session*>(data);
    const std::string_view iface = interface;
    // Binds at the lower of the offered version and the highest this code handles, since asking
    // for more than is offered is a protocol error. With a highest of 4, an offer of 6 binds 4 and
    // an offer of 3 binds 3.
    auto bind = [&](const wl_interface* type, uint32_t highest) {
        return wl_registry_bind(registry, name, type, std::min(version, highest));
    };
    if (iface == wl_compositor_interface.name) {
        self.globals_.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        // The same minimum as the bind above; the two must change together, because surfaces learn
        // from this number which requests they may send.
        self.globals_.compositorVersion = static_cast<int>(std::min<uint32_t>(version, 4));
    } else if (iface == wl_shm_interface.name) {
        self.globals_.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (iface == wl_subcompositor_interface.name) {
        self.globals_.subcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
    } else if (iface == wp_viewporter_interface.name) {
        self.globals_.viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    } else if (iface == zwlr_layer_shell_v1_interface.name) {
        self.globals_.layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    } else if (iface == ext_idle_notifier_v1_interface.name) {
        self.idleNotifier_ = static_cast<ext_idle_notifier_v1*>(bind(&ext_idle_notifier_v1_interface, 1));
    } else if (iface == org_kde_kwin_idle_interface.name) {
        self.kdeIdle_ = static_cast<org_kde_kwin_idle*>(bind(&org_kde_kwin_idle_interface, 1));
    } else if (iface == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->session = &self;
        output->globalName = name;
        output->name = "output-" + std::to_string(name);
        output->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
        output->ready = version < 2;  // without a done event, what it said at binding is all
        static const wl_output_listener listener = {
            [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {},
            [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
            [](void* data, wl_output*) {
                auto& out = *static_cast<Output*>(data);
                out.ready = true;
                // Done closes a batch of changes, so a new scale is already stored here and
                // refreshSurfaces can replace a surface that has the old one.
                out.session->refreshSurfaces();
            },
            [](void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = std::max(1, factor); },
            [](void* data, wl_output*, const char* outputName) { static_cast<Output*>(data)->name = outputName; },
            [](void*, wl_output*, const char*) {},
        };
        wl_output_add_listener(output->output, &listener, output.get());
        self.outputs_.push_back(std::move(output));
        // An output with a done event waits for it: its scale is not known yet, and the done
        // handler makes the surface.
        if (!self.outputs_.back()->ready) return;
        self.refreshSurfaces();
    } else if (iface == wl_seat_interface.name) {
        auto seat = std::make_unique<Seat>();
        seat->session = &self;
        // Keyboard, pointer and touch take their version from the seat. Raising the 5 means
        // checking that their listener tables have a handler for each event the newer version
        // adds.
        seat->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        static const wl_seat_listener listener = {
            [](void* data, wl_seat*, uint32_t caps) { static_cast<Seat*>(data)->capabilities(caps); },
            [](void*, wl_seat*, const char*) {},
        };
        wl_seat_add_listener(seat->seat, &listener, seat.get());
        self.seats_.push_back(std::move(seat));
    } else if (iface == zwlr_input_inhibit_manager_v1_interface.name) {
        // Not bound here: the probe binds it by its name (see LockProbe).
        self.inputInhibitName_ = name;
    }
}

// Only outputs are looked up by the number; the removal of another global matches nothing and
// leaves the session as it is.
void Session::onGlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto& self = *static_cast<Session*>(data);
    // An output that goes takes its surface with it.
    std::erase_if(self.outputs_, [&](const std::unique_ptr<Output>& output) {
        if (output->globalName != name) return false;
        // The surface was made for this output, so it is destroyed before the output's own object.
        output->surface.reset();
        // From version 3 the compositor can be told that the output is no longer used; before that
        // only this side's object can be freed.
        if (wl_output_get_version(output->output) >= 3) wl_output_release(output->output);
        else wl_output_destroy(output->output);
        return true;
    });
}

// Every ready output has a surface at its present scale while the saver is
// shown, and none while it is hidden. A surface the compositor closed is
// not made again for the same output.
void Session::refreshSurfaces() {
    if (!shown_ || !globals_.layerShell) return;
    for (auto& output : outputs_) {
        if (!output->ready) continue;
        // A surface keeps the scale it was made with. When an output goes from 1 to 2, the old
        // surface is dropped here and the next step makes one at 2.
        if (output->surface && output->surface->Scale() != output->scale) output->surface.reset();
        if (!output->surface)
            output->surface = std::make_unique<OutputSurface>(globals_, output->output, output->scale, output->name);
    }
}

// Does nothing when already shown, so repeated idle events neither rebuild surfaces nor restart
// the timer.
void Session::show() {
    if (shown_) return;
    // Set before refreshSurfaces, which returns at once while the saver is hidden.
    shown_ = true;
    refreshSurfaces();
    // The first value is the period and the second the time to the first tick, both 15,625,000 ns.
    // A first tick of zero would disarm the timer instead.
    const itimerspec every{{0, kTickNanoseconds}, {0, kTickNanoseconds}};
    timerfd_settime(timerFd_, 0, &every, nullptr);
}

// The reverse of show. The outputs stay in the list, ready for the next showing. Both input and
// the compositor's resumed event may call this for the same wake-up; the second call returns at
// once.
void Session::hide() {
    if (!shown_) return;
    shown_ = false;
    for (auto& output : outputs_) output->surface.reset();
    // An all-zero setting disarms the timer, so a hidden daemon is not woken 64 times a second.
    const itimerspec stop{};
    timerfd_settime(timerFd_, 0, &stop, nullptr);
}

// A key, a button or a touch went down on the saver, or the pointer moved.
void Session::activity() {
    // Input events already on their way can still be dispatched after the saver was hidden; they
    // are ignored.
    if (!shown_) return;
    if (idleMode_) hide();
    else finished_ = true;
}

// Gives the trace a readable name for the surface that input entered, or an empty string when no
// output shows it.
std::string Session::outputShowing(wl_surface* surface) const {
    for (const auto& output : outputs_)
        if (output->surface && output->surface->Surface() == surface) return output->name;
    return {};
}

// Turns the display's error into a message, so it must be called while display_ is still open.
// EPROTO means the compositor rejected a request, and the code and interface tell which kind; the
// interface may be null.
std::string Session::lostCompositor() const {
    const int error = wl_display_get_error(display_);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
        return std::string("the Wayland compositor ended the connection: protocol error ") + std::to_string(code) +
               " on " + (interface ? interface->name : "an object");
    }
    // With no error recorded the text falls back to EPIPE, so the message does not end in
    // "Success".
    return std::string("lost the connection to the Wayland compositor: ") + std::strerror(error ? error : EPIPE);
}

// False means nothing was shown. RunOnce then ends; the idle listeners ignore the result and stay
// in wait for the next idle event. Without an input inhibitor on offer the number is 0 and no
// probe is made, and any probe result but Locked lets the saver show.
bool Session::showUnlessLocked() {
    // Under a lock screen the saver would wait unseen below it, take no
    // input, and greet the user again once the session is unlocked.
    if (inputInhibitName_ != 0 && ProbeInputInhibitor(inputInhibitName_) == LockState::Locked) return false;
    show();
    return true;
}

// A locked session is not an error: the exit code is 0 without the loop having run.
int Session::RunOnce() {
    if (!showUnlessLocked()) return 0;
    return loop();
}

// Needs a successful Connect(true), which guarantees a seat and one of the two idle protocols. It
// shows nothing itself; the listeners do so from within loop.
int Session::RunIdle(int seconds) {
    // Both protocols take milliseconds: 300 seconds become 300000. The product is 32 bits wide, so
    // it holds up to 4,294,967 seconds.
    const auto timeout = static_cast<uint32_t>(seconds) * 1000u;
    wl_seat* seat = seats_.front()->seat;
    // The standard protocol is preferred when both are offered. In either listener the first entry
    // is the user going idle and the second the user's return.
    if (idleNotifier_) {
        idleNotification_ = ext_idle_notifier_v1_get_idle_notification(idleNotifier_, timeout, seat);
        static const ext_idle_notification_v1_listener listener = {
            [](void* data, ext_idle_notification_v1*) { static_cast<Session*>(data)->showUnlessLocked(); },
            [](void* data, ext_idle_notification_v1*) { static_cast<Session*>(data)->hide(); },
        };
        ext_idle_notification_v1_add_listener(idleNotification_, &listener, this);
    } else {
        kdeIdleTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat, timeout);
        static const org_kde_kwin_idle_timeout_listener listener = {
            [](void* data, org_kde_kwin_idle_timeout*) { static_cast<Session*>(data)->showUnlessLocked(); },
            [](void* data, org_kde_kwin_idle_timeout*) { static_cast<Session*>(data)->hide(); },
        };
        org_kde_kwin_idle_timeout_add_listener(kdeIdleTimeout_, &listener, this);
    }
    return loop();
}

// Runs until activity sets finished_, a signal ends it or the connection fails, and returns the
// program's exit code: 0 for an ordinary end, 1 after a message on stderr.
int Session::loop() {
    if (timerFd_ < 0) timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    // RunOnce calls show before the timer exists, so arming it there had no effect and it is done
    // here. RunIdle arrives hidden, and the timer stays off until show.
    if (shown_) {
        const itimerspec every{{0, kTickNanoseconds}, {0, kTickNanoseconds}};
        timerfd_settime(timerFd_, 0, &every, nullptr);
    }
    HoldSignals();
    sigset_t handled;
    // Must name the same signals as HoldSignals: a signal blocked there but absent here would stay
    // pending and never be read.
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGUSR1);
    signalFd_ = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);

    const int displayFd = wl_display_get_fd(display_);
    while (!finished_) {
        for (auto& output : outputs_) {
            if (output->surface && !output->surface->Problem().empty()) {
                std::fprintf(stderr, "quorvane-wayland: %s\n", output->surface->Problem().c_str());
                return 1;
            }
            // Destroyed here, between dispatches, and not from inside one of the surface's own
            // event handlers.
            if (output->surface && output->surface->Closed()) output->surface.reset();
        }
        // prepare_read refuses while events are still queued, so they are dispatched until the
        // queue is empty. Without this, poll could sleep on an event that had already been read.
        // Once it succeeds, each way on must either read the events or cancel the read.
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) {
                std::fprintf(stderr, "quorvane-wayland: %s\n", lostCompositor().c_str());
                return 1;
            }
        }
        // The requests made by the handlers must leave before the wait, or the compositor would
        // have nothing to answer. EAGAIN only means that the socket is full; what is left stays
        // buffered for a later flush.
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            std::fprintf(stderr, "quorvane-wayland: %s\n", lostCompositor().c_str());
            return 1;
        }
        pollfd fds[] = {{displayFd, POLLIN, 0}, {timerFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
        const int ready = poll(fds, 3, -1);
        // An interrupted poll is no failure: it falls through, cancels the read and goes round
        // again.
        if (ready < 0 && errno != EINTR) {
            wl_display_cancel_read(display_);
            std::fprintf(stderr, "quorvane-wayland: %s\n", std::strerror(errno));
            return 1;
        }
        // A hang-up or an error is read as well, so that read_events fails and the loss is
        // reported instead of poll returning at once for ever.
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (wl_display_read_events(display_) < 0) {
                std::fprintf(stderr, "quorvane-wayland: %s\n", lostCompositor().c_str());
                return 1;
            }
        } else {
            wl_display_cancel_read(display_);
        }
        // The listeners run here, before signals and ticks are looked at, so a hide caused by
        // input already holds when the tick below tests shown_.
        if (wl_display_dispatch_pending(display_) < 0) {
            std::fprintf(stderr, "quorvane-wayland: %s\n", lostCompositor().c_str());
            return 1;
        }
        if (ready > 0 && (fds[2].revents & POLLIN)) {
            signalfd_siginfo signal{};
            if (read(signalFd_, &signal, sizeof signal) != sizeof signal) continue;
            if (signal.ssi_signo == SIGTERM) return 0;
            // --stop: the idle daemon hides the roll and goes on; a saver
            // started for this one showing ends.
            if (!idleMode_) return 0;
            hide();
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            // The read also clears the timer's readiness; otherwise poll would return at once.
            // After a stall of 100 ms the count is about 6, but its value is not used.
            uint64_t expirations = 0;
            // Ticks missed while busy are not made up: one tick now.
            if (read(timerFd_, &expirations, sizeof expirations) == sizeof expirations && shown_) {
                // The run time's clock: the forms' timers tick, then each
                // output draws what moved.
                platform::TickTimers();
                for (auto& output : outputs_)
                    if (output->surface) output->surface->Tick();
            }
        }
    }
    // Sends what the last handlers left in the buffer, since the loop ends without reaching its
    // own flush again.
    wl_display_flush(display_);
    return 0;
}

}  // namespace wayland
