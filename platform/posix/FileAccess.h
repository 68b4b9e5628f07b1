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

// Gives the new file `fd` (at `path`, for messages) the access of the old
// file open as `oldFd`, before anything is written to it: owner and group
// where the process may (a user who is not the owner keeps the group when
// he belongs to it), the extended attributes, the access ACL and the mode,
// setuid/setgid/sticky bits too. A file system without ACLs or extended
// attributes is no error, and attributes only the system may set (security.,
// trusted.) are left out when the process may not. Where the ACL cannot be
// kept the mode is narrowed to what the owning group really had: the new
// file never gives anyone more than the old one did.
void CopyAccess(int oldFd, const struct stat& old, int fd, const std::string& path);

}  // namespace platform::posix
