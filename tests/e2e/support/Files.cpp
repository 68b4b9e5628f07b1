/*
 * Temporary folders are entered in one list for the whole program, and the list's destructor
 * deletes them at a normal exit. Files are read and written whole, as raw bytes; one that cannot
 * be opened reads as empty text.
 */
#include "tests/e2e/support/Files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace e2e {

std::string BinDir() { return QUORVANE_BIN_DIR; }

namespace {
// Removes the folders the tests made when the test program ends.
struct TempDirs {
    std::vector<std::string> made;
    ~TempDirs() {
        std::error_code ignored;
        for (const auto& dir : made) std::filesystem::remove_all(dir, ignored);
    }
};
TempDirs& tempDirs() {
    // Made at the first use, so it is ready whenever a folder is first asked for.
    static TempDirs dirs;
    return dirs;
}
}  // namespace

std::string MakeTempDir() {
    // A writable array, because mkdtemp puts the real name over the X's and returns a pointer into
    // it.
    char pattern[] = "/tmp/quorvane-e2e-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return "";
    tempDirs().made.emplace_back(made);
    return made;
}

std::string ShotPath(const std::string& name) {
    if (const char* keep = std::getenv("QUORVANE_E2E_SHOTS"); keep && *keep) return std::string(keep) + "/" + name;
    // Made once, so that later screenshots land in the same folder.
    static const std::string folder = MakeTempDir();
    return folder + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace e2e
