// The table of mount points behind the path API; for FileSysHandler and FileSysFile only.
// Everything here needs `filesys_mutex`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "kernel/mutex.h"
#include "storage/fat/fat_volume.h"
#include "storage/filesys.h"

namespace zor {

enum MountFlags : uint32_t {
  MPF_ATTACHED = 1,
  MPF_MOUNTED = 2,
  MPF_LOCKED = 4,  // Out of service for a format.
};

class MountName {
 public:
  void Set(std::string_view name) { text_[name.copy(text_.data(), kMaxLength)] = '\0'; }
  const char* c_str() const { return text_.data(); }
  bool Is(std::string_view name) const { return !name.empty() && name == c_str(); }

 private:
  static constexpr size_t kMaxLength = 24;
  std::array<char, kMaxLength + 1> text_;
};

struct MountPoint {
  uint32_t flags;
  MountName slot_name;
  MountName media_name;  // Known from the insert on, so that a blank card can be formatted by it.
  uint32_t generation;   // Counts the mounts.
  media* medium;
  FileSysType type;
  fat_volume_t volume;

  bool mounted() const { return (flags & MPF_MOUNTED) != 0; }
};

extern kthread_mutex_t filesys_mutex;

// The mount points in use.
std::span<MountPoint> MountPoints();
// Takes the next free one into use.
MountPoint& AddMountPoint();

struct ResolvedPath {
  MountPoint* point;  // Null when nothing matches.
  uint32_t index;
  std::string_view rest;  // After the brackets.
};

// Finds a mounted medium by its name, or else a mount point with exactly `flags` by either name.
ResolvedPath ResolvePath(std::string_view path, uint32_t flags = MPF_ATTACHED | MPF_MOUNTED);
// For the path of a file or directory: 0, kFileSysNoMedium or kFileSysDotName.
int CheckNamedPath(const ResolvedPath& path);

// Writes "[name]" of the first mounted medium from `index` on. Returns the index after it, or 0.
uint32_t NameNextMount(std::span<char> name, uint32_t index);

void DescribeBootImage(const bootfs_header_t& header, FileSysStat& status);

}  // namespace zor
