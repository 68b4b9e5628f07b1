#pragma once
// Whether a lock screen holds the session, on compositors where a lock
// screen makes itself known only by holding the input inhibitor
// (zwlr_input_inhibit_manager_v1, as swaylock does on sway 1.7).
//
// No protocol lets a client ask whether the session is locked. What can be
// learnt is whether the inhibitor is free: a second, short connection asks
// for it; the compositor refuses (a protocol error, which ends only that
// connection) when a lock screen holds it, and otherwise it is given back
// at once, within the same round trip, the only one the probe makes.
#include <cstdint>

namespace wayland {

enum class LockState { Unlocked, Locked, Unknown };

// Connects anew to the display the environment names (WAYLAND_DISPLAY) and
// binds the inhibitor's manager by the global name the program's own
// registry announced it with: a global's name is the compositor's, the same
// on every connection.
LockState ProbeInputInhibitor(uint32_t managerName);

}  // namespace wayland
