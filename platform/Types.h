#pragma once
// The value types of the forms run time: 16-bit integers, single-precision
// positions, 32-bit colour values and 16-bit booleans (True is -1).
#include <cstdint>

namespace platform {

using Integer = std::int16_t;
using Long = std::int32_t;
using Single = float;
using Boolean = std::int16_t;

constexpr Boolean True = -1;
constexpr Boolean False = 0;

}  // namespace platform
