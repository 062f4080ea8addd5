// A block medium as the FAT code sees it: a geometry and one transfer routine. The CompactFlash
// card is one (storage/iomedia.h); a byte array will do as well.
#pragma once

#include <cstdint>

namespace zor {

// The values are the SCSI operation codes of the transfers.
enum class MediaOp : uint8_t { kRead = 0x28, kWrite = 0x2a };

struct media {
  uint32_t sec_size;  // Bytes per sector.
  uint32_t num_sec;
  uint16_t cylinders;
  uint8_t heads;
  uint8_t sectors;  // Per track.

  // Moves `count` sectors, all of them on the medium. Returns `count`, or -1. A write leaves
  // `buffer` unchanged.
  int (*action)(media& medium, uint32_t sector, uint8_t* buffer, uint32_t count, MediaOp op);
  void* context;  // For `action`.
};

// Both return `count`, or -1 when the device failed.
inline int media_read(media& medium, uint32_t sector, uint8_t* buffer, uint32_t count) {
  return medium.action(medium, sector, buffer, count, MediaOp::kRead);
}
inline int media_write(media& medium, uint32_t sector, const uint8_t* buffer, uint32_t count) {
  return medium.action(medium, sector, const_cast<uint8_t*>(buffer), count, MediaOp::kWrite);
}

}  // namespace zor
