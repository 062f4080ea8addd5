// The card positions of a frame: which kind of card each holds, and its card-link address.
#pragma once

#include <array>
#include <cstdint>

namespace zor {

inline constexpr int MAX_DORN_CARD = 128;  // Positions a card-link router could address.
inline constexpr int MAX_ZOR_FRAMES = 2;
inline constexpr int kCardPositions = 72;  // Positions of a ZOR frame.
inline constexpr int kControllerPosition = kCardPositions;

inline constexpr int kInputCardsPerFrame = 32;
inline constexpr int kOutputCardsPerFrame = 32;
inline constexpr int kXptCardsPerFrame = 6;
inline constexpr int kMonitorCardsPerFrame = 2;

enum class SlotKind : uint8_t { kOutput, kInput, kCrosspoint, kMonitor, kController };

struct CardPosition {
  SlotKind kind;
  uint8_t index;    // Among the frame's cards of that kind.
  uint8_t address;  // On the card link.
};

// Indexed by position; the last entry is the frame controller's own.
inline constexpr std::array<CardPosition, kCardPositions + 1> PHYSICAL_MAP = [] {
  struct Run {
    uint8_t count;
    CardPosition first;
  };
  constexpr Run kRuns[] = {
      {8, {SlotKind::kOutput, 0, 0x20}},     {8, {SlotKind::kInput, 0, 0x00}},
      {8, {SlotKind::kInput, 8, 0x10}},      {8, {SlotKind::kOutput, 8, 0x30}},
      {8, {SlotKind::kOutput, 16, 0x28}},    {8, {SlotKind::kInput, 16, 0x08}},
      {8, {SlotKind::kInput, 24, 0x18}},     {8, {SlotKind::kOutput, 24, 0x38}},
      {6, {SlotKind::kCrosspoint, 0, 0x60}}, {2, {SlotKind::kMonitor, 0, 0x68}},
      {1, {SlotKind::kController, 0, 0x70}},
  };
  std::array<CardPosition, kCardPositions + 1> map{};
  auto position = map.begin();
  for (Run run : kRuns) {
    for (; run.count > 0; --run.count, ++run.first.index, ++run.first.address) {
      *position++ = run.first;
    }
  }
  return map;
}();

}  // namespace zor
