#include "board/front_panel/display.h"

#include <array>

#include "arch/cpu.h"
#include "base/fixed_string.h"
#include "board/front_panel/font.h"
#include "board/pins.h"
#include "kernel/critical_section.h"

namespace zor {
namespace {

constexpr PinPort kPort = PinPort::kC;
constexpr uint32_t kDataPin = 0x10;
constexpr uint32_t kStrobePin = 0x20;
constexpr uint32_t kClockPin = 0x40;
constexpr uint32_t kPins = kDataPin | kStrobePin | kClockPin;
constexpr int kBarriersAfterByte = 6;

constexpr uint8_t kStartBytes[] = {0xc0, 0xf0};
constexpr std::array<uint8_t, 4> kPositionAddresses = {0xa3, 0xa2, 0xa1, 0xa0};  // from the left
constexpr int kRowAddressShift = 5;
constexpr bool kMountedUpsideDown = false;

constexpr int kHoldTicksAtStart = 200;
constexpr int kHoldTicksScrolling = 40;

using Text = FixedString<63>;

// Texts come from several threads: a critical section guards these, and each redraw.
Text main_text;
Text message;
const Text* current = &main_text;
size_t position;
int hold_ticks;

void SendByte(uint8_t byte) {
  const BusAddress pins = PinsDataRegister(kPort);
  const uint32_t others = bus_read32(pins) & ~kPins;
  for (int bit = 0; bit < 8; ++bit) {
    const uint32_t data = byte >> bit & 1 ? kDataPin : 0;
    bus_write32(pins, others | data);
    bus_write32(pins, others | data | kClockPin);
  }
  bus_write32(pins, others | kStrobePin);
  for (int i = 0; i < kBarriersAfterByte; ++i) cpu_memory_barrier();
}

void Draw(std::string_view window) {
  for (size_t i = 0; i < kPositionAddresses.size(); ++i) {
    const Glyph upright = GlyphOf(i < window.size() ? window[i] : ' ');
    const Glyph glyph = kMountedUpsideDown ? Turned(upright) : upright;
    SendByte(kPositionAddresses[kMountedUpsideDown ? kPositionAddresses.size() - 1 - i : i]);
    for (int row = 0; row < kGlyphSize; ++row) {
      SendByte(static_cast<uint8_t>((kGlyphSize - 1 - row) << kRowAddressShift | glyph[row]));
    }
  }
}

void Step() {
  std::string_view window = current->view();
  window.remove_prefix(position);
  Draw(window);
  hold_ticks = position == 0 ? kHoldTicksAtStart : kHoldTicksScrolling;
  if (current->size() <= kPositionAddresses.size() || ++position == current->size()) {
    current = &main_text;
    position = 0;
  }
}

void Show(Text& buffer, std::string_view text) {
  CriticalSection critical;
  buffer = text;
  current = &buffer;
  position = 0;
  Step();
}

}  // namespace

void frontDisplayInit() {
  CriticalSection critical;
  PinsWrite(kPort, kPins, true);
  PinsMakeOutput(kPort, kPins);
  for (const uint8_t byte : kStartBytes) SendByte(byte);
  frontDisplayText("ZOR 3G");
}

void frontDisplayText(std::string_view text) { Show(main_text, text); }

void frontDisplayMessage(std::string_view text) { Show(message, text); }

void frontDisplayTick() {
  CriticalSection critical;
  if (hold_ticks > 0) {
    --hold_ticks;
  } else {
    Step();
  }
}

}  // namespace zor
