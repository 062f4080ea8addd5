// The image directory: named, checksummed files at the start of the flash's compressed-image area.
// The FPGA's bit stream is one of them. docs/flash.md has the format.
#pragma once

#include <cstdint>
#include <string_view>

namespace zor {

// Where the compressed-image area starts on p3x and on c3 chips.
inline constexpr uint32_t FLASHDIR_PRIMARY = 0x40000;
inline constexpr uint32_t FLASHDIR_SECONDARY = 0x20000;

// Searches the directory at either place. Returns the device offset of the file's data and stores
// its size; returns 0 if it is missing or anything on the way to it is damaged.
uint32_t flashdir_find(std::string_view name, uint32_t* size);

}  // namespace zor
