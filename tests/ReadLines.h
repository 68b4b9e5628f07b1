#pragma once
// Reading a file of the tests' own back line by line through the file layer:
// c:\Windows\Lines.txt on the test's drive, under file number 1.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/TempDrive.h"

namespace readlines {

inline const char* const kPath = "c:\\Windows\\Lines.txt";

// Writes `bytes` to kPath and reads them back: the lines LineInput gives.
inline std::vector<std::string> ReadAll(const std::string& bytes) {
    using namespace platform;
    TempDrive::Write(std::filesystem::path(std::getenv("QUORVANE_DRIVE_C")) / "Windows" / "Lines.txt", bytes);
    Open(kPath, OpenMode::Input, 1);
    std::vector<std::string> lines;
    while (!EndOfFile(1)) lines.push_back(LineInput(1));
    Close(1);
    return lines;
}

}  // namespace readlines
