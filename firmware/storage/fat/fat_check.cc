#include <optional>

#include "storage/fat/fat_data.h"
#include "storage/fat/fat_dir.h"
#include "storage/fat/fat_env.h"
#include "storage/fat/fat_table.h"
#include "storage/fat/fat_volume.h"

namespace zor {
namespace {

using fat::kFirstCluster;

// FAT32's boot sector counts as an entry for the root directory itself.
uint32_t RootEntriesStartingAt(fat_volume_t& volume, uint32_t cluster) {
  uint32_t count = cluster == volume.root_cluster ? 1 : 0;
  ScanDirectory(volume, volume.directory, 0, [&](uint32_t, const FatEntry& entry) {
    if (entry.is_short() && EntryCluster(volume, entry) == cluster) ++count;
    return false;
  });
  return count;
}

uint32_t FatEntriesPointingAt(fat_volume_t& volume, uint32_t cluster) {
  uint32_t count = 0;
  for (uint32_t other = kFirstCluster; volume.HasCluster(other); ++other) {
    const std::optional<uint32_t> value = fat_entry_get(volume, other);
    if (!value) break;
    if (*value == cluster) ++count;
  }
  return count;
}

void CheckCluster(fat_volume_t& volume, uint32_t cluster, uint32_t value) {
  if (!volume.HasCluster(value) && !IsEndOfChain(volume, value)) {
    FatPrint("error: cluster %u has invalid value %u\n", cluster, value);
    return;
  }
  const uint32_t first = RootEntriesStartingAt(volume, cluster);
  const uint32_t subsequent = FatEntriesPointingAt(volume, cluster);
  if (first + subsequent != 1) {
    FatPrint("error: cluster %u first=%u subsequent=%u\n", cluster, first, subsequent);
  }
}

}  // namespace

void fat_media_check(fat_volume_t& volume) {
  FatPrint("media check started\n");
  ResetDirectory(volume, volume.directory, volume.root_cluster);
  std::optional<uint32_t> shown;
  for (uint32_t cluster = kFirstCluster; volume.HasCluster(cluster); ++cluster) {
    const auto percent =
        static_cast<uint32_t>(uint64_t{cluster - kFirstCluster + 1} * 100 / volume.cluster_count);
    if (percent != shown) FatPrint(" %3u%% complete\r", percent);
    shown = percent;

    const std::optional<uint32_t> value = fat_entry_get(volume, cluster);
    if (!value) break;
    if (*value != kFatFreeCluster) CheckCluster(volume, cluster, *value);
  }
  FatPrint("media check completed\n");
}

}  // namespace zor
