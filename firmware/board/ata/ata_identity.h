// A drive's answer to IDENTIFY DEVICE, and the transfer modes that it offers.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zor {

inline constexpr uint32_t kAtaSectorSize = 512;

struct AtaModes {
  static constexpr int kNone = -1;

  int pio;
  int dma;  // Multiword.
  int udma;
};

inline constexpr AtaModes kAtaSlowestModes{0, AtaModes::kNone, AtaModes::kNone};

struct AtaGeometry {
  uint32_t sector_size;
  uint32_t total_sectors;
  uint16_t cylinders;
  uint8_t heads;
  uint8_t sectors_per_track;
};

struct AtaIdentity {
  // Takes the bytes as they come from the data register, and tidies the three texts.
  static AtaIdentity Decode(std::span<const uint8_t, kAtaSectorSize> sector);

  uint16_t word(size_t index) const;
  AtaGeometry geometry() const;
  AtaModes highest_modes() const;

  // Every word with its high byte first, so that the texts read in order.
  std::array<uint8_t, kAtaSectorSize> bytes;
};

void ata_print_identify(const AtaIdentity& identity);

}  // namespace zor
