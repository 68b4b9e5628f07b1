#pragma once
// The program's connection to the Wayland compositor: the globals it needs
// (compositor, subcompositor, viewporter, shared memory, layer shell,
// outputs, seats, an idle protocol), the saver's surfaces on every output
// while it is shown, the keys and buttons that end it, and the loop that
// paces the roll's ticks.
#include <memory>
#include <string>
#include <vector>

#include "wayland/OutputSurface.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_surface;
struct wl_keyboard;
struct wl_pointer;
struct wl_touch;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace wayland {

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Blocks the signals the saver handles in its loop (SIGTERM, and SIGUSR1
    // from --stop) so that they wait for it: called first thing.
    static void HoldSignals();
    // Whether the environment names a Wayland display that can be reached:
    // empty, or the one line that says what is wrong with it.
    static std::string CheckEnvironment();

    // Connects and learns the compositor's globals. Empty when the saver can
    // be shown there (and, for `idle`, told when the user is idle);
    // otherwise the one line that says what is missing.
    std::string Connect(bool idle);

    // Shows the saver on every output now and runs until a key, a button or
    // a touch goes down or the pointer moves (status 0), SIGTERM or --stop
    // comes (status 0) or the compositor is lost (status 1, with one line on
    // standard error). While a lock screen holds the session it shows
    // nothing and ends at once (status 0).
    int RunOnce();
    // Shows the saver after `seconds` idle seconds (unless the session is
    // locked then) and hides it on activity or --stop, until SIGTERM or a
    // lost compositor.
    int RunIdle(int seconds);

    struct Output;
    struct Seat;

private:
    int loop();
    void show();
    // Shows it unless a lock screen holds the session; whether it did.
    bool showUnlessLocked();
    void hide();
    void activity();
    void refreshSurfaces();
    std::string lostCompositor() const;
    // The name of the output whose saver surface that is, or empty.
    std::string outputShowing(wl_surface* surface) const;

    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    SurfaceGlobals globals_;
    ext_idle_notifier_v1* idleNotifier_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    ext_idle_notification_v1* idleNotification_ = nullptr;
    org_kde_kwin_idle_timeout* kdeIdleTimeout_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<std::unique_ptr<Seat>> seats_;

    uint32_t inputInhibitName_ = 0;  // the input inhibitor's global, 0 when none is offered
    bool idleMode_ = false;
    bool shown_ = false;
    bool finished_ = false;
    int timerFd_ = -1;
    int signalFd_ = -1;
    std::string problem_;  // what ends the program with status 1
};

}  // namespace wayland
