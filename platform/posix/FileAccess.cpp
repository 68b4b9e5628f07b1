#include "platform/posix/FileAccess.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/detail/FileTable.h"
#include "platform/RuntimeError.h"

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

std::string userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry && entry->pw_name ? "user " + std::string(entry->pw_name) + " (uid " + std::to_string(uid) + ")"
                                   : "uid " + std::to_string(uid);
}

std::string groupName(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry && entry->gr_name ? "group " + std::string(entry->gr_name) + " (gid " + std::to_string(gid) + ")"
                                   : "gid " + std::to_string(gid);
}

// The new file gets the old one's owner and group, whatever it got when it
// was made (this user's own, or the folder's group in a setgid folder).
// Where the process may not give it them, the old file is not replaced: a
// file that changed hands, or went over to another group, would let others
// in, or shut out those who had access.
void keepOwnerAndGroup(const struct stat& old, int fd, const std::string& path, const std::string& target) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) detail::RaiseFor(errno, path);
    if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
    const int err = errno;
    if (err != EPERM) detail::RaiseFor(err, path);
    if (made.st_uid == old.st_uid)
        detail::RaiseFor(Err::PermissionDenied, 0, target,
                         "belongs to " + groupName(old.st_gid) + ", which this user is not in; the file that a "
                         "save puts in its place would belong to another group, so the file is not replaced, "
                         "nothing was written");
    detail::RaiseFor(Err::PermissionDenied, 0, target,
                     "belongs to " + userName(old.st_uid) + "; the file that a save puts in its place would be "
                     "this user's own, so the file is not replaced, nothing was written");
}

// The old file had its mode alone: so has the new one. A folder's default
// ACL gave the new file entries of its own when it was made; they go.
void removeInheritedAcl(int fd, mode_t mode, const std::string& path) {
    acl_t made = ::acl_get_fd(fd);
    if (!made) return;  // no ACLs here
    const bool extended = ::acl_equiv_mode(made, nullptr) == 1;
    ::acl_free(made);
    if (!extended) return;
    acl_t plain = ::acl_from_mode(mode);
    if (!plain) detail::RaiseFor(errno, path);
    const int err = ::acl_set_fd(fd, plain) == 0 ? 0 : errno;
    ::acl_free(plain);
    if (err) detail::RaiseFor(err, path);
}

}  // namespace

mode_t CreationMode(const struct stat* old) { return old ? (old->st_mode & 0700) : 0666; }

void CopyAccess(int oldFd, const struct stat& old, int fd, const std::string& path, const std::string& target) {
    keepOwnerAndGroup(old, fd, path, target);
    copyAttributes(oldFd, fd, path);

    // A settings file is no program: a set-user-ID or set-group-ID bit is
    // not given to a file this process makes.
    mode_t mode = old.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID);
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
        } else {
            removeInheritedAcl(fd, mode, path);
        }
        ::acl_free(acl);
    }
    if (const int err = Attempt(FileStep::Chmod, [&] { return ::fchmod(fd, mode); })) detail::RaiseFor(err, path);
}

}  // namespace platform::posix
