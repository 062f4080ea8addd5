// For each configured device that has a file or options: who it is, and where on the card its
// own configuration lies. Filled by the configuration cycle, read by the protocols afterwards.
//
// Reading a file takes more than 32 KB of the caller's stack.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "syscon/config/config_file.h"
#include "syscon/types.h"

namespace zor {

struct TDeviceFileEntry {
  int id;
  EDeviceType type;
  int code;
  int32_t file_size;  // 0 without a file.
  TPathPart file_name;
  TPathPart options;
};

class CDeviceFileTable {
 public:
  static constexpr size_t kMaxEntries = 256;

  // Drops every entry and the root. The table is out of use until the first call.
  void Reset();
  void SetRoot(std::string_view directory);
  // The directory that file names are relative to.
  const char* GetRoot() const { return root_.c_str(); }

  // Null when the id is negative, both texts are empty, or the table is full or out of use. The
  // entry is valid until the next Reset.
  const TDeviceFileEntry* AddEntry(int id, EDeviceType type, int code, std::string_view file_name,
                                   std::string_view options);

  // For a null entry, or out of use: -1, kNone or null.
  int GetEntryId(const TDeviceFileEntry* entry) const;
  EDeviceType GetEntryType(const TDeviceFileEntry* entry) const;
  int GetEntryCode(const TDeviceFileEntry* entry) const;
  const char* GetEntryFileName(const TDeviceFileEntry* entry) const;
  const char* GetEntryOptions(const TDeviceFileEntry* entry) const;
  static int32_t GetEntrySize(const TDeviceFileEntry* entry);

  // 0 when the file cannot be opened.
  int32_t GetFileSize(std::string_view file_name) const;
  // Returns the bytes read: 0 for an empty name or out of use, -1 when the file cannot be opened.
  int ReadFile(std::string_view file_name, void* buffer, int offset, int length) const;
  // Like ReadFile, but stop at the size that the file had when the entry was added, or has now.
  // They return -1 when that size is 0.
  int ReadEntry(const TDeviceFileEntry* entry, void* buffer, int offset, int length) const;
  int ReadFileClipped(std::string_view file_name, void* buffer, int offset, int length) const;

 private:
  bool IsReadable(const TDeviceFileEntry* entry) const { return in_use_ && entry != nullptr; }
  int ReadWithin(std::string_view file_name, int32_t size, void* buffer, int offset,
                 int length) const;

  std::array<TDeviceFileEntry, kMaxEntries> entries_;
  size_t used_;
  bool in_use_;
  TPathPart root_;
};

}  // namespace zor
