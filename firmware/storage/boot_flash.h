// Boot-flash files: file-like windows on the flash. The empty name opens the whole device (the
// raw region), any other name a file of the image directory. One mutex serialises all transfers.
//
// Transfers return the bytes done, which is short at the end of the file and where the flash
// fails, or -1 if `d` is not open.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zor {

inline constexpr int MAX_BF_FILE = 4;

struct bf_file_t {
  int32_t start;  // device offset of byte 0; negative while the slot is not open
  uint32_t size;
  uint32_t position;
};

// The device under the files. Offsets are device offsets; everything runs under the mutex.
struct bf_ops {
  uint32_t (*size)();
  void (*open)(bf_file_t& file);  // optional
  // Copies to `buffer` if `copy`; stops at the first piece that is not blank if `check`.
  uint32_t (*read_check_offset)(const bf_file_t& file, uint8_t* buffer, uint32_t length,
                                uint64_t offset, bool copy, bool check);
  uint32_t (*erase_write_offset)(const bf_file_t& file, const uint8_t* data, uint32_t length,
                                 uint64_t offset, bool erase, bool write);
  int (*close)(bf_file_t& file);  // optional
};

// Frees all slots and installs the device, which must outlive the store.
void bf_init(const bf_ops& ops);
// bf_init() with the flash as the device. Needs flash_init().
void bf_init_flash();

// Returns a descriptor, or -1. Opening a named file needs two free slots.
int bf_open(std::string_view name);
int bf_close(int d);

int bf_read(int d, std::span<uint8_t> buffer);
// Programs without erasing.
int bf_write(int d, std::span<const uint8_t> data);
// Erases the blocks that start within the next `length` bytes. The position stays.
int bf_erase(int d, uint32_t length);
// As bf_write(), but erases each block whose start it reaches.
int bf_erase_write(int d, std::span<const uint8_t> data);
// Returns 1 if the next `length` bytes all read 0xFF, else 0. Moves past the blank pieces.
int bf_blank_check(int d, uint32_t length);

void bf_seek(int d, uint32_t position);
int bf_tell(int d);
int bf_size(int d);

// The same operations at a device offset, without a slot.
int bf_raw_erase_write(std::span<const uint8_t> data, uint32_t offset);
int bf_raw_write(std::span<const uint8_t> data, uint32_t offset);
int bf_raw_erase(uint32_t length, uint32_t offset);

// Holds the raw region open for a scope. Converts to its descriptor, -1 if no slot was free.
class RawFlashRegion {
 public:
  RawFlashRegion() : descriptor_(bf_open("")) {}
  ~RawFlashRegion() { bf_close(descriptor_); }
  RawFlashRegion(const RawFlashRegion&) = delete;
  RawFlashRegion& operator=(const RawFlashRegion&) = delete;

  operator int() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace zor
