#pragma once
// Inside the POSIX file layer: the save lock, an exclusive flock on the
// settings file's folder (the folder is never renamed, so every writer of
// the file meets the same lock; a lock on the file itself would move away
// with it at the rename), taken first come, first served.
//
// The kernel wakes every waiter of a flock when it comes free and any of
// them may win, so a save can lose again and again. Saves therefore line up
// first in a queue: byte-range locks on the hidden file kQueueName in the
// same folder (created when missing, never written, and left there). A save
// takes a ticket, the byte after the highest ticket held, while it holds
// byte 0 of that file; waits until no byte before its own is held; then
// takes the flock. Every lock goes with the process that holds it, so a
// save that dies, in the queue or holding the lock, stalls nobody; one
// that stands first but leaves the flock free for a second (stopped while
// it waited) is passed by, and those behind keep their order. Where
// that file cannot be used (no byte-range locks on the file system, no
// right to open it), a save waits for the flock alone; builds that know no
// queue take the same flock, so they still take turns with these.
#include <chrono>
#include <string>

namespace platform::posix {

inline constexpr const char* kQueueName = ".quorvane-save-queue";

// Waits its turn for the lock; gives up after `wait` in all. True once it
// is held: closing `folderFd` drops it, and then `queueFd` (this save's
// place in the queue, -1 when it has none) is to be closed, which lets the
// next save in. Raises for any error but waiting too long.
bool LockFolder(int folderFd, const std::string& folder, std::chrono::milliseconds wait, int& queueFd);

}  // namespace platform::posix
