// The bytes of a file or directory: its cluster chain, and transfers through its buffer.
#pragma once

#include <cstdint>
#include <span>

#include "storage/fat/fat_file.h"
#include "storage/fat/fat_volume.h"

namespace zor {

// Points `file` at a chain, with nothing cached or buffered.
void ResetFile(fat_file_t& file, uint32_t first_cluster, uint32_t size);
void ResetDirectory(const fat_volume_t& volume, fat_file_t& directory, uint32_t first_cluster);

// The file's cluster number `index`; with `extend`, the chain grows to reach it. Otherwise 0,
// with the error kClusterNotFound at a proper end or on a full volume, kMedium for a failed read
// or a damaged chain.
uint32_t file_cluster(fat_volume_t& volume, fat_file_t& file, uint32_t index, bool extend);

// Brings cluster `index` into the file's buffer. Returns 0, -1 (no such cluster) or -2 (the
// medium failed).
int data_load(fat_volume_t& volume, fat_file_t& file, uint32_t index, bool extend);
// Writes back a changed buffer. Returns as data_load does; after a failure the data is lost.
int data_flush(fat_volume_t& volume, fat_file_t& file);

// Both return the bytes transferred, and set the file's error when they stop short of what could
// be expected. Writing beyond the end fills the gap with zeros.
uint32_t data_read(fat_volume_t& volume, fat_file_t& file, uint32_t position,
                   std::span<uint8_t> buffer);
uint32_t data_write(fat_volume_t& volume, fat_file_t& file, uint32_t position,
                    std::span<const uint8_t> data);

}  // namespace zor
