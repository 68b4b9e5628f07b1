#pragma once
// Files and folders of an end-to-end test: all inside temporary folders of
// the test program's own, removed when it ends.
#include <string>

namespace e2e {

// The folder the built programs are in.
std::string BinDir();
// A fresh empty folder under /tmp, removed when the test program ends.
std::string MakeTempDir();
// Where a test saves a screenshot for people to look at: a file of that name
// in the test program's temporary folder, or in $QUORVANE_E2E_SHOTS when
// that is set (to keep them).
std::string ShotPath(const std::string& name);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace e2e
