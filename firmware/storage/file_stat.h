// What the file systems tell about a file: name, size, times and attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zor {

struct FileDate {
  uint32_t year;   // In full.
  uint32_t month;  // 1 to 12.
  uint32_t day;

  bool operator==(const FileDate&) const = default;
};

struct FileTime {
  uint32_t year;
  uint32_t month;
  uint32_t day;
  uint32_t hour;
  uint32_t minute;
  uint32_t second;

  FileDate date() const { return {year, month, day}; }
  bool operator==(const FileTime&) const = default;
};

// The attribute word. Its other bits mean nothing, and a FAT volume leaves them as it finds them.
inline constexpr uint32_t kFileReadOnly = 0x80000000;
inline constexpr uint32_t kFileHidden = 0x40000000;
inline constexpr uint32_t kFileSystem = 0x20000000;
inline constexpr uint32_t kFileDirectory = 0x10000000;
inline constexpr uint32_t kFileArchive = 0x08000000;
inline constexpr uint32_t kFileAttributeMask = 0xf8000000;

struct FileSysStat {
  static constexpr size_t kNameSize = 24;

  char name[kNameSize];  // Always terminated.
  uint32_t size;
  FileTime created;
  FileDate accessed;
  FileTime modified;
  uint32_t attributes;

  bool is_directory() const { return (attributes & kFileDirectory) != 0; }
  // Takes as much of `text` as fits.
  void SetName(std::string_view text) { name[text.copy(name, kNameSize - 1)] = '\0'; }
};

}  // namespace zor
