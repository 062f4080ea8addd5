// What a Vorda master tells a slave that is to act as its router, and the crosspoint lists that it
// sends afterwards. These only decode; `data` is a frame's body after the address.
#pragma once

#include <cstdint>
#include <optional>

#include "base/byte_reader.h"
#include "base/fixed_vector.h"
#include "syscon/types.h"

namespace zor {

struct TVordaRouterSetup {
  // Whether the master's router has this crosspoint.
  bool Covers(const TCrosspoint& crosspoint) const;

  bool wide = false;  // Crosspoint lists and reads have 16-bit numbers, not 8-bit ones.
  TSrcDest dests = 0;
  TSrcDest sources = 0;
  TSrcDest x1 = kInvalidSrcDest;  // Two destinations to leave alone.
  TSrcDest x2 = kInvalidSrcDest;
  FixedVector<uint8_t, kScLevels> levels;  // Counted from 1.
  TLevel level_mask = 0;
};

// The three forms of set-up. Each gives nothing when the sizes are incomplete; texts and lists
// after them end with the frame.
std::optional<TVordaRouterSetup> ParseOldRouterSetup(ByteSpan data);
std::optional<TVordaRouterSetup> ParseLargeRouterSetup(ByteSpan data);
std::optional<TVordaRouterSetup> ParseConfigurableRouterSetup(ByteSpan data);

// The next entry of a combo packet; nothing at its end.
std::optional<TCrosspoint> ReadComboEntry(ByteReader& data, bool wide);

}  // namespace zor
