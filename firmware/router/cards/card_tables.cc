// The tables of the configuration that more than one kind of card is given.

#include <algorithm>

#include "kernel/console.h"
#include "router/cards/card_registers.h"
#include "router/cards/dorn_object.h"
#include "router/cards/dorn_rpc_client.h"
#include "router/cards/monitor_layout.h"
#include "router/config/frame_config.h"

namespace zor {
namespace {

constexpr int kPlanes = CFrameConfig::kTimingPlanes;

// Indexes of plane 0 in REG_TYPE_TIMING_PLANES. An offset takes two registers.
constexpr int kPlaneRefAt = 2;
constexpr int kPlaneFormatAt = 6;
constexpr int kPlaneOffsetAt = 10;
constexpr int kPlaneSwitchPointAt = 18;

constexpr int kPlaneBits = 2;

constexpr uint16_t kNoMonitorOutput = 0xffff;
constexpr uint32_t kMonitorConfigMessage = 5;

bool IsPlane(int plane) { return plane >= 0 && plane < kPlanes; }

// Writes `field(0)` to `field(count - 1)`, packed from bit 0 into one byte a register.
template <typename Field>
bool WritePacked(CDornObject& card, uint8_t type, int count, int field_bits, Field field) {
  constexpr int kByteBits = 8;
  // With 2-bit fields a register holds four: planes 1, 2, 3, 0 give 1 | 2 << 2 | 3 << 4 = 0x39.
  // `count` is tested only between packets, so it has to be a multiple of what one packet holds;
  // otherwise `field` is called past count - 1.
  std::array<uint16_t, kTableRegistersPerPacket> values;
  for (int next = 0, start = 0; next < count; start += kTableRegistersPerPacket) {
    for (uint16_t& value : values) {
      value = 0;
      for (int bit = 0; bit < kByteBits; bit += field_bits) value |= field(next++) << bit;
    }
    if (!card.WriteRegisters(type, start, values)) return false;
  }
  return true;
}

}  // namespace

bool CDornObject::WriteTimingPlaneRef(int plane) {
  // The check guards the register as well as the table: plane 4 would land on 2 + 4 = 6, the
  // format of plane 0.
  return IsPlane(plane) && WriteRegister(REG_TYPE_TIMING_PLANES, kPlaneRefAt + plane,
                                         config().GetTimingPlaneRef(plane));
}

bool CDornObject::WriteTimingPlaneFormat(int plane) {
  return IsPlane(plane) && WriteRegister(REG_TYPE_TIMING_PLANES, kPlaneFormatAt + plane,
                                         config().GetTimingPlaneFormat(plane));
}

bool CDornObject::WriteTimingPlaneOffset(int plane) {
  if (!IsPlane(plane)) return false;
  const uint16_t offset = config().GetTimingPlaneOffset(plane);
  // Plane 1 uses registers 12 and 13: an offset of 0x0123 goes out as 0x01, then 0x23. If the
  // first write fails, the second is not sent.
  const int index = kPlaneOffsetAt + 2 * plane;
  return WriteRegister(REG_TYPE_TIMING_PLANES, index, offset >> 8) &&
         WriteRegister(REG_TYPE_TIMING_PLANES, index + 1, offset & 0xff);
}

bool CDornObject::WriteTimingPlaneSwitchPoint(int plane) {
  return IsPlane(plane) && WriteRegister(REG_TYPE_TIMING_PLANES, kPlaneSwitchPointAt + plane,
                                         config().GetTimingPlaneSwitchPoint(plane));
}

void CDornObject::WriteTimingPlanes() {
  for (int plane = 0; plane < kPlanes; ++plane) {
    // Results are dropped, so one failed write does not keep the remaining planes from being sent.
    WriteTimingPlaneRef(plane);
    WriteTimingPlaneFormat(plane);
    WriteTimingPlaneOffset(plane);
    WriteTimingPlaneSwitchPoint(plane);
  }
}

bool CDornObject::WriteInputTimingPlanes() {
  // The remainder keeps a plane within its two bits; a larger value would spill into the field of
  // the next input.
  return WritePacked(*this, REG_TYPE_INPUT_PLANES, kMaxInputs, kPlaneBits,
                     [&bank = config()](int i) { return bank.inputTimingPlane[i] % kPlanes; });
}

bool CDornObject::WriteOutputTimingPlanes(int outputs) {
  return WritePacked(*this, REG_TYPE_OUTPUT_PLANES, outputs, kPlaneBits,
                     [&bank = config()](int i) { return bank.outputTimingPlane[i] % kPlanes; });
}

bool CDornObject::WriteFixedTimingPlanes(int outputs) {
  // One bit an output, so eight outputs share a register and output 10 is bit 2 of register 1.
  return WritePacked(*this, REG_TYPE_FIXED_PLANES, outputs, 1,
                     [&bank = config()](int i) { return int{bank.forceFixedTimingPlane.test(i)}; });
}

bool CDornObject::WriteWords(uint8_t type, uint16_t start, std::span<const uint16_t> words) {
  std::array<uint16_t, 2 * kTableWordsPerPacket> values;
  auto next = values.begin();
  for (uint16_t word : words) {
    *next++ = word >> 8;
    *next++ = word & 0xff;
  }
  // Hands over just the filled part, so a short packet carries none of the unset values behind it.
  return WriteRegisters(type, start, {values.begin(), next});
}

// Lays out a row count, two words a row, then three groups of a pair count and its pairs. That
// makes 4 + 2 * (rows + pairs) words, so rows and pairs together may reach 14 before the 32 words
// are full. One row, one pair in the first group and none in the others take 8.
size_t CDornObject::BuildMonitorConfig(std::span<uint16_t, kMaxMonitorConfigWords> words) const {
  const CFrameConfig& bank = config();
  size_t size = 0;

  words[size++] = bank.monitorListCount;
  for (int row = 0; row < bank.monitorListCount; ++row) {
    const auto index = MonitorIndex(bank, bank.GetInputMonitor(row));
    // Indexes 2k and 2k + 1 share an output, so 4 and 5 both give kTopMonitorOutput - 2. An
    // unknown monitor still takes up its row, so the row count stays right.
    words[size++] = index ? kTopMonitorOutput - *index / 2 : kNoMonitorOutput;
    words[size++] = bank.GetInputMonitorParam(row);
  }

  const auto add_pairs = [&](uint16_t pairs, int first, int step) {
    words[size++] = pairs;
    for (int i = 0; i < 2 * pairs; ++i) words[size++] = first + i * step;
  };
  add_pairs(bank.setupListCount1, kTopMonitorOutput - kFirstCrossSideOutput, -1);
  add_pairs(bank.setupListCount2, kFirstCrossSideBus, 1);
  add_pairs(bank.setupListCount3, kFirstCrossFrameBus, 1);
  return size;
}

bool CDornObject::WriteMonitorConfig() {
  std::array<uint16_t, kMaxMonitorConfigWords> block;
  std::span<const uint16_t> words(block.data(), BuildMonitorConfig(block));

  if (is_remote()) {
    // A remote card gets the block in one message: the message number, the word count, then the
    // words, with no splitting and no marker.
    std::array<uint32_t, 2 + kMaxMonitorConfigWords> message = {
        kMonitorConfigMessage, static_cast<uint32_t>(words.size())};
    const auto end = std::ranges::copy(words, message.begin() + 2).out;
    if (remote_->Write(frame_address_, card_address_, {message.begin(), end})) return true;
    printf("write Monitor Config failed frame=%d card=%d\n", frame_number_, slot_);
    return false;
  }

  // Every packet starts at index 0: the card appends until the marker.
  while (!words.empty()) {
    const size_t count = std::min<size_t>(words.size(), kTableWordsPerPacket);
    if (!WriteWords(REG_TYPE_MON_DEST_CONFIG, 0, words.first(count))) {
      printf("write MON CONGIF: REG_TYPE_MON_DEST_CONFIG failed %d, %d\n", 0,
             static_cast<int>(2 * count));
      return false;
    }
    words = words.subspan(count);
  }
  // Reached once the whole block has been sent, so a block that was cut short gets no marker.
  if (WriteRegister(REG_TYPE_MON_DEST_MARKER, 0, 0)) return true;
  printf("write MON CONGIF: REG_TYPE_MON_DEST_MARKER failed\n");
  return false;
}

}  // namespace zor
