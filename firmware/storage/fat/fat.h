// Files and directories of a mounted FAT volume. Paths have "/" between their components and
// start at the root, with or without a "/". Names are compared without regard to case.
//
// When a call returns 0 its changes are on the medium, except what fat_write buffers until
// fat_close. They get there in an order that a power cut cannot turn against any other file: at
// worst it leaves clusters that belong to nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "storage/fat/fat_file.h"
#include "storage/fat/fat_volume.h"
#include "storage/file_stat.h"

namespace zor {

// Both return 0, or -1 with the reason in `file.error`. fat_create empties an existing file.
int fat_open(fat_volume_t& volume, fat_file_t& file, std::string_view path);
int fat_create(fat_volume_t& volume, fat_file_t& file, std::string_view path);

// Both return the bytes transferred. Once the file was removed or replaced through another
// handle, that is none.
uint32_t fat_read(fat_volume_t& volume, fat_file_t& file, uint32_t position,
                  std::span<uint8_t> buffer);
uint32_t fat_write(fat_volume_t& volume, fat_file_t& file, uint32_t position,
                   std::span<const uint8_t> data);

// Completes what was written; the write time stays. Returns 0, -1 (the file or one of its
// clusters is gone) or -2 (the medium failed). A created file that cannot be completed stays empty.
int fat_close(fat_volume_t& volume, fat_file_t& file);

enum class FatKind : uint8_t { kFile, kDirectory };

// Removes a file or an empty directory, provided it is of that kind. Returns 0 or -1.
int fat_remove(fat_volume_t& volume, std::string_view path, FatKind kind);
// Returns 0 or -1.
int fat_mkdir(fat_volume_t& volume, std::string_view path);

// Opens the directory that holds the last component of `path`. Returns 0 or -1.
int fat_opendir(fat_volume_t& volume, fat_file_t& directory, std::string_view path);
// Describes the next file or directory from byte `position`. Returns how far to advance the
// position, 0 at the end, or -1 when the directory cannot be read.
int fat_readdir(fat_volume_t& volume, fat_file_t& directory, uint32_t position,
                FileSysStat& status);

// Results of the three below, besides 0.
inline constexpr int kFatBadPath = -1;
inline constexpr int kFatBadName = -2;
inline constexpr int kFatNotAFile = -3;
inline constexpr int kFatNotWritten = -4;

int fat_stat(fat_volume_t& volume, std::string_view path, FileSysStat& status);
int fat_utime(fat_volume_t& volume, std::string_view path, const FileTime& modified);
int fat_set_attr(fat_volume_t& volume, std::string_view path, uint32_t attributes);

}  // namespace zor
