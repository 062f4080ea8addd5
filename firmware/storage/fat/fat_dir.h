// Directories: reading and writing entries, finding names, walking paths, making room.
// Written entries stay in the directory's buffer until data_flush.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/fat/fat_entry.h"
#include "storage/fat/fat_volume.h"

namespace zor {

// Results of a search, besides an entry's index.
inline constexpr int kFatNotFound = -1;
inline constexpr int kFatUnreadable = -2;

// Entry `index`; an end marker beyond the directory's data; nothing when it cannot be read.
std::optional<FatEntry> ReadEntry(fat_volume_t& volume, fat_file_t& directory, uint32_t index);
bool WriteEntry(fat_volume_t& volume, fat_file_t& directory, uint32_t index, const FatEntry& entry);

// Calls `visit(index, entry)` from entry `first` on, the end marker included, until it returns
// true. Returns that index, kFatNotFound or kFatUnreadable.
template <typename Visitor>
int ScanDirectory(fat_volume_t& volume, fat_file_t& directory, uint32_t first, Visitor visit) {
  for (uint32_t index = first;; ++index) {
    const std::optional<FatEntry> entry = ReadEntry(volume, directory, index);
    if (!entry) return kFatUnreadable;
    if (visit(index, *entry)) return static_cast<int>(index);
    if (entry->is_end()) return kFatNotFound;
  }
}

// The first cluster that an entry names. Only FAT32 has a high half.
uint32_t EntryCluster(const fat_volume_t& volume, const FatEntry& entry);

// Finds a file or directory by its long or 8.3 name. Returns as ScanDirectory does.
int fat_dir_lookup(fat_volume_t& volume, fat_file_t& directory, std::string_view name,
                   FatEntry& found);

// Makes `directory` the one that holds the last component of `path`, and returns that component.
// Nothing when a directory on the way is missing.
std::optional<std::string_view> fat_path_walk(fat_volume_t& volume, fat_file_t& directory,
                                              std::string_view path);

// Adds the long-name entries and the short entry of an empty file or, with a cluster, of a
// directory. Returns the short entry's index, or -1 (a bad name, no room, a failing medium).
int fat_add_entry(fat_volume_t& volume, fat_file_t& directory, std::string_view name,
                  uint8_t attributes, uint32_t cluster = 0);

}  // namespace zor
