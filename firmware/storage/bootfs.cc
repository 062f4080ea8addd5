#include "storage/bootfs.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "base/text.h"
#include "board/flash/flash.h"
#include "storage/boot_flash.h"
#include "storage/file_clock.h"

namespace zor {
namespace {

using StoredHeader = std::array<uint8_t, bootfs_header_t::kStoredSize>;

constexpr std::string_view kDefaultName = "app";

uint32_t ImageOffset() { return static_cast<uint32_t>(flash_comp_offset()); }
uint32_t HeaderOffset() { return ImageOffset() + BOOTFS_MAX_SIZE; }

// Visits the numbers that follow the name, in their stored order.
template <typename Header, typename Visitor>
void ForEachNumber(Header& h, Visitor visit) {
  size_t offset = bootfs_header_t::kNameSize;
  for (auto* number : {&h.size, &h.created.year, &h.created.month, &h.created.day, &h.created.hour,
                       &h.created.minute, &h.created.second, &h.accessed.year, &h.accessed.month,
                       &h.accessed.day, &h.modified.year, &h.modified.month, &h.modified.day,
                       &h.modified.hour, &h.modified.minute, &h.modified.second, &h.attributes}) {
    visit(offset, *number);
    offset += sizeof(uint32_t);
  }
}

uint32_t ReadFlash(uint32_t offset, std::span<uint8_t> buffer) {
  const RawFlashRegion region;
  if (region < 0) return 0;
  bf_seek(region, offset);
  return static_cast<uint32_t>(std::max(0, bf_read(region, buffer)));
}

uint32_t WriteFlash(uint32_t offset, std::span<const uint8_t> data) {
  return static_cast<uint32_t>(std::max(0, bf_raw_erase_write(data, offset)));
}

std::string_view WithoutSlashes(std::string_view path) {
  return path.substr(std::min(path.find_first_not_of('/'), path.size()));
}

bool NamesImage(std::string_view path, const bootfs_header_t& header) {
  return EqualsIgnoringCase(WithoutSlashes(path).substr(0, bootfs_header_t::kNameSize),
                            header.name_view());
}

void SetNameAndSize(bootfs_header_t& header, std::string_view name, uint32_t size) {
  std::ranges::fill(header.name, '\0');
  name.copy(header.name, bootfs_header_t::kNameSize - 1);
  header.size = size;
}

void StartHeader(bootfs_header_t& header, std::string_view name, uint32_t size) {
  SetNameAndSize(header, name, size);
  header.created = header.modified = FileTimeNow();
  header.accessed = header.created.date();
  header.attributes = (header.attributes & ~kFileAttributeMask) | kFileSystem;
}

size_t LimitToArea(size_t length, uint32_t position) {
  return position >= BOOTFS_MAX_SIZE ? 0 : std::min<size_t>(length, BOOTFS_MAX_SIZE - position);
}

}  // namespace

std::string_view bootfs_header_t::name_view() const { return BoundedText(name); }

bool bootfs_read_header(bootfs_header_t& header) {
  StoredHeader stored;
  if (flash_comp_offset() < 0 || ReadFlash(HeaderOffset(), stored) != stored.size()) return false;
  std::copy_n(stored.begin(), bootfs_header_t::kNameSize, header.name);
  ForEachNumber(header, [&](size_t at, uint32_t& number) { number = LoadBe32(&stored[at]); });
  return true;
}

bool bootfs_write_header(const bootfs_header_t& header) {
  StoredHeader stored;
  std::ranges::copy(header.name, stored.begin());
  ForEachNumber(header, [&](size_t at, uint32_t number) { StoreBe32(&stored[at], number); });
  return WriteFlash(HeaderOffset(), stored) == stored.size();
}

void bootfs_init_header() {
  bootfs_header_t header;
  if (!bootfs_read_header(header)) return;
  const size_t length = header.name_view().size();
  if (length != 0 && length != bootfs_header_t::kNameSize) return;
  StartHeader(header, kDefaultName, BOOTFS_MAX_SIZE);
  bootfs_write_header(header);
}

int bootfs_open(bootfs_file_t& file, std::string_view path) {
  file = {};
  bootfs_header_t header;
  if (bootfs_stat(path, header) != 0) return -1;
  file.bytes_left = header.size;
  return 0;
}

int bootfs_create(bootfs_file_t& file, std::string_view path) {
  file = {};
  // On a device that ends before the header, the image area covers the NV banks.
  if (WithoutSlashes(path).empty() || !bootfs_read_header(file.header)) return -1;
  StartHeader(file.header, WithoutSlashes(path), 0);
  file.header_changed = true;
  return 0;
}

uint32_t bootfs_read(bootfs_file_t& file, uint32_t position, std::span<uint8_t> buffer) {
  const auto length = static_cast<uint32_t>(
      std::min<size_t>(LimitToArea(buffer.size(), position), file.bytes_left));
  if (length == 0) return 0;
  file.bytes_left -= length;
  return ReadFlash(ImageOffset() + position, buffer.first(length));
}

uint32_t bootfs_write(bootfs_file_t& file, uint32_t position, std::span<const uint8_t> data) {
  const size_t length = LimitToArea(data.size(), position);
  if (length == 0) return 0;
  const uint32_t written = WriteFlash(ImageOffset() + position, data.first(length));
  file.header.size += written;
  file.write_failed |= written != length;
  return written;
}

int bootfs_close(bootfs_file_t& file) {
  const bool header_stored = !file.header_changed || bootfs_write_header(file.header);
  file.header_changed = false;
  return header_stored && !file.write_failed ? 0 : -2;
}

uint32_t bootfs_size() {
  bootfs_header_t header;
  return bootfs_read_header(header) ? header.size : 0;
}

int bootfs_stat(std::string_view path, bootfs_header_t& header) {
  if (!bootfs_read_header(header)) return -1;
  return NamesImage(path, header) ? 0 : -2;
}

int bootfs_utime(std::string_view path, const FileTime& modified) {
  bootfs_header_t header;
  if (!bootfs_read_header(header)) return -1;
  if (WithoutSlashes(path).empty()) {
    SetNameAndSize(header, kDefaultName, BOOTFS_MAX_SIZE);
  } else if (!NamesImage(path, header)) {
    return -2;
  }
  header.modified = modified;
  return bootfs_write_header(header) ? 0 : -3;
}

int bootfs_chmod(std::string_view, uint32_t attributes) {
  bootfs_header_t header;
  if (!bootfs_read_header(header)) return -3;
  header.attributes = attributes;
  return bootfs_write_header(header) ? 0 : -4;
}

int bootfs_readdir(uint32_t index, bootfs_header_t& header) {
  return index == 0 && bootfs_read_header(header) ? 1 : 0;
}

}  // namespace zor
