// libFuzzer target: the settings reader over arbitrary settings file bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzDrive.h"
#include "fuzz/SettingsProperties.h"

// libFuzzer calls this once before any input, so the drive folder is chosen before CheckReader
// writes its first file.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseFuzzDrive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = fuzzcheck::CheckReader({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "property failed: %s\n", failure.c_str());
        // Aborting makes libFuzzer report a crash and keep the input that broke the property.
        std::abort();
    }
    return 0;
}
