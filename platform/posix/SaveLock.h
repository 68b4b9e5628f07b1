#pragma once
// Inside the POSIX file layer: the save lock, an exclusive flock on the
// hidden lock file kQueueName in the settings file's folder (created when
// missing, never written, never renamed, and left there, so every writer of
// the file meets the same lock; a lock on the settings file itself would
// move away with it at the rename), taken first come, first served. The
// lock file may be opened only by this user and those who may change the
// folder anyway: anyone who may open a file may hold a flock on it, so a
// lock on the folder itself could be held by any account that may read the
// folder, and stop every save.
//
// The kernel wakes every waiter of a flock when it comes free and any of
// them may win, so a save can lose again and again. Saves therefore line up
// first in a queue: byte-range locks on the same file. A save takes a
// ticket, the byte after the highest ticket held, while it holds byte 0 of
// that file; waits until no byte before its own is held; then takes the
// flock. Every lock goes with the process that holds it, so a save that
// dies, in the queue or holding the lock, stalls nobody; one that stands
// first but leaves the flock free for a second (stopped while it waited) is
// passed by, and those behind keep their order. Where the file system has
// no byte-range locks, a save waits for the flock alone; where the lock
// file cannot be opened at all, for a flock on the folder.
#include <chrono>
#include <string>

namespace platform::posix {

inline constexpr const char* kQueueName = ".quorvane-save-lock";

// Waits its turn for the lock; gives up after `wait` in all. True once it
// is held: closing `folderFd`, and then `queueFd` (the lock file, -1 when
// it could not be opened), drops it and lets the next save in. `lockName`
// tells what was locked ("the save lock /.../.quorvane-save-lock"), for a
// message. Raises for any error but waiting too long.
bool LockFolder(int folderFd, const std::string& folder, std::chrono::milliseconds wait, int& queueFd,
                std::string& lockName);

}  // namespace platform::posix
