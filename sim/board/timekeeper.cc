/*
 * Serves bus accesses from a 32 KB image and advances the BCD clock in its last bytes once per
 * second of scheduler time. Cell translates bus offsets according to the board revision that Reset
 * has stored, while Tick works on the image directly.
 */
#include "sim/board/timekeeper.h"

#include "base/numbers.h"
#include "sim/board/system_unit.h"

namespace zor::sim {
namespace {

constexpr int kChipSelect = 5;
constexpr size_t kSize = 0x8000;

enum Register { kControl = 0x7ff8, kSeconds, kMinutes, kHours, kDay, kDate, kMonth, kYear };
constexpr uint8_t kWriting = 0x80;
constexpr uint8_t kOscillatorStopped = 0x80;
constexpr uint8_t kCenturyEnabled = 0x20;
constexpr uint8_t kCentury = 0x10;

// Counts a BCD register up; returns true when it rolls over to `first`.
bool Count(uint8_t& cell, int first, int last) {
  // Values past the end roll over as well: 59 seconds become 0, and so would 75.
  const bool rolls_over = FromBcd(cell) >= last;
  cell = ToBcd(rolls_over ? first : FromBcd(cell) + 1);
  return rolls_over;
}

int DaysInMonth(int month, int year) {
  // The year is 0 to 99, and 0 counts as a leap year.
  if (month == 2) return year % 4 == 0 ? 29 : 28;
  return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

}  // namespace

Timekeeper::Timekeeper(Controller& controller)
    : controller_(controller),
      bytes_(controller.Image("nvram.bin", kSize,
                              [](std::span<uint8_t> bytes) {
                                bytes[kDay] = kCenturyEnabled;
                                bytes[kDate] = bytes[kMonth] = 1;
                                bytes[kYear] = ToBcd(26);
                              })),
      second_(controller.scheduler(), [this] { Tick(); }) {
  controller.device<SystemUnit>().AttachChipSelect(kChipSelect, *this);
  second_.StartAfter(1s);
}

uint8_t& Timekeeper::Cell(uint32_t offset) const {
  constexpr uint32_t kOddByteLine = 0x200000;
  // Each byte takes four addresses here, so 0x1ffe4 is cell 0x7ff9. Digits sort below letters, so
  // revision '1' is included.
  if (revision_ <= 'B') offset /= 4;
  // Address bit 21 stands in for bit 0: 0x207ff8 reaches cell 0x7ff9.
  if (revision_ == 'C') offset = (offset & ~1U) | (offset & kOddByteLine ? 1 : 0);
  return bytes_[offset % kSize];
}

uint32_t Timekeeper::Read(uint32_t offset, unsigned) { return Cell(offset); }

void Timekeeper::Write(uint32_t offset, unsigned, uint32_t value) {
  uint8_t& cell = Cell(offset);
  // Setting the clock starts a new second.
  if (&cell == &bytes_[kControl] && (cell & kWriting)) second_.StartAfter(1s);
  // Stored after the check, which needs the old control value: the write that ends setting is the
  // one that restarts the second.
  cell = static_cast<uint8_t>(value);
}

void Timekeeper::Tick() {
  // Restarted before the return below, so that ticks go on while the clock is halted.
  second_.StartAfter(1s);
  if ((bytes_[kControl] & kWriting) || (bytes_[kSeconds] & kOscillatorStopped)) return;
  const int days = DaysInMonth(FromBcd(bytes_[kMonth]), FromBcd(bytes_[kYear]));
  // Each && is a carry: minutes count only when the seconds roll over, and so on up to the
  // century.
  if (Count(bytes_[kSeconds], 0, 59) && Count(bytes_[kMinutes], 0, 59) &&
      Count(bytes_[kHours], 0, 23) && Count(bytes_[kDate], 1, days) &&
      Count(bytes_[kMonth], 1, 12) && Count(bytes_[kYear], 0, 99) &&
      (bytes_[kDay] & kCenturyEnabled)) {
    bytes_[kDay] ^= kCentury;
  }
}

}  // namespace zor::sim
