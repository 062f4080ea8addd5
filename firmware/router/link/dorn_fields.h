// Where things lie in a card-link packet; shared by its encoders, decoders and framer.
#pragma once

#include <cstddef>

namespace zor::dorn_fields {

inline constexpr size_t kStartAt = 0;
inline constexpr size_t kLengthAt = 1;
inline constexpr size_t kCommandAt = 2;
inline constexpr size_t kPayloadAt = 3;

inline constexpr int kLowBits = 7;
inline constexpr unsigned kLowMask = 0x7f;
inline constexpr unsigned kNumberLimit = 1024;

// The two shares of a high byte.
inline constexpr int kUpperShift = 4;
inline constexpr int kLowerShift = 0;

constexpr unsigned High(unsigned number) { return number >> kLowBits; }

}  // namespace zor::dorn_fields
