// The file allocation table, reached through the volume's window: entries, and the allocation
// and freeing of clusters. Changes reach the medium when the window moves or is flushed.
#pragma once

#include <cstdint>
#include <optional>

#include "storage/fat/fat_volume.h"

namespace zor {

inline constexpr uint32_t kFatFreeCluster = 0;

// Where the next search for a free cluster starts, on whichever volume.
extern uint32_t fat_alloc_hint;

// Brings the entry of `cluster` into the window and returns its byte offset there. Nothing when
// the old window cannot be written back (it is kept) or the new one cannot be read.
std::optional<uint32_t> fat_window_load(fat_volume_t& volume, uint32_t cluster);
// Writes the changed sectors to every FAT copy. After a failure they still count as changed.
bool fat_window_flush(fat_volume_t& volume);

// `cluster` must be one of the volume's. Both fail as fat_window_load does.
std::optional<uint32_t> fat_entry_get(fat_volume_t& volume, uint32_t cluster);
bool fat_entry_set(fat_volume_t& volume, uint32_t cluster, uint32_t value);

bool IsEndOfChain(const fat_volume_t& volume, uint32_t value);
uint32_t EndOfChainMark(const fat_volume_t& volume);

// Returns a free cluster, now a chain of its own; 0 when there is none or the medium fails.
uint32_t alloc_cluster(fat_volume_t& volume);
// Frees the chain from `cluster` to its end, or to where it is damaged. False when the medium
// fails.
bool FreeChain(fat_volume_t& volume, uint32_t cluster);

}  // namespace zor
