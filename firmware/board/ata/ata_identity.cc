#include "board/ata/ata_identity.h"

#include <algorithm>
#include <bit>

#include "base/byte_order.h"
#include "base/text.h"
#include "kernel/console.h"

namespace zor {
namespace {

// Word numbers.
constexpr size_t kConfiguration = 0;
constexpr size_t kCylinders = 1;
constexpr size_t kHeads = 3;
constexpr size_t kSectorsPerTrack = 6;
constexpr size_t kValidity = 53;
constexpr size_t kTotalSectors = 60;  // Two words, the low one first.
constexpr size_t kDmaModes = 63;
constexpr size_t kPioModes = 64;
constexpr size_t kUdmaModes = 88;

// Bits of kValidity.
constexpr uint16_t kTimingsValid = 0x2;
constexpr uint16_t kUdmaValid = 0x4;

struct TextField {
  const char* label;
  size_t word;
  size_t length;
};

constexpr TextField kTexts[] = {
    {"serial number", 10, 20}, {"firmware revision", 23, 8}, {"model number", 27, 40}};

struct NumberField {
  const char* format;
  size_t word;
  uint16_t needs = 0;  // Of kValidity.
  uint16_t mask = 0xffff;
};

constexpr NumberField kNumbers[] = {
    {.format = "max MULTIPLE sectors: %u\n", .word = 47, .mask = 0xff},
    {"capabilities 49: 0x%04x\n", 49},
    {"capabilities 50: 0x%04x\n", 50},
    {"multiple sector: 0x%04x\n", 59},
    {"addressable sectors: %u\n", kTotalSectors},
    {"dma capability: 0x%04x\n", kDmaModes},
    {"pio modes: 0x%04x\n", kPioModes, kTimingsValid},
    {"minimum dma cycle: %u ns\n", 65, kTimingsValid},
    {"recommended dma cycle: %u ns\n", 66, kTimingsValid},
    {"minimum PIO cycle: %u ns\n", 67, kTimingsValid},
    {"minimum PIO w/IORDY cycle: %u ns\n", 68, kTimingsValid},
    {"queue depth: %u\n", 75},
    {"major version: 0x%04x\n", 80},
    {"minor version: 0x%04x\n", 81},
    {"command set support 82: 0x%04x\n", 82},
    {"command set support 83: 0x%04x\n", 83},
    {"command set support 84: 0x%04x\n", 84},
    {"command set enable 85: 0x%04x\n", 85},
    {"command set enable 86: 0x%04x\n", 86},
    {"command set enable 87: 0x%04x\n", 87},
    {"udma modes: 0x%04x\n", kUdmaModes, kUdmaValid},
    {"hardware reset result: 0x%04x\n", 93},
};

// Leaves the text at the start of its field, without blanks around it, padded with NULs.
void Tidy(std::span<uint8_t> field) {
  std::ranges::replace(field, 0, ' ');
  std::rotate(field.begin(), std::ranges::find_if(field, [](uint8_t c) { return c != ' '; }),
              field.end());
  for (size_t end = field.size(); end > 0 && field[end - 1] == ' '; --end) field[end - 1] = 0;
}

// The number of the highest bit set; AtaModes::kNone when there is none.
int HighestMode(unsigned modes) { return static_cast<int>(std::bit_width(modes)) - 1; }

void PrintWords(const AtaIdentity& identity) {
  constexpr size_t kWordsPerRow = 8;
  for (size_t first = 0; first < kAtaSectorSize / 2; first += kWordsPerRow) {
    printf("%3u:", static_cast<unsigned>(first));
    for (size_t i = 0; i < kWordsPerRow; ++i) printf(" %04xh", identity.word(first + i));
    char text[2 * kWordsPerRow + 1] = {};
    std::ranges::transform(std::span(identity.bytes).subspan(2 * first, 2 * kWordsPerRow), text,
                           [](uint8_t c) { return IsPrintable(c) ? static_cast<char>(c) : '.'; });
    printf(" |%s\n", text);
  }
}

}  // namespace

AtaIdentity AtaIdentity::Decode(std::span<const uint8_t, kAtaSectorSize> sector) {
  AtaIdentity identity;
  for (size_t at = 0; at < sector.size(); at += 2) {
    StoreBe16(&identity.bytes[at], LoadLe16(&sector[at]));
  }
  for (const TextField& text : kTexts) {
    Tidy(std::span(identity.bytes).subspan(2 * text.word, text.length));
  }
  return identity;
}

uint16_t AtaIdentity::word(size_t index) const { return LoadBe16(&bytes[2 * index]); }

AtaGeometry AtaIdentity::geometry() const {
  return {.sector_size = kAtaSectorSize,
          .total_sectors = uint32_t{word(kTotalSectors + 1)} << 16 | word(kTotalSectors),
          .cylinders = word(kCylinders),
          .heads = static_cast<uint8_t>(word(kHeads)),
          .sectors_per_track = static_cast<uint8_t>(word(kSectorsPerTrack))};
}

AtaModes AtaIdentity::highest_modes() const {
  constexpr int kFirstAdvancedPioMode = 3;
  const unsigned advanced_pio = (word(kValidity) & kTimingsValid) != 0 ? word(kPioModes) & 0x3 : 0;
  return {.pio = advanced_pio != 0 ? kFirstAdvancedPioMode + HighestMode(advanced_pio) : 0,
          .dma = HighestMode(word(kDmaModes) & 0x7),
          .udma = HighestMode(word(kUdmaModes) & 0x7f)};
}

void ata_print_identify(const AtaIdentity& identity) {
  printf("identify data:\n");
  PrintWords(identity);
  printf("configuration: 0x%04x\n", identity.word(kConfiguration));
  for (const TextField& text : kTexts) {
    printf("%s: %.*s\n", text.label, static_cast<int>(text.length),
           reinterpret_cast<const char*>(&identity.bytes[2 * text.word]));
  }
  for (const NumberField& field : kNumbers) {
    if ((identity.word(kValidity) & field.needs) != field.needs) continue;
    printf(field.format, field.word == kTotalSectors
                             ? identity.geometry().total_sectors
                             : static_cast<uint32_t>(identity.word(field.word) & field.mask));
  }
}

}  // namespace zor
