/*
 * Answers link requests from a card's fixed model and from the registers written to it. Serve is
 * the way in: writes are stored and then passed to a virtual hook, while reads go through ReadAny,
 * which leaves types it does not know to the derived card. Two flags follow the controller's
 * progress: reads go unanswered until a status request, and status answers change once the
 * identity has been read.
 */
#include "sim/frame/card.h"

#include <algorithm>

namespace zor::sim {
namespace {

constexpr int kIdentityType = 1;
constexpr int kFirstSelectorType = 64;
constexpr int kCapabilityType = 80;
constexpr int kNetworkType = 127;

constexpr int kBoardTypeIndex = 1;
constexpr int kNameIndex = 8;
constexpr int kMacIndex = 16;
constexpr size_t kMacBytes = 6;

constexpr int kSelectorsPerType = 144;
constexpr uint16_t kSelectLeg0 = 0x01;
constexpr uint16_t kEnableLeg0 = 0x08;

}  // namespace

std::vector<uint8_t> Card::Serve(const CardRequest& request) {
  switch (request.kind) {
    case CardRequest::Kind::kStatus:
      greeted_ = true;
      return StatusAnswer(request, !identified_);
    case CardRequest::Kind::kCrosspoints:
      for (const auto& [dest, source] : request.crosspoints) OnCrosspoint(dest, source);
      return {};
    case CardRequest::Kind::kWrite:
      // Stored first, so that OnWrite already finds the new values through Written.
      Store(request.type, request.index, request.values);
      OnWrite(request.type, request.index, request.values);
      return {};
    case CardRequest::Kind::kReadOne:
    case CardRequest::Kind::kReadMany:
      break;
  }

  // A blank card answers no read before a status request. However fast cards are
  // swapped, the controller therefore loses the old one and sets up the new one.
  if (!greeted_) return {};
  if (request.type == kIdentityType) {
    identified_ = true;
    OnIdentified();
  }
  std::vector<uint16_t> values(request.count);
  for (int i = 0; i < request.count; ++i) values[i] = ReadAny(request.type, request.index + i);
  return RegisterAnswer(request, values);
}

void Card::Store(int type, int index, std::span<const uint16_t> values) {
  auto& registers = written_[type];
  // Only ever grows. Two values written at index 4 of an empty type make six entries, the first
  // four empty, so Written can tell a register never written from one holding 0.
  registers.resize(std::max(registers.size(), index + values.size()));
  std::ranges::copy(values, registers.begin() + index);
}

std::optional<uint16_t> Card::Written(int type, int index) const {
  const auto& registers = written_.at(type);
  return index < std::ssize(registers) ? registers[index] : std::nullopt;
}

uint16_t Card::ReadAny(int type, int index) const {
  switch (type) {
    case kIdentityType:
      return index == kBoardTypeIndex ? model_.board_type : 1;
    case kCapabilityType:
      return model_.name.empty() ? 0 : ReadCapability(index);
    case kNetworkType:
      // An index below 16 wraps to a huge size_t, so one comparison checks both ends. Index 16
      // gives the lowest byte of the MAC and 21 the highest.
      if (const size_t byte = index - kMacIndex; byte < kMacBytes) return mac_ >> 8 * byte & 0xff;
      return Written(type, index).value_or(0);
    default:
      return Read(type, index);
  }
}

uint16_t Card::ReadCapability(int index) const {
  constexpr int kCardsPerCrosspointIndex = 58;
  // Counts are split into a high and a low byte: 576 reads as 2 and 64.
  const int head[kNameIndex] = {0,
                                model_.kind,
                                model_.formats,
                                model_.inputs / 256,
                                model_.inputs % 256,
                                model_.outputs / 256,
                                model_.outputs % 256,
                                model_.redundancy};
  if (index < kNameIndex) return head[index];
  // Tested before the letters, so only the first 50 letters of a name can be read without a gap.
  if (index == kCardsPerCrosspointIndex) return model_.cards_per_crosspoint;
  const size_t letter = index - kNameIndex;
  return letter < model_.name.size() ? model_.name[letter] : 0;
}

uint16_t Card::Selector(int output) const {
  // Output 600 is in type 64 + 4 = 68 at index 24. Outputs that would run into the capability type
  // read as 0, with no leg enabled.
  const int type = kFirstSelectorType + output / kSelectorsPerType;
  return type < kCapabilityType ? Written(type, output % kSelectorsPerType).value_or(0) : 0;
}

bool Card::LegEnabled(int output, int leg) const { return Selector(output) & kEnableLeg0 << leg; }

// A leg needs both its bits: 0x10 and 0x02 for leg 1.
bool Card::LegSelected(int output, int leg) const {
  return LegEnabled(output, leg) && Selector(output) & kSelectLeg0 << leg;
}

}  // namespace zor::sim
