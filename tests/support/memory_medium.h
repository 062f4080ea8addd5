// A block medium over plain bytes, for running the FAT code without a kernel or a simulator.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "base/assert.h"
#include "base/pinned.h"
#include "storage/media.h"

namespace zor::test {

class MemoryMedium : public media, Pinned {
 public:
  static constexpr uint32_t kSectorSize = 512;
  static constexpr int64_t kNever = -1;

  explicit MemoryMedium(std::span<uint8_t> bytes)
      : media{.sec_size = kSectorSize,
              .num_sec = static_cast<uint32_t>(bytes.size() / kSectorSize),
              .cylinders = 0,
              .heads = 16,
              .sectors = 63,
              .action = Transfer,
              .context = this},
        bytes_(bytes) {}

  uint8_t* Sector(uint32_t number) { return &bytes_[size_t{number} * kSectorSize]; }

  // After this many more sectors written the power is gone: every transfer fails.
  int64_t writes_until_power_cut = kNever;
  // After this many more transfers, one fails without moving anything.
  int64_t transfers_until_glitch = kNever;

 private:
  static int Transfer(media& medium, uint32_t sector, uint8_t* buffer, uint32_t count, MediaOp op) {
    auto& self = *static_cast<MemoryMedium*>(medium.context);
    ZOR_ASSERT(uint64_t{sector} + count <= medium.num_sec);
    if (self.transfers_until_glitch != kNever && self.transfers_until_glitch-- == 0) return -1;
    for (uint32_t i = 0; i < count; ++i, buffer += kSectorSize) {
      if (self.writes_until_power_cut == 0) return -1;
      if (op == MediaOp::kRead) {
        std::memcpy(buffer, self.Sector(sector + i), kSectorSize);
      } else {
        std::memcpy(self.Sector(sector + i), buffer, kSectorSize);
        if (self.writes_until_power_cut != kNever) --self.writes_until_power_cut;
      }
    }
    return static_cast<int>(count);
  }

  std::span<uint8_t> bytes_;
};

}  // namespace zor::test
