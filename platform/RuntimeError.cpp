/*
 * Turns an error number into an exception and into the text reported for it. Raise throws a
 * RuntimeError, whose constructor fetches the message for the number from ErrorMessage and keeps
 * it as what(). Report later joins number, message and detail.
 */
#include "platform/RuntimeError.h"

namespace platform {

std::string ErrorMessage(int number) {
    switch (number) {
    case Err::InvalidProcedureCall: return "Invalid procedure call or argument";
    case Err::Overflow: return "Overflow";
    case Err::SubscriptOutOfRange: return "Subscript out of range";
    case Err::BadFileNameOrNumber: return "Bad file name or number";
    case Err::FileNotFound: return "File not found";
    case Err::BadFileMode: return "Bad file mode";
    case Err::FileAlreadyOpen: return "File already open";
    case Err::DeviceIOError: return "Device I/O error";
    case Err::FileAlreadyExists: return "File already exists";
    case Err::DiskFull: return "Disk full";
    case Err::InputPastEndOfFile: return "Input past end of file";
    case Err::PermissionDenied: return "Permission denied";
    case Err::PathFileAccessError: return "Path/File access error";
    case Err::PathNotFound: return "Path not found";
    case Err::ControlArrayElementMissing: return "Control array element doesn't exist";
    case Err::ObjectAlreadyLoaded: return "Object already loaded";
    case Err::InvalidPropertyValue: return "Invalid property value";
    // A number without a case, such as 7, gets this text, so a RuntimeError can carry any number.
    default: return "Application-defined or object-defined error";
    }
}

RuntimeError::RuntimeError(int number, std::string detail)
    : std::runtime_error(ErrorMessage(number)), number_(number), detail_(std::move(detail)) {}

std::string RuntimeError::Report() const {
    std::string text = "Run-time error '" + std::to_string(number_) + "': " + what();
    // Number 53 with detail "a.txt" ends in "File not found (a.txt)"; an empty detail leaves no
    // empty brackets behind.
    if (!detail_.empty()) text += " (" + detail_ + ")";
    return text;
}

void Raise(int number, std::string detail) { throw RuntimeError(number, std::move(detail)); }

}  // namespace platform
