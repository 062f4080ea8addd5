#include "syscon/protocols/vorda_router_setup.h"

namespace zor {
namespace {

constexpr uint8_t kEndOfEntries = 0xff;
constexpr uint8_t kWideNumbers = 1;

enum OptionTag : uint8_t { kTextOption = 0, kLevelsOption = 1, kLastEmptyOption = 4 };

std::optional<TVordaRouterSetup> ReadSizes(ByteReader& data, bool wide) {
  TVordaRouterSetup setup;
  setup.wide = wide;
  for (TSrcDest* field : {&setup.dests, &setup.sources, &setup.x2, &setup.x1}) {
    *field = wide ? data.Be16() : data.U8();
  }
  return data.ok() ? std::optional(setup) : std::nullopt;
}

void ReadLevels(ByteReader& data, TVordaRouterSetup& setup) {
  while (const uint8_t number = data.U8()) {
    if (setup.levels.push_back(number)) setup.level_mask |= LevelBit(number - 1);
  }
}

void SkipText(ByteReader& data) { data.Skip(data.U8()); }

}  // namespace

bool TVordaRouterSetup::Covers(const TCrosspoint& crosspoint) const {
  return crosspoint.dest != x1 && crosspoint.dest != x2 && crosspoint.dest < dests &&
         crosspoint.source < sources;
}

std::optional<TVordaRouterSetup> ParseOldRouterSetup(ByteSpan data) {
  ByteReader in(data);
  TVordaRouterSetup setup;
  in.Skip(1);
  for (TSrcDest* field : {&setup.dests, &setup.sources, &setup.x2}) *field = in.U8();
  if (!in.empty()) setup.x1 = in.U8();  // The usual frame, of four bytes, has no room for it.
  return in.ok() ? std::optional(setup) : std::nullopt;
}

std::optional<TVordaRouterSetup> ParseLargeRouterSetup(ByteSpan data) {
  ByteReader in(data);
  in.Skip(1);
  std::optional<TVordaRouterSetup> setup = ReadSizes(in, /*wide=*/true);
  SkipText(in);
  if (setup && in.remaining() >= 2) ReadLevels(in, *setup);
  return setup;
}

std::optional<TVordaRouterSetup> ParseConfigurableRouterSetup(ByteSpan data) {
  ByteReader in(data);
  in.Skip(1);
  const bool wide = in.U8() == kWideNumbers;
  std::optional<TVordaRouterSetup> setup = ReadSizes(in, wide);
  while (setup && !in.empty()) {
    const uint8_t tag = in.U8();
    if (tag == kTextOption) SkipText(in);
    if (tag == kLevelsOption) ReadLevels(in, *setup);
    if (tag > kLastEmptyOption) break;
  }
  return setup;
}

std::optional<TCrosspoint> ReadComboEntry(ByteReader& data, bool wide) {
  if (data.empty() || data.rest()[0] == kEndOfEntries) return std::nullopt;
  const uint8_t high = wide ? data.U8() : 0;
  const auto dest = static_cast<TSrcDest>((high & 0x0f) << 8 | data.U8());
  const auto source = static_cast<TSrcDest>((high >> 4) << 8 | data.U8());
  const TLevel levels = LevelBit(data.U8());
  return data.ok() ? std::optional(TCrosspoint{source, dest, levels}) : std::nullopt;
}

}  // namespace zor
