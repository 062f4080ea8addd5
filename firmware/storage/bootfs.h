// The boot image file system: shows the image area of the flash as a medium with exactly one file.
// A header in the flash block after the area gives that file its name, size, times and attributes.
//
// Paths may start with slashes; names are compared without regard to case. The file system
// handler serialises all calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/file_stat.h"

namespace zor {

inline constexpr uint32_t BOOTFS_MAX_SIZE = 0xec0000;

struct bootfs_header_t {
  static constexpr size_t kNameSize = 64;
  static constexpr size_t kStoredSize = 132;

  char name[kNameSize];  // Not terminated when full.
  uint32_t size;
  FileTime created;
  FileDate accessed;
  FileTime modified;
  uint32_t attributes;

  std::string_view name_view() const;
};

struct bootfs_file_t {
  bool header_changed;
  bool write_failed;
  bootfs_header_t header;  // Of the image being created.
  uint32_t bytes_left;     // To read, wherever the position is.
};

// Each is true when the whole header was transferred.
bool bootfs_read_header(bootfs_header_t& header);
bool bootfs_write_header(const bootfs_header_t& header);

// Gives flash without a header one that calls the whole area "app".
void bootfs_init_header();

// Returns 0, or -1 when `path` is not the image's name.
int bootfs_open(bootfs_file_t& file, std::string_view path);
// Starts to replace the image, in place, by one named `path`. Returns 0, or -1 for an empty name
// or a device too small for the header.
int bootfs_create(bootfs_file_t& file, std::string_view path);
// Both return the bytes transferred. Writes must ascend: a block is erased when one reaches its
// first byte.
uint32_t bootfs_read(bootfs_file_t& file, uint32_t position, std::span<uint8_t> buffer);
uint32_t bootfs_write(bootfs_file_t& file, uint32_t position, std::span<const uint8_t> data);
// Writes the header of a created image. Returns 0, or -2 when the flash failed.
int bootfs_close(bootfs_file_t& file);
// The image's size; 0 without a header.
uint32_t bootfs_size();

// Returns 0, -1 (header unreadable) or -2 (another name).
int bootfs_stat(std::string_view path, bootfs_header_t& header);
// Sets the modification time; an empty path also resets name and size. Returns as bootfs_stat
// does, or -3 when the header cannot be written.
int bootfs_utime(std::string_view path, const FileTime& modified);
// Returns 0, -3 (header unreadable) or -4 (header not written).
int bootfs_chmod(std::string_view path, uint32_t attributes);

// Returns 1 with the header for index 0, otherwise 0.
int bootfs_readdir(uint32_t index, bootfs_header_t& header);
// Every path lists the image, and nothing can be removed or added.
inline int bootfs_opendir(std::string_view) { return 0; }
inline void bootfs_closedir() {}
inline int bootfs_remove(std::string_view) { return -1; }
inline int bootfs_mkdir(std::string_view) { return -1; }

}  // namespace zor
