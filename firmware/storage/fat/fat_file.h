// The state of one open FAT file or directory.
#pragma once

#include <array>
#include <cstdint>

namespace zor {

inline constexpr uint32_t kFatMaxClusterSize = 32768;
// Stands for the first cluster of the root directory of FAT12 and FAT16, which has none.
inline constexpr uint32_t kFatFixedRoot = 0xffffffff;
inline constexpr uint32_t kFatDirectorySize = 0x0fffffff;

// The 8.3 name as stored: both fields padded with blanks, no dot.
using FatShortName = std::array<uint8_t, 11>;

enum class FatError : uint8_t {
  kNone = 0,
  kPathNotFound = 3,
  kNoEntryCreated = 4,
  kNameNotFound = 5,
  kNotAFile = 7,
  kClusterNotFound = 8,
  kMedium = 9,
};

// The last cluster looked up, so that sequential access never walks the chain again.
struct FatChainCache {
  uint32_t index;
  uint32_t cluster;   // 0 while nothing is cached.
  uint32_t landmark;  // A cluster passed on the way; meeting it again means the chain loops.
};

// Where a file's directory entry is and what it held, to notice that it was replaced or removed.
struct FatEntryLink {
  uint32_t parent_cluster;
  uint32_t index;
  FatShortName name;
  uint32_t first_cluster;
  uint32_t checked_at;  // The volume's count of discarded files when this was last found true.
};

struct FatFileState {
  uint32_t first_cluster;  // 0 for an empty file.
  uint32_t size;
  bool is_directory;
  FatEntryLink entry;
  FatChainCache chain;
  uint32_t buffer_index;
  bool buffer_valid;
  bool buffer_dirty;
  bool written;    // The directory entry may need an update at close.
  bool data_lost;  // Bytes reported as written did not reach the medium.
  FatError error;  // Why the last failure happened.
};

struct fat_file_t : FatFileState {
  // One cluster; one sector for a fixed root directory.
  alignas(4) std::array<uint8_t, kFatMaxClusterSize> buffer;
};

}  // namespace zor
