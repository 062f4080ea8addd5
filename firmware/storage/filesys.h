// The one file API. A path starts with a mounted medium or its slot in brackets, with or without
// a slash on either side: "[cflash]/FrameConfig.zeld", "/[boot]/app", "[cflash]logs/today".
//
// Every call takes the handler's mutex and may wait for the medium: threads only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/bootfs.h"
#include "storage/fat/fat_file.h"
#include "storage/file_stat.h"
#include "storage/media.h"

namespace zor {

struct MountPoint;
struct ResolvedPath;

inline constexpr int FILESYS_MAXMOUNTPOINT = 5;

enum FileSysType : uint32_t { FATFS = 1, BOOTFS = 2 };

// Calls that return an int give 0, one of these, or a negative result of the file system.
inline constexpr int kFileSysFailed = -1;    // Also a stale handle or an unsupported operation.
inline constexpr int kFileSysNoMedium = -2;  // No mounted medium matches the path.
inline constexpr int kFileSysDotName = -3;   // The last component is "." or "..".

enum SeekOrigin : int { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

// An open file or directory. It holds a 32 KB buffer: keep it off small stacks. A handle goes
// stale, and fails without touching the medium, when that medium is unmounted or formatted.
class FileSysFile {
 public:
  constexpr FileSysFile() = default;
  FileSysFile(const FileSysFile&) = delete;
  FileSysFile& operator=(const FileSysFile&) = delete;
  ~FileSysFile();  // Closes an open file.

  // Opens an existing file at position 0. Like create and opendir, it first closes a file that
  // the handle still has open.
  int open(std::string_view path);
  // Makes an empty file, or empties an existing one. What is written counts from the close.
  int create(std::string_view path);

  // Both return the whole items transferred: fewer than `count` at the end of the file, on a full
  // medium, after an error or on a stale handle.
  size_t read(void* buffer, size_t item_size, size_t count);
  size_t write(const void* data, size_t item_size, size_t count);

  // `whence` is a SeekOrigin. Returns 0, or -1 for a stale handle.
  int seek(int32_t offset, int whence);
  // The position; 0 for a stale handle.
  uint32_t tell() const;
  // Returns 0 only when all that was written is on the medium.
  int close();
  bool is_open() const { return kind_ == Kind::kFile; }

  // Lists the directory that holds the path's last component, so end the path in "/". "" and "/"
  // list the mounted media, as "[name]". Returns 0 or -1.
  int opendir(std::string_view path);
  // Returns 0 with the next entry, -1 at the end.
  int readdir(FileSysStat& status);
  // Whether the last readdir gave -1 because the directory could not be read, not at its end.
  bool readdir_failed() const { return readdir_failed_; }
  void closedir();

 private:
  enum class Kind : uint8_t { kClosed, kFile, kDirectory, kMountList };

  // The handle's mount point, provided it is open as `kind` and not stale.
  MountPoint* MountIf(Kind kind) const;
  void Bind(const ResolvedPath& path, Kind kind);
  int OpenFile(std::string_view path, bool truncate);
  int CloseLocked();

  uint32_t mount_index_ = 0;
  uint32_t generation_ = 0;
  Kind kind_ = Kind::kClosed;
  bool readdir_failed_ = false;
  fat_file_t fat_{};
  bootfs_file_t boot_{};
  uint32_t position_ = 0;
};

// The mount table, and the operations that need no handle.
class FileSysHandler {
 public:
  FileSysHandler() = delete;

  // Removes a file. A directory is refused.
  static int remove(std::string_view path);
  static int mkdir(std::string_view path);
  // Removes an empty directory. A file is refused.
  static int rmdir(std::string_view path);
  static int stat(std::string_view path, FileSysStat& status);
  // Sets a file's modification time.
  static int utime(std::string_view path, uint32_t year, uint32_t month, uint32_t day,
                   uint32_t hour, uint32_t minute, uint32_t second);
  static int chmod(std::string_view path, uint32_t attributes);

  // Writes "[name]" of the first mounted medium at or after `index`. Returns the index to go on
  // from, or 0 when there is none.
  static int list_mounts(char* buffer, size_t size, int index);
  // Sets the times to now and sets or clears the directory bit; leaves the rest.
  static void stat_now(FileSysStat& status, bool directory);
  // Formats the FAT medium that `path` names, mounted or not, and mounts it.
  static int format(std::string_view path);

  // With `media_check`, every FAT mount reports damaged cluster chains.
  static void init(bool media_check);
  // Mounts the boot image as "boot" in slot "bf0".
  static void mount_boot();
  // Adds an empty slot and returns its index.
  static int attach_media(std::string_view slot_name);
  // Puts a medium (null for BOOTFS) into a slot that is not mounted, and tries to mount it.
  static void insert_media(int index, std::string_view media_name, media* medium, FileSysType type);
  static void unmount_media(int index);
  // Takes a mounted medium out of service until release_media mounts it again. Returns 0.
  static int lock_media(int index);
  static void release_media(int index);
};

using HexdumpPrinter = int (*)(const char* format, ...);

// Prints `title`, then `count` bytes in rows of 16, as numbers and as characters.
void hexdump(HexdumpPrinter print, const char* title, const void* data, size_t count);

}  // namespace zor
