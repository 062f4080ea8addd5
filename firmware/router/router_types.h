// The numbers every part of the router shares: sources, destinations, levels and references.
// Sources and destinations count from 0 here, and from 1 on every wire and in every log.
#pragma once

#include <cstdint>
#include <optional>

namespace zor {

using TSrcDest = uint16_t;   // A source or destination number.
using TLevelIdx = uint32_t;  // A level of the route table, kVideoLevel to kLockLevel.
using TDestLock = uint16_t;  // kDestFree or kDestLocked.

inline constexpr int MAX_DESTS = 1744;  // The outputs, then room for 16 monitor destinations.
inline constexpr int kMaxOutputs = 1728;
inline constexpr int kMaxInputs = 1152;
inline constexpr int kSignalsPerFrame = 576;  // Inputs and outputs from here on are in frame 1.
inline constexpr int MAX_FRAMES = 2;

inline constexpr TSrcDest kNoSource = 9999;
inline constexpr TSrcDest kInvalidSrcDest = 0xffff;  // Unset; also stops a monitor destination.

inline constexpr TLevelIdx kVideoLevel = 0;       // The value is a source.
inline constexpr TLevelIdx kRedundancyLevel = 1;  // The value is a RedundancyMode.
inline constexpr TLevelIdx kLockLevel = 2;        // The value is a TDestLock.
inline constexpr TLevelIdx kRouteLevels = 3;

constexpr bool IsRouteEntry(uint32_t dest, TLevelIdx level) {
  return dest < MAX_DESTS && level < kRouteLevels;
}

// Takes and tallies name levels by a mask.
inline constexpr uint16_t kVideoLevelMask = 1 << kVideoLevel;
inline constexpr uint16_t kRedundancyLevelMask = 1 << kRedundancyLevel;

// The one level that a mask selects for a take or a query: video before redundancy.
constexpr std::optional<TLevelIdx> LevelOfMask(uint16_t levels) {
  if (levels & kVideoLevelMask) return kVideoLevel;
  if (levels & kRedundancyLevelMask) return kRedundancyLevel;
  return std::nullopt;
}

inline constexpr TDestLock kDestFree = 0;
inline constexpr TDestLock kDestLocked = 1;

// Which crosspoint path feeds an output. A shadow mode prepares the redundant path while the main
// one stays selected. The values travel as the "source" of a take on the redundancy level.
enum RedundancyMode : uint16_t {
  kManualMain = 0,
  kManualRedundant = 1,
  kManualShadow = 2,
  kAutoMain = 3,
  kAutoRedundant = 4,
  kAutoShadow = 5,
};

constexpr bool IsRedundancyMode(uint32_t value) { return value <= kAutoShadow; }
constexpr bool IsAutomaticMode(uint16_t mode) { return mode >= kAutoMain && mode <= kAutoShadow; }
constexpr bool IsMainMode(uint16_t mode) { return mode == kManualMain || mode == kAutoMain; }
constexpr bool IsShadowMode(uint16_t mode) { return mode == kManualShadow || mode == kAutoShadow; }
constexpr bool IsRedundantMode(uint16_t mode) {
  return mode == kManualRedundant || mode == kAutoRedundant;
}

// The video reference on whose frame boundaries a destination switches.
enum TSwitchReference : uint8_t { kRef50 = 0, kRef60 = 1 };
inline constexpr int SWITCHING_REFS = 2;

// A reference's frame count runs from 0 to one below this, once a second.
constexpr uint32_t FramesPerCycle(TSwitchReference reference) {
  return reference == kRef50 ? 25 : 30;
}

}  // namespace zor
