#include "storage/boot_flash.h"

#include <array>

#include "base/assert.h"
#include "kernel/mutex.h"
#include "storage/flash_directory.h"

namespace zor {
namespace {

constexpr int32_t kFree = -1;
constexpr int32_t kReserved = -2;  // by an open in progress

kthread_mutex_t mutex;  // guards the slots and the device
const bf_ops* device;
std::array<bf_file_t, MAX_BF_FILE> files;

bf_file_t* OpenFile(int d) {
  return d >= 0 && d < MAX_BF_FILE && files[d].start >= 0 ? &files[d] : nullptr;
}

int ReserveSlot() {
  MutexLock guard(mutex);
  for (int d = MAX_BF_FILE - 1; d >= 0; --d) {
    if (files[d].start == kFree) {
      files[d].start = kReserved;
      return d;
    }
  }
  return -1;
}

uint32_t op_size() {
  ZOR_ASSERT_AS(device->size, "bf_ops->size");
  return device->size();
}

uint64_t DeviceOffset(const bf_file_t& file) {
  return static_cast<uint64_t>(file.start) + file.position;
}

// Reads into `buffer`, or without one checks for blank flash. Advances the position.
int ReadOrCheck(bf_file_t* file, uint8_t* buffer, size_t length) {
  if (!file) return -1;
  ZOR_ASSERT_AS(device->read_check_offset, "bf_ops->read_check_offset");
  MutexLock guard(mutex);
  const uint32_t done = device->read_check_offset(*file, buffer, static_cast<uint32_t>(length),
                                                  DeviceOffset(*file), buffer, !buffer);
  file->position += done;
  return static_cast<int>(done);
}

// Writes `data`, if there is any, and advances the position by what was written.
int EraseOrWrite(bf_file_t* file, const uint8_t* data, size_t length, bool erase) {
  if (!file) return -1;
  ZOR_ASSERT_AS(device->erase_write_offset, "bf_ops->erase_write_offset");
  MutexLock guard(mutex);
  const uint32_t done = device->erase_write_offset(*file, data, static_cast<uint32_t>(length),
                                                   DeviceOffset(*file), erase, data);
  if (data) file->position += done;
  return static_cast<int>(done);
}

int EraseOrWriteRaw(const uint8_t* data, size_t length, uint32_t offset, bool erase) {
  bf_file_t raw = {0, op_size(), offset};
  return EraseOrWrite(&raw, data, length, erase);
}

}  // namespace

void bf_init(const bf_ops& ops) {
  files.fill({kFree, 0, 0});
  kthread_mutex_init(mutex);
  device = &ops;
}

int bf_open(std::string_view name) {
  const int d = ReserveSlot();
  if (d < 0) return -1;
  uint32_t size = name.empty() ? op_size() : 0;
  const uint32_t start = name.empty() ? 0 : flashdir_find(name, &size);

  MutexLock guard(mutex);
  if (!name.empty() && start == 0) {
    files[d].start = kFree;
    return -1;
  }
  files[d] = {static_cast<int32_t>(start), size, 0};
  if (device->open) device->open(files[d]);
  return d;
}

int bf_close(int d) {
  MutexLock guard(mutex);
  bf_file_t* file = OpenFile(d);
  if (!file) return -1;
  const int result = device->close ? device->close(*file) : 0;
  *file = {kFree, 0, 0};
  return result;
}

int bf_read(int d, std::span<uint8_t> buffer) {
  return ReadOrCheck(OpenFile(d), buffer.data(), buffer.size());
}

int bf_write(int d, std::span<const uint8_t> data) {
  return EraseOrWrite(OpenFile(d), data.data(), data.size(), false);
}

int bf_erase(int d, uint32_t length) { return EraseOrWrite(OpenFile(d), nullptr, length, true); }

int bf_erase_write(int d, std::span<const uint8_t> data) {
  return EraseOrWrite(OpenFile(d), data.data(), data.size(), true);
}

int bf_blank_check(int d, uint32_t length) {
  const int blank = ReadOrCheck(OpenFile(d), nullptr, length);
  return blank < 0 ? -1 : static_cast<uint32_t>(blank) == length;
}

void bf_seek(int d, uint32_t position) {
  if (bf_file_t* file = OpenFile(d)) file->position = position;
}

int bf_tell(int d) {
  const bf_file_t* file = OpenFile(d);
  return file ? static_cast<int>(file->position) : -1;
}

int bf_size(int d) {
  if (d == -1) return -1;
  ZOR_ASSERT(d >= 0 && d < MAX_BF_FILE);
  const bf_file_t* file = OpenFile(d);
  return file ? static_cast<int>(file->size) : -1;
}

int bf_raw_erase_write(std::span<const uint8_t> data, uint32_t offset) {
  return EraseOrWriteRaw(data.data(), data.size(), offset, true);
}

int bf_raw_write(std::span<const uint8_t> data, uint32_t offset) {
  return EraseOrWriteRaw(data.data(), data.size(), offset, false);
}

int bf_raw_erase(uint32_t length, uint32_t offset) {
  return EraseOrWriteRaw(nullptr, length, offset, true);
}

}  // namespace zor
