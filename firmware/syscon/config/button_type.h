// What a key of a hosted panel does.
#pragma once

#include <cstdint>

namespace zor {

// Those marked "no name" have none in panel files, so no configuration produces them.
enum class EButtonType : uint8_t {
  kNone = 0,
  kPanelLock = 1,
  kLastMenu = 2,
  kTakeSnapshot = 3,     // No name.
  kPlaySnapshot = 4,     // No name.
  kInputOutputMode = 5,  // No name.
  kSecondaryMenu = 9,
  kSource = 10,
  kDestination = 11,
  kLevel = 12,
  kLocks = 13,
  kPrimaryMenu = 14,
  kSrcScrollUp = 15,
  kDstScrollUp = 16,
  kCurrentSourceDisplay = 17,
  kCurrentDstSrcDisplay = 18,
  kCurrentDestinationDisplay = 19,
  kSystemSalvo = 20,
  kProgrammableDestination = 21,  // No name.
  kEnable = 22,
  kLevelMask = 23,  // No name.
  kSrcShift = 24,
  kDstShift = 25,
  kSourcePreset = 26,
  kProgramMode = 27,         // No name.
  kProgrammableSource = 28,  // No name.
  kTake = 29,
  kTakeLevelPreset = 30,
  kSourcePresetDisplay = 31,
  kProgrammablePreset = 32,  // No name.
  kAddString = 33,
  kAddStringOrCharacter = 34,
  kPresetClear = 35,
  kAppendString = 36,
  kDeleteLastCharacter = 37,
  kLevelStatus = 41,  // No name.
  kSrcScrollDown = 43,
  kDstScrollDown = 44,
  kPreviousDestination = 47,
  kNextDestination = 48,
  kPreviousSource = 49,  // No name.
  kNextSource = 50,      // No name.
  kPrevSourcePreset = 51,
  kNextSourcePreset = 52,
  kOutputMonitor1 = 53,
  kDestinationStatus = 55,  // No name.
  kOutputMonitor2 = 56,
  kTakeClear = 58,
  kDestinationMode = 59,
  kCategoryString = 60,
  kCategoryStringOrCharacter = 61,
  kDestSrcTake = 66,
  kDestSrcDisplay = 67,
  kDestSrcTakeClear = 70,
  kDestScrollKey = 71,
  kSrcScrollKey = 72,
};

// The value of a kLocks button.
enum class ELockKind : uint16_t { kSubpanel, kDestination, kRouter, kProtect, kPanel };

template <typename... Types>
constexpr bool IsOneOf(EButtonType type, Types... candidates) {
  return ((type == candidates) || ...);
}

}  // namespace zor
