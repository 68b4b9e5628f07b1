#pragma once
// Inside the POSIX file layer: the save lock, an exclusive flock on the
// settings file's folder (the folder is never renamed, so every writer of
// the file meets the same lock; a lock on the file itself would move away
// with it at the rename).
#include <chrono>
#include <string>

namespace platform::posix {

// Waits for the lock in the kernel's queue, so that waiters are served as
// the lock comes free rather than by who polls at the right moment; gives
// up after `wait`. True once it is held (closing `folderFd` drops it).
// Raises for any error but waiting too long.
bool LockFolder(int folderFd, const std::string& folder, std::chrono::milliseconds wait);

}  // namespace platform::posix
