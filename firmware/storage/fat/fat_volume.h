// A FAT volume: making one, mounting one, and moving its sectors.
//
// None of the FAT code is reentrant; the file system handler's mutex serialises every call.
#pragma once

#include <array>
#include <cstdint>

#include "storage/fat/fat_file.h"
#include "storage/fat/fat_layout.h"
#include "storage/media.h"

namespace zor {

enum class FatType : uint8_t { kFat12, kFat16, kFat32 };

// The piece of the FAT that is in memory.
struct FatWindow {
  static constexpr uint32_t kSize = 32768;
  enum class State : uint8_t { kEmpty, kClean, kDirty };

  State state;
  uint32_t first_sector;
  uint32_t sector_count;
  alignas(4) std::array<uint8_t, kSize> bytes;
  std::array<bool, kSize / fat::kMinSectorSize> dirty;
};

// Sector numbers count units of BytsPerSec from the volume's boot sector, unless they say
// otherwise.
struct fat_volume_t {
  zor::media* media;
  uint32_t start;  // In sectors of the medium,
  uint32_t size;   // as is this.
  FatType type;
  uint32_t BytsPerSec;
  uint32_t root_entries;
  uint32_t root_sectors;
  uint32_t fat_size;
  uint32_t fat_count;
  uint32_t sectors_per_cluster;
  uint32_t reserved_sectors;
  uint32_t first_root_sector;
  uint32_t first_data_sector;
  uint32_t total_sectors;
  uint32_t data_sectors;
  uint32_t cluster_count;  // No more than the FAT has entries for.
  uint32_t entry_nibbles;
  uint32_t root_cluster;  // kFatFixedRoot unless FAT32.
  uint32_t info_sector;   // FAT32's FSInfo while it may hold a free count; else 0.
  uint32_t discards;      // Files removed or emptied so far.
  FatWindow window;
  fat_file_t directory;  // The one that the running operation works in; too big for a stack.

  uint32_t cluster_size() const { return sectors_per_cluster * BytsPerSec; }
  bool HasCluster(uint32_t cluster) const {
    return cluster >= fat::kFirstCluster && cluster - fat::kFirstCluster < cluster_count;
  }
  uint32_t ClusterSector(uint32_t cluster) const {
    return first_data_sector + (cluster - fat::kFirstCluster) * sectors_per_cluster;
  }
};

// Writes a partition table and an empty volume with one FAT: FAT16 up to 2 GiB, FAT32 above.
// Returns 0, or -1 when the medium is too small (about 4 MiB) or fails.
int fat_format(media& medium);

// Fills `volume` from the first FAT partition, or from sector 0 when there is none. Returns 0, or
// -1 when the medium fails or holds no plausible volume. `media_check` adds fat_media_check.
int fat_mount(media& medium, fat_volume_t& volume, bool media_check);

// Reports on the console every cluster whose FAT entry is invalid or that has not exactly one
// reference from the FAT and the root directory. Changes nothing; takes quadratic time.
void fat_media_check(fat_volume_t& volume);

// Both return the sectors transferred: fewer at the end of the medium, 0 after an error.
uint32_t sector_read(fat_volume_t& volume, uint32_t sector, uint8_t* buffer, uint32_t count);
uint32_t sector_write(fat_volume_t& volume, uint32_t sector, const uint8_t* buffer, uint32_t count);

// Clears `count` sectors of a medium. False when it fails.
bool ZeroMediaSectors(media& medium, uint32_t first, uint32_t count);
// Clears a cluster on the medium. False when that fails.
bool ZeroCluster(fat_volume_t& volume, uint32_t cluster);

// Whether the FAT code can work with sectors of this size.
bool IsValidSectorSize(uint32_t size);

}  // namespace zor
