#include "platform/posix/FileAccess.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/detail/FileTable.h"

namespace platform::posix {

namespace {

using detail::Attempt;
using detail::FileStep;

bool unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

bool startsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// The names of the file's extended attributes, or none where the file
// system has none.
std::vector<std::string> attributeNames(int fd) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) return {};
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return {};  // grew meanwhile: ask again
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

void copyAttributes(int oldFd, int fd, const std::string& path) {
    for (const std::string& name : attributeNames(oldFd)) {
        // The ACL is copied as an ACL, below.
        if (startsWith(name.c_str(), "system.posix_acl_")) continue;
        std::vector<char> value;
        ssize_t size = ::fgetxattr(oldFd, name.c_str(), nullptr, 0);
        if (size < 0) continue;  // gone meanwhile, or not readable by us
        value.resize(static_cast<std::size_t>(size));
        size = ::fgetxattr(oldFd, name.c_str(), value.data(), value.size());
        if (size < 0) continue;
        const int err =
            ::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) == 0 ? 0 : errno;
        if (!err || unsupported(err)) continue;
        // The system's own attributes need a privilege the process may lack.
        if ((err == EPERM || err == EACCES) && !startsWith(name.c_str(), "user.")) continue;
        detail::RaiseFor(err, path);
    }
}

// The permission bits the ACL's owning-group entry really grants: its own
// bits within the mask.
mode_t owningGroupBits(acl_t acl) {
    acl_permset_t group = nullptr, mask = nullptr;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0) continue;
        if (tag == ACL_GROUP_OBJ) acl_get_permset(entry, &group);
        if (tag == ACL_MASK) acl_get_permset(entry, &mask);
    }
    auto bits = [](acl_permset_t set) -> mode_t {
        if (!set) return 07;
        return (acl_get_perm(set, ACL_READ) == 1 ? 04 : 0) | (acl_get_perm(set, ACL_WRITE) == 1 ? 02 : 0) |
               (acl_get_perm(set, ACL_EXECUTE) == 1 ? 01 : 0);
    };
    return static_cast<mode_t>((bits(group) & bits(mask)) << 3);
}

}  // namespace

mode_t CreationMode(const struct stat* old) { return old ? (old->st_mode & 0700) : 0666; }

void CopyAccess(int oldFd, const struct stat& old, int fd, const std::string& path) {
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    copyAttributes(oldFd, fd, path);

    mode_t mode = old.st_mode & 07777;
    // With an extended ACL the group bits of the mode are the ACL's mask.
    // Set on the new file, the ACL brings the named entries and the owning
    // group's own bits; the mode set after it then leaves the mask as it was.
    if (acl_t acl = ::acl_get_fd(oldFd)) {
        if (::acl_equiv_mode(acl, nullptr) == 1) {
            const int err = ::acl_set_fd(fd, acl) == 0 ? 0 : errno;
            if (err) {
                if (!unsupported(err)) {
                    ::acl_free(acl);
                    detail::RaiseFor(err, path);
                }
                mode = (mode & ~mode_t(070)) | owningGroupBits(acl);
            }
        }
        ::acl_free(acl);
    }
    if (const int err = Attempt(FileStep::Chmod, [&] { return ::fchmod(fd, mode); })) detail::RaiseFor(err, path);
}

}  // namespace platform::posix
