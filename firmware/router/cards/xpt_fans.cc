/*
 * Keeps one fan setting in three NV records and passes it to the crosspoint cards in two stages. A
 * change is stored and marked pending at once; a later apply pass sends it to the cards of each
 * frame, or does nothing when no change is waiting. Loading the records replaces the setting
 * without marking it, so a load alone sends nothing to the cards.
 */
#include "router/cards/xpt_fans.h"

#include <array>
#include <utility>

#include "base/byte_order.h"
#include "kernel/console.h"
#include "router/cards/card_set.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

// A big-endian number of one or four bytes.
struct Preset {
  NvId id;
  size_t bytes;
  const char* name;
  uint32_t fallback;
  const char* fallback_text;
};

constexpr Preset kMode = {PRESET_XPT_FAN_MODE, 1, "PRESET_XPT_FAN_MODE", 1, "Auto"};
constexpr Preset kSpeed = {PRESET_XPT_FAN_SPEED, 4, "PRESET_XPT_FAN_SPEED", 50, "50%"};
constexpr Preset kTarget = {PRESET_XPT_TARGET_TEMP, 4, "PRESET_XPT_TARGET_TEMP", 70, "70"};

// The value is spread over four big-endian bytes and the last `bytes` of them are written: mode 1
// becomes 00 00 00 01, and just the final 01 goes to its record.
bool Save(const Preset& preset, uint32_t value) {
  std::array<uint8_t, 4> word;
  StoreBe32(word.data(), value);
  if (nvWrite(std::span(word).last(preset.bytes), preset.id) == 0) return true;
  printf("Error in saving %s\n", preset.name);
  return false;
}

uint32_t Load(const Preset& preset) {
  // Zeroed because a one-byte record fills just the last byte. A read of any length but the
  // expected one ends in the default.
  std::array<uint8_t, 4> word{};
  if (nvRead(std::span(word).last(preset.bytes), preset.id) == static_cast<int>(preset.bytes)) {
    return LoadBe32(word.data());
  }
  printf("Error reading %s use default(%s)\n", preset.name, preset.fallback_text);
  Save(preset, preset.fallback);
  return preset.fallback;
}

}  // namespace

XptFanSettings XptFans::ReadXptFanPresets() {
  return {static_cast<uint8_t>(Load(kMode)), Load(kSpeed), Load(kTarget)};
}

bool XptFans::SaveXptFanPresets(const XptFanSettings& settings) {
  // Joined with &= and not &&, so that one failed record does not keep the others from being
  // written.
  bool stored = Save(kMode, settings.mode);
  stored &= Save(kSpeed, settings.speed);
  stored &= Save(kTarget, settings.target);
  return stored;
}

bool XptFans::SetXptFanControl(const XptFanSettings& settings) {
  settings_ = settings;
  pending_ = true;
  return SaveXptFanPresets(settings);
}

void XptFans::ApplyXptFanControl(CardSet& cards) {
  // Cleared first: the writes take time, and a change made meanwhile needs a round of its own.
  if (!std::exchange(pending_, false)) return;
  for (int frame = 0; frame < MAX_FRAMES; ++frame) {
    for (CDornZORXpt& card : cards[frame].xpts) card.SetFanControl(settings_);
  }
}

void XptFans::ShowFanMode() const {
  constexpr const char* kRule = " ------------------------------------------------ ";
  puts(kRule);
  printf("Current Fan Mode: ");
  if (settings_.mode != 0) {
    puts("Auto speed control mode");
  } else {
    printf("Fixed speed %d%%\n", static_cast<int>(settings_.speed));
  }
  printf("Current Target Temperature = %d\n", static_cast<int>(settings_.target));
  puts(kRule);
}

}  // namespace zor
