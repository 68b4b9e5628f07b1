// Who may do what with the settings file survives a save: its access ACL
// (named users and groups, the owning group's own bits beneath a wider
// mask) and its extended attributes are on the temporary file before its
// first byte and on the file afterwards, and no mode is ever wider.
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/FileFaults.h"
#include "roll/CreditSet.h"
#include "settings/WriteSettings.h"
#include "tests/RewriteSets.h"
#include "tests/TempDrive.h"

namespace fs = std::filesystem;
using platform::testing::AtFileStep;
using platform::testing::FileStep;

namespace {

using Attributes = std::map<std::string, std::string>;

// The access ACL in its short text form ("user::rw-,user:4321:rw-,..."),
// "(none)" when the file has only its mode.
std::string aclOf(const fs::path& path) {
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl) return std::string("(unreadable: ") + std::strerror(errno) + ")";
    std::string text = "(none)";
    // acl_equiv_mode gives 1 when the ACL says more than the mode bits can, and 0 when the two are
    // equivalent.
    if (acl_equiv_mode(acl, nullptr) == 1) {
        // Numeric ids keep the text the same on a machine where 4321 or 4322 happens to have a
        // name.
        char* words = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
        text = words ? words : "(cannot be told)";
        acl_free(words);
    }
    acl_free(acl);
    return text;
}

bool setAcl(const fs::path& path, const char* text) {
    acl_t acl = acl_from_text(text);
    if (!acl) return false;
    const bool done = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    return done;
}

// The user.* attributes and their values.
Attributes attributesOf(const fs::path& path) {
    Attributes found;
    std::vector<char> names(65536);
    const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
    // The list holds names one after another, each ended by a NUL, so "user.empty" takes 11 bytes.
    // On failure the size is -1, the loop does not run and the map stays empty.
    for (ssize_t at = 0; at < size;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        // Other namespaces are left out; Linux shows the ACL itself in one of them, and aclOf
        // compares that.
        if (name.rfind("user.", 0) != 0) continue;
        std::vector<char> value(65536);
        const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        found[name] = got < 0 ? "(unreadable)" : std::string(value.data(), static_cast<std::size_t>(got));
    }
    return found;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}  // namespace

TEST(FileAccess, AclAndAttributesKeptFromTheFirstByteOn) {
    const struct {
        const char* name;
        // Set before the ACL, which then changes what stat shows, because under an ACL the group
        // bits are the mask. In the first case 0640 becomes 0660 although the owning group may
        // only read, so a save that copied the mode alone would let that group write.
        mode_t mode;
        const char* acl;  // null: the mode alone
        Attributes attributes;
    } cases[] = {
        {"a named user may write; the owning group only read, beneath a mask that lets write", 0640,
         "u::rw-,u:4321:rw-,g::r--,m::rw-,o::---", {{"user.origin", "another program"}, {"user.empty", ""}}},
        {"a named group reads, the owning group nothing", 0600, "u::rw-,g::---,g:4322:r--,m::r--,o::r--", {}},
        {"the mode alone, with attributes", 0604, nullptr,
         {{"user.checksum", std::string("\x00\x01\xFF binary", 10)}, {"user.long", std::string(3000, 'v')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        TempDrive::Write(drive.Settings(), rewrite::OtherSections());
        // Has to come before the ACL: on a file that has one, chmod would change its mask.
        ASSERT_EQ(chmod(drive.Settings().c_str(), c.mode), 0);
        if (c.acl) {
            ASSERT_TRUE(setAcl(drive.Settings(), c.acl)) << std::strerror(errno);
        }
        for (const auto& [name, value] : c.attributes)
            ASSERT_EQ(setxattr(drive.Settings().c_str(), name.c_str(), value.data(), value.size(), 0), 0)
                << name << ": " << std::strerror(errno);
        const std::string acl = aclOf(drive.Settings());
        // Read back and not taken from the table, as the ACL may have altered it.
        const mode_t mode = modeOf(drive.Settings());
        const Attributes attributes = attributesOf(drive.Settings());
        // Confirms the starting state; comparing two empty maps after the save would prove
        // nothing.
        ASSERT_EQ(attributes, c.attributes);
        if (c.acl) {
            ASSERT_NE(acl, "(none)");
        }

        // The first write of the temporary file: what it has then.
        std::vector<std::string> temporary;
        std::string aclDuring;
        mode_t modeDuring = 0;
        Attributes attributesDuring;
        // Runs inside the save and only collects values; the checks follow afterwards. If there is
        // not exactly one temporary file it stops, and the size check below reports that, as it
        // does when the step was never reached.
        AtFileStep(FileStep::Write, [&] {
            temporary = drive.TemporaryFiles();
            if (temporary.size() != 1) return;
            const fs::path path = drive.Root() / "Windows" / temporary[0];
            aclDuring = aclOf(path);
            modeDuring = modeOf(path);
            attributesDuring = attributesOf(path);
        });
        roll::CreditSet set = rewrite::Tagged(1, 1);
        settings::WriteSettings(set);
        // The hook refers to variables of this pass, so it has to go before they do.
        platform::testing::ClearFileFaults();
        ASSERT_EQ(temporary.size(), 1u);
        EXPECT_EQ(aclDuring, acl);
        EXPECT_EQ(modeDuring, mode);
        EXPECT_EQ(attributesDuring, c.attributes);

        // Shows that the save really changed the content: one that did nothing would keep the
        // access unchanged as well.
        EXPECT_NE(TempDrive::Read(drive.Settings()).find("Writer 1 save 1"), std::string::npos);
        EXPECT_EQ(aclOf(drive.Settings()), acl);
        EXPECT_EQ(modeOf(drive.Settings()), mode);
        EXPECT_EQ(attributesOf(drive.Settings()), c.attributes);
    }
}
