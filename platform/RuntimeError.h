#pragma once
// Run-time errors carry the classic error number and message. The detail says
// what the error was about (a file's host path and the system's reason).
#include <stdexcept>
#include <string>

namespace platform {

namespace Err {
constexpr int InvalidProcedureCall = 5;
constexpr int Overflow = 6;
constexpr int SubscriptOutOfRange = 9;
constexpr int BadFileNameOrNumber = 52;
constexpr int FileNotFound = 53;
constexpr int BadFileMode = 54;
constexpr int FileAlreadyOpen = 55;
constexpr int DeviceIOError = 57;
constexpr int FileAlreadyExists = 58;
constexpr int DiskFull = 61;
constexpr int InputPastEndOfFile = 62;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccessError = 75;
constexpr int PathNotFound = 76;
constexpr int ControlArrayElementMissing = 340;
constexpr int ObjectAlreadyLoaded = 360;
constexpr int InvalidPropertyValue = 380;
}  // namespace Err

// The standard message for an error number ("File not found" for 53).
std::string ErrorMessage(int number);

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, std::string detail = {});
    int Number() const { return number_; }
    const std::string& Detail() const { return detail_; }
    // "Run-time error '53': File not found (detail)" as reported to the user.
    std::string Report() const;

private:
    int number_;
    std::string detail_;
};

[[noreturn]] void Raise(int number, std::string detail = {});

}  // namespace platform
