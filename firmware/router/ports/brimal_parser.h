// Takes apart one line of the Brimal protocol, as the router end receives it. No state and no I/O.
// docs/brimal.md has the grammar.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "router/router_types.h"

namespace zor {

// The letter of each level, from bit 0 of a level mask.
inline constexpr std::string_view kBrimalLevelLetters = "VABCDEFG";

enum class BrimalVerb {
  kInvalid,
  kPoll,          // .#01
  kReconfigure,   // .#12
  kAnswer,        // .A or .E: the controller's own answer to something.
  kTake,          // .S
  kMultipleTake,  // .M
  kInterrogate,   // .I
  kList,          // .L
  kLock,          // .BL
  kUnlock,        // .BU
  kLockQuery,     // .BI
};

// Sources and destinations are the internal numbers.
struct BrimalCommand {
  BrimalVerb verb = BrimalVerb::kInvalid;
  uint16_t levels = 0;
  TSrcDest dest = 0;                              // For a list, where it starts.
  std::optional<TSrcDest> source = std::nullopt;  // A list without one is of all sources.
};

// The crosspoints of a multiple take, in the order given.
struct BrimalTakeList {
  static constexpr int kCapacity = kMaxOutputs;

  int count;
  std::array<TSrcDest, kCapacity> dests;
  std::array<TSrcDest, kCapacity> sources;
  std::array<uint16_t, kCapacity> levels;
};

// `line` runs from the full stop to the CR. `takes` is scratch space, and holds the crosspoints
// when the verb is kMultipleTake.
BrimalCommand ParseBrimalLine(std::span<const uint8_t> line, BrimalTakeList& takes);

}  // namespace zor
