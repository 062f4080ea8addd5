// The numbers and limits that the whole system controller shares. Sources, destinations and
// levels are 0-based here; wires, logs and configuration files show them 1-based.
#pragma once

#include <array>
#include <cstdint>

#include "router/router_types.h"

namespace zor {

using TLevel = uint16_t;  // Bit n is level n. Wires may set bits beyond kScLevels.

inline constexpr int kScSources = 2304;
inline constexpr int kScDests = MAX_DESTS;
inline constexpr int kScLevels = 8;

inline constexpr TLevel kScAllLevels = 0xff;

constexpr bool IsScSource(int source) { return source >= 0 && source < kScSources; }
constexpr bool IsScDest(int dest) { return dest >= 0 && dest < kScDests; }
constexpr bool IsScLevel(int level) { return level >= 0 && level < kScLevels; }
// What a destination can be routed to: a source, or kNoSource.
constexpr bool IsRoutableSource(int source) { return IsScSource(source) || source == kNoSource; }

// The mask of one level; empty for a level that no mask can hold.
constexpr TLevel LevelBit(int level) {
  constexpr int kMaskBits = 16;
  return level >= 0 && level < kMaskBits ? static_cast<TLevel>(1U << level) : TLevel{0};
}

constexpr bool HasLevel(TLevel levels, int level) { return (levels & LevelBit(level)) != 0; }

// The levels of `levels`, among the kScLevels, for which `keep(level)` holds.
template <typename Predicate>
constexpr TLevel LevelsWhere(TLevel levels, Predicate keep) {
  TLevel kept = 0;
  for (int level = 0; level < kScLevels; ++level) {
    if (HasLevel(levels, level) && keep(level)) kept |= LevelBit(level);
  }
  return kept;
}

// What each level of one destination carries.
using TLevelSources = std::array<TSrcDest, kScLevels>;

struct TCrosspoint {
  TSrcDest source;
  TSrcDest dest;
  TLevel levels;

  bool operator==(const TCrosspoint&) const = default;
};

enum class ESystemMode : uint32_t {
  kSc = 0,      // The system controller owns the crosspoint state and applies takes at once.
  kBridge = 1,  // The routers own it: takes are handed on, and the state follows their tallies.
};

// The numbers appear in console messages.
enum class EProtocolType : uint32_t {
  kNone = 0,
  VORDA_DUMB = 1,
  IVORDA_SLAVE = 2,
  BRIMAL = 3,
  PIVOLAN = 4,
  PIVOLAN_CLIENT = 5,
  VORDA_KPC_ROUTER = 6,
  BRIMAL_ROUTER = 7,
  // Accepted in configuration files; no protocol serves them.
  PROBEL2 = 8,
  PROBEL8 = 9,
  SMS7000 = 10,
  JUPITER_ASCII = 11,
  LEITCH_PASSTHROUGH = 12,
  TSL_UMD = 13,
  LAWO = 14,
};

enum class EDeviceType : uint32_t { kNone = 0, kController = 1, kPanel = 2, kRouter = 3, kKpc = 4 };

enum class EDeviceStatus : uint32_t { kOffline = 0, kOnline = 1 };

}  // namespace zor
