/*
 * Mounts a volume and moves its sectors. fat_mount finds where the volume starts, then
 * ReadGeometry derives the layout from the boot sector and ReadType the FAT type from the cluster
 * count; each step uses fields that earlier ones have set. sector_read and sector_write share
 * Transfer, which turns volume sectors into sectors of the medium and cuts requests at its end.
 * The clearing functions write to the medium directly.
 */
#include "storage/fat/fat_volume.h"

#include <algorithm>
#include <bit>

#include "base/assert.h"
#include "base/byte_order.h"
#include "storage/fat/fat_env.h"

namespace zor {
namespace {

using namespace fat;

constexpr uint32_t kMinFat16Clusters = 4085;
constexpr uint32_t kMinFat32Clusters = 65525;
// The last cluster is then 0x0ffffff6, one below the bad cluster mark, so no cluster number can be
// taken for a mark.
constexpr uint32_t kMaxFat32Clusters = 0x0ffffff5;

alignas(4) constexpr std::array<uint8_t, kMaxSectorSize> kZeros{};

uint32_t MediaSectorsPerSector(const fat_volume_t* fs) {
  ZOR_ASSERT(fs->BytsPerSec >= fs->media->sec_size);
  return fs->BytsPerSec / fs->media->sec_size;
}

uint32_t Transfer(fat_volume_t& volume, uint32_t sector, uint8_t* buffer, uint32_t count,
                  MediaOp op) {
  media& medium = *volume.media;
  const uint32_t ratio = MediaSectorsPerSector(&volume);
  // Counts whole volume sectors only: with a ratio of 8, 1003 sectors left on the medium make 125.
  const uint32_t sectors_on_medium = (medium.num_sec - volume.start) / ratio;
  if (sector >= sectors_on_medium || count == 0) return 0;
  count = std::min(count, sectors_on_medium - sector);
  return medium.action(medium, volume.start + sector * ratio, buffer, count * ratio, op) < 0
             ? 0
             : count;
}

// The size is checked before the read because `buffer` must hold a whole sector of the medium.
bool ReadSignedSector(media& medium, uint32_t sector, uint8_t* buffer) {
  return IsValidSectorSize(medium.sec_size) && sector < medium.num_sec &&
         media_read(medium, sector, buffer, 1) == 1 &&
         LoadLe16(buffer + kSignatureOffset) == kSignature;
}

// The first match wins. Without one, `start` and `size` keep what the caller has put there.
bool FindPartition(const uint8_t* master_boot_record, fat_volume_t& volume) {
  for (size_t i = 0; i < partition::kCount; ++i) {
    const uint8_t* entry = master_boot_record + partition::kTableOffset + i * partition::kEntrySize;
    const uint8_t type = entry[partition::kType];
    if (type == partition::kTypeFat12 || type == partition::kTypeSmallFat16 ||
        type == partition::kTypeFat16) {
      volume.start = LoadLe32(entry + partition::kFirstSector);
      volume.size = LoadLe32(entry + partition::kSectorCount);
      return true;
    }
  }
  return false;
}

// Takes the sizes from the boot sector. False when they are impossible or leave the medium.
bool ReadGeometry(const uint8_t* boot, fat_volume_t& volume) {
  const media& medium = *volume.media;
  volume.sectors_per_cluster = boot[bpb::kSectorsPerCluster];
  volume.reserved_sectors = LoadLe16(boot + bpb::kReservedSectors);
  volume.fat_count = boot[bpb::kFatCount];
  volume.root_entries = LoadLe16(boot + bpb::kRootEntries);
  volume.fat_size = LoadLe16(boot + bpb::kFatSize16);
  // A zero 16-bit field means that the value is in the 32-bit one; the total below works alike.
  if (volume.fat_size == 0) volume.fat_size = LoadLe32(boot + bpb::kFatSize32);
  volume.total_sectors = LoadLe16(boot + bpb::kTotalSectors16);
  if (volume.total_sectors == 0) volume.total_sectors = LoadLe32(boot + bpb::kTotalSectors32);

  // Must come before MediaSectorsPerSector, which asserts this order of sizes. Both sizes are
  // powers of two, so the ratio is whole.
  if (!IsValidSectorSize(volume.BytsPerSec) || volume.BytsPerSec < medium.sec_size) return false;
  if (volume.sectors_per_cluster == 0 || volume.cluster_size() > kFatMaxClusterSize) return false;
  if (volume.reserved_sectors == 0 || volume.fat_count == 0 || volume.fat_size == 0) return false;
  if (volume.total_sectors > (medium.num_sec - volume.start) / MediaSectorsPerSector(&volume)) {
    return false;
  }

  volume.root_sectors = DivideUp(volume.root_entries * kEntrySize, volume.BytsPerSec);
  // In 64 bits, because up to 255 FATs times a 32-bit size could wrap and slip past the next
  // check.
  const uint64_t fats_end = volume.reserved_sectors + uint64_t{volume.fat_count} * volume.fat_size;
  // Leaves at least one data sector, and bounds `fats_end` so that the cast below loses nothing.
  if (fats_end + volume.root_sectors >= volume.total_sectors) return false;
  volume.first_root_sector = static_cast<uint32_t>(fats_end);
  volume.first_data_sector = volume.first_root_sector + volume.root_sectors;
  volume.data_sectors = volume.total_sectors - volume.first_data_sector;
  return true;
}

// The number of clusters decides the type. False when the volume has no root directory.
bool ReadType(const uint8_t* boot, fat_volume_t& volume) {
  const uint32_t clusters = volume.data_sectors / volume.sectors_per_cluster;
  if (clusters < kMinFat16Clusters) {
    volume.type = FatType::kFat12;
    volume.entry_nibbles = 3;
  } else if (clusters < kMinFat32Clusters) {
    volume.type = FatType::kFat16;
    volume.entry_nibbles = 4;
  } else {
    volume.type = FatType::kFat32;
    volume.entry_nibbles = 8;
  }
  // Two nibbles to a byte: 9 sectors of 512 bytes hold 9216 nibbles, so 3072 FAT12 entries, enough
  // for 3070 clusters.
  const uint64_t entries = uint64_t{volume.fat_size} * volume.BytsPerSec * 2 / volume.entry_nibbles;
  volume.cluster_count = static_cast<uint32_t>(
      std::min<uint64_t>({clusters, entries - kFirstCluster, kMaxFat32Clusters}));

  volume.info_sector = 0;
  if (volume.type != FatType::kFat32) {
    volume.root_cluster = kFatFixedRoot;
    return volume.root_entries != 0 && volume.cluster_count != 0;
  }
  const uint32_t info_sector = LoadLe16(boot + bpb::kInfoSector);
  // A number outside the reserved area is ignored, since ForgetFreeCount may write to this sector.
  if (info_sector < volume.reserved_sectors) volume.info_sector = info_sector;
  volume.root_cluster = LoadLe32(boot + bpb::kRootCluster);
  return volume.HasCluster(volume.root_cluster);
}

int Refuse(const char* reason) {
  FatPrint("%s\n", reason);
  return -1;
}

}  // namespace

bool IsValidSectorSize(uint32_t size) {
  return size >= kMinSectorSize && size <= kMaxSectorSize && std::has_single_bit(size);
}

int fat_mount(media& medium, fat_volume_t& volume, bool media_check) {
  constexpr const char* kBadBootSector = "invalid boot parameter block";
  volume.media = &medium;
  volume.start = 0;
  volume.size = medium.num_sec;
  // Drops whatever the window held without writing it, since that belongs to an earlier mount.
  volume.window.state = FatWindow::State::kEmpty;

  // Borrows the directory's buffer, so mounting overwrites what it held.
  uint8_t* const sector = volume.directory.buffer.data();
  if (!ReadSignedSector(medium, 0, sector)) return Refuse("invalid master boot record");
  // Not fatal: `start` is still 0, so sector 0 is read again as the boot sector.
  if (!FindPartition(sector, volume)) FatPrint("no valid partition\n");
  if (!ReadSignedSector(medium, volume.start, sector)) return Refuse(kBadBootSector);

  volume.BytsPerSec = LoadLe16(sector + bpb::kBytesPerSector);
  if (volume.BytsPerSec > kMaxSectorSize) {
    FatPrint("BPB_BytsPerSec %u too large\n", volume.BytsPerSec);
    return -1;
  }
  if (!ReadGeometry(sector, volume) || !ReadType(sector, volume)) return Refuse(kBadBootSector);

  if (media_check) fat_media_check(volume);
  return 0;
}

uint32_t sector_read(fat_volume_t& volume, uint32_t sector, uint8_t* buffer, uint32_t count) {
  return Transfer(volume, sector, buffer, count, MediaOp::kRead);
}

uint32_t sector_write(fat_volume_t& volume, uint32_t sector, const uint8_t* buffer,
                      uint32_t count) {
  // Transfer takes one buffer type for both directions, hence the cast.
  return Transfer(volume, sector, const_cast<uint8_t*>(buffer), count, MediaOp::kWrite);
}

bool ZeroMediaSectors(media& medium, uint32_t first, uint32_t count) {
  while (count > 0) {
    // With 512-byte sectors, up to 8 go out at a time. `sec_size` must not exceed kZeros, or the
    // piece is 0 and the loop never ends.
    const uint32_t piece = std::min<uint32_t>(count, kZeros.size() / medium.sec_size);
    if (media_write(medium, first, kZeros.data(), piece) < 0) return false;
    first += piece;
    count -= piece;
  }
  return true;
}

bool ZeroCluster(fat_volume_t& volume, uint32_t cluster) {
  // The medium counts in its own sectors: with a ratio of 8, a cluster of 4 sectors clears 32.
  const uint32_t ratio = MediaSectorsPerSector(&volume);
  return ZeroMediaSectors(*volume.media, volume.start + volume.ClusterSector(cluster) * ratio,
                          volume.sectors_per_cluster * ratio);
}

}  // namespace zor
