/*
 * Reads and changes FAT entries in the one window that a volume keeps in memory. Entry accesses
 * first go through fat_window_load, which writes a dirty window back before it reads another.
 * Allocation and freeing are built on the entry calls, so their changes may stay in memory until
 * fat_window_flush.
 */
#include "storage/fat/fat_table.h"

#include <algorithm>

#include "base/byte_order.h"
#include "storage/fat/fat_env.h"

namespace zor {
namespace {

using namespace fat;
using State = FatWindow::State;

constexpr uint32_t kFat12Mask = 0xfff;
constexpr uint32_t kFat32Mask = 0x0fffffff;

// Values above this one end a chain.
uint32_t BadClusterMark(const fat_volume_t& volume) {
  // Indexed by FatType, so the order must match that enumeration.
  constexpr uint32_t kMarks[] = {0xff7, 0xfff7, 0x0ffffff7};
  return kMarks[static_cast<size_t>(volume.type)];
}

// Two FAT12 entries share three bytes.
uint32_t Fat12Shift(uint32_t cluster) { return cluster % 2 * 4; }

// The free count of FSInfo is not kept up, so other systems must be told to count for themselves.
bool ForgetFreeCount(fat_volume_t& volume) {
  if (volume.info_sector == 0) return true;
  alignas(4) std::array<uint8_t, kMaxSectorSize> sector;
  if (sector_read(volume, volume.info_sector, sector.data(), 1) != 1) return false;
  if (LoadLe32(&sector[info::kLeadOffset]) == info::kLead &&
      LoadLe32(&sector[info::kFreeCount]) != info::kUnknown) {
    StoreLe32(&sector[info::kFreeCount], info::kUnknown);
    if (sector_write(volume, volume.info_sector, sector.data(), 1) != 1) return false;
  }
  // Cleared only after success: later flushes skip this work, while a failed one is tried again.
  volume.info_sector = 0;
  return true;
}

// Joins neighbouring dirty sectors into one transfer: flags 1, 1, 0, 1 give a write of two
// sectors, then a write of one.
bool WriteDirtyRuns(fat_volume_t& volume, uint32_t copy) {
  const FatWindow& window = volume.window;
  for (uint32_t first = 0; first < window.sector_count; ++first) {
    uint32_t count = 0;
    while (first + count < window.sector_count && window.dirty[first + count]) ++count;
    if (count == 0) continue;
    const uint32_t sector = window.first_sector + copy * volume.fat_size + first;
    if (sector_write(volume, sector, &window.bytes[first * volume.BytsPerSec], count) != count) {
      return false;
    }
    first += count;
  }
  return true;
}

}  // namespace

uint32_t fat_alloc_hint = kFirstCluster;

bool fat_window_flush(fat_volume_t& volume) {
  FatWindow& window = volume.window;
  if (window.state != State::kDirty) return true;
  // Must precede the FAT writes, or a failure between them could leave a free count that no longer
  // fits the table.
  if (!ForgetFreeCount(volume)) return false;
  for (uint32_t copy = 0; copy < volume.fat_count; ++copy) {
    if (!WriteDirtyRuns(volume, copy)) return false;
  }
  window.dirty.fill(false);
  window.state = State::kClean;
  return true;
}

std::optional<uint32_t> fat_window_load(fat_volume_t& volume, uint32_t cluster) {
  FatWindow& window = volume.window;
  // Counting in nibbles keeps FAT12 in whole numbers: cluster 5 gives 5 * 3 / 2 = byte 7, and
  // Fat12Shift then picks the upper 12 bits of the word there.
  const uint32_t offset = cluster * volume.entry_nibbles / 2;
  const uint32_t window_sectors = FatWindow::kSize / volume.BytsPerSec;
  const uint32_t skipped_sectors = offset / FatWindow::kSize * window_sectors;
  const uint32_t first_sector = volume.reserved_sectors + skipped_sectors;

  if (window.state == State::kEmpty || window.first_sector != first_sector) {
    if (!fat_window_flush(volume)) return std::nullopt;
    // The read overwrites the bytes, so after a failure the window must not pass for a loaded one.
    window.state = State::kEmpty;
    window.first_sector = first_sector;
    // The last window may be short: a FAT of 100 sectors of 512 bytes leaves 36 for the second.
    window.sector_count = std::min(window_sectors, volume.fat_size - skipped_sectors);
    if (sector_read(volume, first_sector, window.bytes.data(), window.sector_count) !=
        window.sector_count) {
      return std::nullopt;
    }
    // Mounting resets only the state, so flags from an earlier mount may still be set.
    window.dirty.fill(false);
    window.state = State::kClean;
  }
  // No entry crosses the window's end: a FAT12 table uses about 6 KB at most, and the wider
  // entries are aligned to their size.
  return offset % FatWindow::kSize;
}

std::optional<uint32_t> fat_entry_get(fat_volume_t& volume, uint32_t cluster) {
  const std::optional<uint32_t> offset = fat_window_load(volume, cluster);
  if (!offset) return std::nullopt;
  const uint8_t* entry = &volume.window.bytes[*offset];
  if (volume.type == FatType::kFat32) return LoadLe32(entry) & kFat32Mask;
  const uint32_t word = LoadLe16(entry);
  return volume.type == FatType::kFat16 ? word : (word >> Fat12Shift(cluster)) & kFat12Mask;
}

bool fat_entry_set(fat_volume_t& volume, uint32_t cluster, uint32_t value) {
  const std::optional<uint32_t> offset = fat_window_load(volume, cluster);
  if (!offset) return false;
  FatWindow& window = volume.window;
  uint8_t* entry = &window.bytes[*offset];
  if (volume.type == FatType::kFat12) {
    const uint32_t shift = Fat12Shift(cluster);
    // Keeps the four bits of the neighbouring entry: 0xabcd becomes 0xfffd when an odd cluster is
    // set to 0xfff. `value` must fit in 12 bits.
    value = (LoadLe16(entry) & ~(kFat12Mask << shift)) | value << shift;
  }
  if (volume.type == FatType::kFat32) {
    StoreLe32(entry, value);
  } else {
    StoreLe16(entry, static_cast<uint16_t>(value));
  }
  window.dirty[*offset / volume.BytsPerSec] = true;
  window.dirty[(*offset + 1) / volume.BytsPerSec] = true;  // A FAT12 entry may straddle two.
  window.state = State::kDirty;
  return true;
}

bool IsEndOfChain(const fat_volume_t& volume, uint32_t value) {
  return value > BadClusterMark(volume);
}

uint32_t EndOfChainMark(const fat_volume_t& volume) { return BadClusterMark(volume) + 1; }

uint32_t alloc_cluster(fat_volume_t& volume) {
  uint32_t cluster = fat_alloc_hint;
  for (uint32_t tried = 0; tried < volume.cluster_count; ++tried, ++cluster) {
    // Wraps past the last cluster, and also catches a hint left by a larger volume.
    if (!volume.HasCluster(cluster)) cluster = kFirstCluster;
    const std::optional<uint32_t> value = fat_entry_get(volume, cluster);
    if (!value) return 0;
    // FAT32's root directory cluster is not handed out, even if its entry reads as free.
    if (*value != kFatFreeCluster || cluster == volume.root_cluster) continue;
    if (!fat_entry_set(volume, cluster, EndOfChainMark(volume))) return 0;
    fat_alloc_hint = cluster + 1;
    return cluster;
  }
  FatPrint("%s failed, no free space\n", __func__);
  return 0;
}

bool FreeChain(fat_volume_t& volume, uint32_t cluster) {
  // A loop ends by itself, at an entry just freed.
  while (volume.HasCluster(cluster) && cluster != volume.root_cluster) {
    // Must be read before the entry is cleared, which destroys the link.
    const std::optional<uint32_t> next = fat_entry_get(volume, cluster);
    if (!next) return false;
    if (*next == kFatFreeCluster || *next == BadClusterMark(volume)) break;
    if (!fat_entry_set(volume, cluster, kFatFreeCluster)) return false;
    cluster = *next;
  }
  return true;
}

}  // namespace zor
