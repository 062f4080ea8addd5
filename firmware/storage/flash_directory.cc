#include "storage/flash_directory.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/byte_order.h"
#include "base/crc16.h"
#include "storage/boot_flash.h"

namespace zor {
namespace {

using flashdir_header_t = std::array<uint8_t, 112>;
constexpr size_t kFileCountField = 107;

using flashdir_entry_t = std::array<uint8_t, 116>;
constexpr size_t kNameFieldSize = 52;
constexpr size_t kDataSizeField = 52;
constexpr size_t kDataChecksumField = 56;

constexpr uint16_t kCrcSeed = 0xffff;

uint16_t flashdir_crc(ByteSpan data, uint16_t so_far = kCrcSeed) {
  return crc16_update(so_far, data);
}

bool ReadAll(int d, std::span<uint8_t> buffer) {
  return bf_read(d, buffer) == static_cast<int>(buffer.size());
}

// A header or an entry ends in a 32-bit checksum of all but its last two bytes.
bool ReadChecked(int d, std::span<uint8_t> record) {
  return ReadAll(d, record) &&
         flashdir_crc(record.first(record.size() - 2)) == LoadBe32(record.last(4).data());
}

bool DataMatches(int d, uint32_t size, uint32_t checksum) {
  std::array<uint8_t, 256> buffer;
  uint16_t crc = kCrcSeed;
  while (size > 0) {
    const auto piece = std::span(buffer).first(std::min<size_t>(size, buffer.size()));
    if (!ReadAll(d, piece)) return false;
    crc = flashdir_crc(piece, crc);
    size -= static_cast<uint32_t>(piece.size());
  }
  return crc == checksum;
}

bool HasName(const flashdir_entry_t& entry, std::string_view name) {
  const auto end = std::find(entry.begin(), entry.begin() + kNameFieldSize, 0);
  return name == std::string_view(reinterpret_cast<const char*>(entry.data()), end - entry.begin());
}

uint32_t bffs_dir_find(int d, uint32_t directory, std::string_view name, uint32_t* size) {
  flashdir_header_t header;
  bf_seek(d, directory);
  if (!ReadChecked(d, header)) return 0;

  for (unsigned i = 0; i < header[kFileCountField]; ++i) {
    flashdir_entry_t entry;
    if (!ReadChecked(d, entry)) return 0;
    const auto data = static_cast<uint32_t>(bf_tell(d));
    const uint32_t data_size = LoadBe32(&entry[kDataSizeField]);
    if (data_size > bf_size(d) - data) return 0;
    if (HasName(entry, name)) {
      if (!DataMatches(d, data_size, LoadBe32(&entry[kDataChecksumField]))) return 0;
      *size = data_size;
      return data;
    }
    bf_seek(d, data + data_size);
  }
  return 0;
}

}  // namespace

uint32_t flashdir_find(std::string_view name, uint32_t* size) {
  const RawFlashRegion flash;
  const uint32_t data = bffs_dir_find(flash, FLASHDIR_PRIMARY, name, size);
  return data != 0 ? data : bffs_dir_find(flash, FLASHDIR_SECONDARY, name, size);
}

}  // namespace zor
