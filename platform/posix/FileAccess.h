#pragma once
// Inside the POSIX file layer: who may do what with a file that takes the
// place of another one.
#include <sys/stat.h>

#include <string>

namespace platform::posix {

// The mode a temporary file is created with: the old file's owner bits
// alone, so that nobody else may open it before CopyAccess has given it the
// old file's access.
mode_t CreationMode(const struct stat* old);

// Gives the new file `fd` (at `path`) the access of the old file open as
// `oldFd` (at `target`), before anything is written to it: exactly its
// owner and group, or the save is refused (naming `target`) where the
// process may not give them; the extended attributes; the access ACL, or
// none when the old file had none (a folder's default ACL gives a new file
// entries of its own); and the mode, with the sticky bit, not a setuid or
// setgid bit. A file system without ACLs or extended attributes is no
// error, and attributes only the system may set (security., trusted.) are
// left out when the process may not. Where the ACL cannot be kept the mode
// is narrowed to what the owning group really had: the new file never
// gives anyone more than the old one did.
void CopyAccess(int oldFd, const struct stat& old, int fd, const std::string& path, const std::string& target);

}  // namespace platform::posix
