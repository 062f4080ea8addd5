#include "sim/board/front_display.h"

#include <algorithm>

#include "sim/board/parallel_ports.h"

namespace zor::sim {
namespace {

// On port C. Bits are shifted in while the strobe is low, and taken when it rises.
constexpr uint32_t kDataPin = 0x10;
constexpr uint32_t kStrobePin = 0x20;
constexpr uint32_t kClockPin = 0x40;

// A byte's top three bits: a row from 4 (the top one) to 0, or one of these.
constexpr int kSelectCharacter = 5;
constexpr int kClear = 6;

char Recognise(const Glyph& dots) {
  if (dots == Glyph{}) return ' ';
  const auto found = std::ranges::find(kFontCharacters, dots, GlyphOf);
  return found == kFontCharacters.end() ? '#' : *found;
}

}  // namespace

FrontDisplay::FrontDisplay(Controller& controller) {
  controller.device<ParallelPorts>().c.OnOutputChange(
      kStrobePin | kClockPin,
      [this](uint32_t levels, uint32_t changed) { PinsChanged(levels, changed); });
}

std::string FrontDisplay::text() const {
  std::string text;
  for (const Glyph& dots : dots_) text += Recognise(dots);
  return text;
}

void FrontDisplay::PinsChanged(uint32_t levels, uint32_t changed) {
  if (changed & kStrobePin) {
    if ((levels & kStrobePin) && bits_ == 8) TakeByte(shift_);
    bits_ = 0;
  } else if (!(levels & kStrobePin) && (levels & kClockPin)) {
    shift_ = static_cast<uint8_t>(shift_ >> 1 | (levels & kDataPin ? 0x80 : 0));
    ++bits_;
  }
}

void FrontDisplay::TakeByte(uint8_t byte) {
  const int address = byte >> 5;
  if (address == kSelectCharacter) character_ = dots_.size() - 1 - byte % dots_.size();
  if (address == kClear) dots_ = {};
  if (address < kGlyphSize) dots_[character_][kGlyphSize - 1 - address] = byte & 0x1f;
  if (address == 0 && character_ == dots_.size() - 1 && listener_) listener_(text());
}

}  // namespace zor::sim
