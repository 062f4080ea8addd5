/*
 * Keeps a fixed array of entries that name each device's file under one root directory, and reads
 * those files. Reset puts the table in use, SetRoot names the directory, and AddEntry then
 * measures the file and hands out a pointer to its entry. That pointer is the handle for the
 * getters and for ReadEntry. Files are opened by name for each call that needs them.
 */
#include "syscon/config/device_file_table.h"

#include <algorithm>

#include "storage/filesys.h"

namespace zor {

void CDeviceFileTable::Reset() {
  // The entries stay in memory until AddEntry overwrites them from the first on, which is why
  // older pointers must no longer be used.
  used_ = 0;
  SetRoot("");
  in_use_ = true;
}

// Set this before adding entries: AddEntry measures each file under the root of that moment, and
// ReadEntry looks under the present one.
void CDeviceFileTable::SetRoot(std::string_view directory) { root_ = directory; }

const TDeviceFileEntry* CDeviceFileTable::AddEntry(int id, EDeviceType type, int code,
                                                   std::string_view file_name,
                                                   std::string_view options) {
  if (id < 0 || !in_use_ || used_ == kMaxEntries) return nullptr;
  if (file_name.empty() && options.empty()) return nullptr;

  TDeviceFileEntry& entry = entries_[used_++];
  entry.id = id;
  entry.type = type;
  entry.code = code;
  entry.file_name = file_name;
  entry.options = options;
  entry.file_size = GetFileSize(file_name);
  return &entry;
}

int CDeviceFileTable::GetEntryId(const TDeviceFileEntry* entry) const {
  return IsReadable(entry) ? entry->id : -1;
}

EDeviceType CDeviceFileTable::GetEntryType(const TDeviceFileEntry* entry) const {
  return IsReadable(entry) ? entry->type : EDeviceType::kNone;
}

int CDeviceFileTable::GetEntryCode(const TDeviceFileEntry* entry) const {
  return IsReadable(entry) ? entry->code : -1;
}

const char* CDeviceFileTable::GetEntryFileName(const TDeviceFileEntry* entry) const {
  return IsReadable(entry) ? entry->file_name.c_str() : nullptr;
}

const char* CDeviceFileTable::GetEntryOptions(const TDeviceFileEntry* entry) const {
  return IsReadable(entry) ? entry->options.c_str() : nullptr;
}

int32_t CDeviceFileTable::GetEntrySize(const TDeviceFileEntry* entry) {
  return entry != nullptr ? entry->file_size : -1;
}

int32_t CDeviceFileTable::GetFileSize(std::string_view file_name) const {
  if (file_name.empty() || !in_use_) return 0;
  FileSysFile file;
  if (file.open(JoinPath(root_, file_name)) != 0) return 0;
  // The position after seeking to the end is the size.
  return file.seek(0, kSeekEnd) == 0 ? static_cast<int32_t>(file.tell()) : 0;
}

int CDeviceFileTable::ReadFile(std::string_view file_name, void* buffer, int offset,
                               int length) const {
  if (file_name.empty() || !in_use_) return 0;
  FileSysFile file;
  if (file.open(JoinPath(root_, file_name)) != 0) return -1;
  // Checked after the open, so a missing file gives -1 whatever the range.
  if (offset < 0 || length <= 0 || file.seek(offset, kSeekSet) != 0) return 0;
  return static_cast<int>(file.read(buffer, 1, length));
}

int CDeviceFileTable::ReadEntry(const TDeviceFileEntry* entry, void* buffer, int offset,
                                int length) const {
  if (!IsReadable(entry)) return -1;
  return ReadWithin(entry->file_name.c_str(), entry->file_size, buffer, offset, length);
}

int CDeviceFileTable::ReadFileClipped(std::string_view file_name, void* buffer, int offset,
                                      int length) const {
  return ReadWithin(file_name, GetFileSize(file_name), buffer, offset, length);
}

// Clips a read to `size`: with size 100, offset 90 and length 50, ten bytes are asked for, and
// offset 100 gives 0. GetFileSize gives 0 for a file it cannot open, which becomes -1 here.
int CDeviceFileTable::ReadWithin(std::string_view file_name, int32_t size, void* buffer, int offset,
                                 int length) const {
  if (buffer == nullptr || size <= 0) return -1;
  if (offset < 0 || offset >= size) return 0;
  return ReadFile(file_name, buffer, offset, std::min<int>(length, size - offset));
}

}  // namespace zor
