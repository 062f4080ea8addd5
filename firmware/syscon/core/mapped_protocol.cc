/*
 * Translates crosspoints, destinations and names between the system's numbers and those on the
 * port's wire. The settings choose one of two paths: without a router map the offsets move the
 * numbers and the level mask stays whole, and with one each level is looked up by itself and may
 * land on another level. In the list results, what cannot be translated is left out, so an empty
 * list means that nothing is mapped. Init restores the default settings and therefore has to run
 * before the setters.
 */
#include "syscon/core/mapped_protocol.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "syscon/config/name_table_manager.h"
#include "syscon/core/protocol_manager.h"

namespace zor {
namespace {

// The sum is made in 64 bits, so it cannot wrap before the range check. The test of `number` keeps
// an invalid number invalid; a negative offset would otherwise bring it back into range.
TSrcDest AddOffset(TSrcDest number, int64_t offset) {
  const int64_t moved = number + offset;
  return number != kInvalidSrcDest && moved >= 0 && moved < kInvalidSrcDest
             ? static_cast<TSrcDest>(moved)
             : kInvalidSrcDest;
}

TSrcDest AddSourceOffset(TSrcDest source, int64_t offset) {
  if (source == kNoSource) return source;
  const TSrcDest moved = AddOffset(source, offset);
  // A real source whose moved number happens to equal kNoSource must not turn into a report of no
  // source, so it becomes invalid instead.
  return moved != kNoSource ? moved : kInvalidSrcDest;
}

// Collects what `translate(level)` gives for each of `levels`.
template <typename Translate>
TCrosspointList TranslateLevels(TLevel levels, Translate translate) {
  // Each level adds at most one entry, so the list's capacity of kScLevels is enough.
  TCrosspointList list;
  for (int level = 0; level < kScLevels; ++level) {
    if (!HasLevel(levels, level)) continue;
    if (const std::optional<TCrosspoint> crosspoint = translate(level)) {
      CMappedProtocol::AddCrosspoint(list, *crosspoint);
    }
  }
  return list;
}

TCrosspointList ListIf(bool mapped, TCrosspoint crosspoint) {
  TCrosspointList list;
  if (mapped) list.push_back(crosspoint);
  return list;
}

std::optional<TCrosspoint> PhysicalOutputOf(const CRouterMap& map, TSrcDest dest, int level) {
  // The map counts physical levels from 1 and keeps 0 for unmapped: an answer of 4 becomes the bit
  // of level 3. The source is left invalid for the caller to fill in.
  const int level_plus_one = map.GetPhysicalDestLevel(dest, level);
  if (level_plus_one == 0) return std::nullopt;
  return TCrosspoint{kInvalidSrcDest, map.GetPhysicalDest(dest, level),
                     LevelBit(level_plus_one - 1)};
}

// The logical source that `input` stands for on the logical level of `dest`.
std::optional<TSrcDest> LogicalSourceFor(const CRouterMap& map, CRouterMap::Logical dest,
                                         TSrcDest input, int physical_level, bool is_monitor) {
  // No source is not a number to look up, so it stands for itself whatever the map holds.
  if (input == kNoSource) return input;
  return is_monitor ? map.FindLogicalDest(input, physical_level, dest.level)
                    : map.FindLogicalSource(input, physical_level, dest.level);
}

}  // namespace

void CMappedProtocol::Init(CProtocolManager* manager) {
  // This also drops the router map, the device id and the refresh cursor.
  settings_ = {};
  CProtocol::Init(manager);
}

// A range of 1 to 16 becomes the window 0 to 15, and 0 to 0 becomes the whole range, 0 to kScDests
// - 1.
void CMappedProtocol::SetDestRange(TSrcDest start, TSrcDest end, TLevel valid_levels) {
  settings_.window_start = start == 0 ? 0 : start - 1;
  settings_.window_end = end == 0 ? kScDests - 1 : end - 1;
  settings_.valid_levels = valid_levels;
}

void CMappedProtocol::SetControlling(bool controlling, TLevel levels) {
  settings_.controlling = controlling;
  settings_.controlling_levels = levels;
}

void CMappedProtocol::ComputeLevelShift() {
  const TLevel valid = settings_.valid_levels;
  const TLevel controlled = settings_.controlling_levels;
  // An empty mask has no lowest level to compare, so it must not reach the bit counts below.
  if (!settings_.controlling || valid == 0 || controlled == 0 || valid == controlled) return;
  const int lowest_valid = std::countr_zero(valid);
  const int lowest_controlled = std::countr_zero(controlled);
  // Both masks are moved down to bit 0 and compared. Valid levels 0b1100 and controlled levels
  // 0b0011 both become 0b11, so the shift is 2 - 0 = 2. Valid levels 0b1010 become 0b101, which
  // differs, so the shift is 0.
  const bool same_shape = valid >> lowest_valid == controlled >> lowest_controlled;
  SetLevelShift(same_shape ? lowest_valid - lowest_controlled : 0);
}

void CMappedProtocol::SetOffsets(int32_t source_offset, int32_t dest_offset) {
  settings_.source_offset = source_offset;
  settings_.dest_offset = dest_offset;
}

void CMappedProtocol::SetPeriodicRefresh(bool on, uint32_t interval_ms) {
  settings_.refresh = {on, on ? interval_ms : 0};
}

void CMappedProtocol::SetPeriodicPoll(bool on, uint32_t interval_ms) {
  settings_.poll = {on, on ? interval_ms : 0};
}

// The cursor does not start at the window: with a window of 4 to 6 the calls give 0 to 6 first,
// and then 4, 5, 6 over and over.
TSrcDest CMappedProtocol::NextRefreshDest() {
  const TSrcDest dest = settings_.refresh_cursor;
  settings_.refresh_cursor = dest < settings_.window_end ? dest + 1 : settings_.window_start;
  return dest;
}

bool CMappedProtocol::IsValidDestLevel(TSrcDest dest, int level) const {
  return IsValidDest(dest) && HasLevel(settings_.valid_levels, level);
}

bool CMappedProtocol::IsValidDest(TSrcDest dest) const {
  return dest >= settings_.window_start && dest <= settings_.window_end;
}

// Control is decided by level alone, so the answer is the same for a destination outside the
// window.
bool CMappedProtocol::IsControlledLevel(TSrcDest /*dest*/, int level) const {
  return settings_.controlling && HasLevel(settings_.controlling_levels, level);
}

bool CMappedProtocol::IsUpdateAsTakeLevel(TSrcDest dest, int level) const {
  return settings_.updates_as_takes && IsValidDestLevel(dest, level);
}

bool CMappedProtocol::IsUpdateAsTakeDest(TSrcDest dest) const {
  return settings_.updates_as_takes && IsValidDest(dest);
}

// With an offset of 100, wire destination 5 is the system's 105 and MapDestOut turns 105 back into
// 5. The system's 50 would be -50 on the wire and comes out invalid.
TSrcDest CMappedProtocol::MapDestIn(TSrcDest dest) const {
  return AddOffset(dest, settings_.dest_offset);
}

TSrcDest CMappedProtocol::MapDestOut(TSrcDest dest) const {
  // The offset is widened before it is negated, because the lowest int32_t has no positive
  // counterpart in 32 bits.
  return AddOffset(dest, -int64_t{settings_.dest_offset});
}

TSrcDest CMappedProtocol::MapSourceIn(TSrcDest source) const {
  return AddSourceOffset(source, settings_.source_offset);
}

TSrcDest CMappedProtocol::MapSourceOut(TSrcDest source) const {
  return AddSourceOffset(source, -int64_t{settings_.source_offset});
}

// Only the first entry is compared. If levels 0 and 2 give source 5 on destination 7 and level 1
// gives source 6, the list is {5, 7, 0b101}, {6, 7, 0b010}. Two later entries with equal numbers
// stay separate.
void CMappedProtocol::AddCrosspoint(TCrosspointList& list, TCrosspoint crosspoint) {
  if (!list.empty() && list[0].source == crosspoint.source && list[0].dest == crosspoint.dest) {
    list[0].levels |= crosspoint.levels;
  } else {
    list.push_back(crosspoint);
  }
}

TCrosspointList CMappedProtocol::MapXptToPhysical(TSrcDest source, TSrcDest dest,
                                                  TLevel levels) const {
  const CRouterMap* const map = settings_.router_map;
  if (map == nullptr) {
    const TCrosspoint wire = {MapSourceOut(source), MapDestOut(dest), levels};
    return ListIf(wire.source != kInvalidSrcDest && wire.dest != kInvalidSrcDest, wire);
  }
  return TranslateLevels(levels, [&](int level) -> std::optional<TCrosspoint> {
    std::optional<TCrosspoint> physical = PhysicalOutputOf(*map, dest, level);
    if (!physical) return std::nullopt;
    if (source == kNoSource) {
      physical->source = source;
    } else if (map->IsMonitorOutput(dest)) {
      // The source of a monitor output is itself a logical destination, so its physical number
      // comes from the destination side of the map.
      physical->source = map->GetPhysicalDest(source, level);
    } else {
      physical->source = map->GetPhysicalSource(source, level);
    }
    // A source that is unmapped on one level drops that level only; the others still go out.
    return physical->source != kInvalidSrcDest ? physical : std::nullopt;
  });
}

TCrosspointList CMappedProtocol::MapDestToPhysical(TSrcDest dest, TLevel levels) const {
  const CRouterMap* const map = settings_.router_map;
  if (map == nullptr) {
    const TSrcDest output = MapDestOut(dest);
    return ListIf(output != kInvalidSrcDest, {kInvalidSrcDest, output, levels});
  }
  return TranslateLevels(levels, [&](int level) { return PhysicalOutputOf(*map, dest, level); });
}

TCrosspointList CMappedProtocol::MapXptToLogical(TSrcDest input, TSrcDest output,
                                                 TLevel levels) const {
  const CRouterMap* const map = settings_.router_map;
  if (map == nullptr) {
    const TCrosspoint logical = {MapSourceIn(input), MapDestIn(output), levels};
    // An empty level mask gives an empty list here, just as the loop over levels does when there
    // is a map.
    return ListIf(
        logical.source != kInvalidSrcDest && logical.dest != kInvalidSrcDest && levels != 0,
        logical);
  }
  return TranslateLevels(levels, [&](int level) -> std::optional<TCrosspoint> {
    const auto dest = map->FindLogicalDest(output, level);
    if (!dest) return std::nullopt;
    // The source is looked up on the logical level that the destination was found on, which may
    // differ from the physical `level`. The result carries that logical level too.
    const auto source =
        LogicalSourceFor(*map, *dest, input, level, map->IsMonitorOutput(dest->number));
    if (!source) return std::nullopt;
    return TCrosspoint{*source, dest->number, LevelBit(dest->level)};
  });
}

void CMappedProtocol::ForEachReportedLevel(TSrcDest input, TSrcDest output, TLevel levels,
                                           FunctionRef<void(TCrosspoint)> each) const {
  const CRouterMap* const map = settings_.router_map;
  if (map == nullptr) {
    // Here one call may carry several levels in its mask, while the path through the map makes a
    // separate call for each destination and level. `each` has to cope with both.
    for (const TCrosspoint& logical : MapXptToLogical(input, output, levels)) each(logical);
    return;
  }
  // An input of kInvalidSrcDest (65536 on the wire: never routed, or a stopped monitor
  // destination) stands for no source.
  for (int level = 0; level < kScLevels; ++level) {
    if (!HasLevel(levels, level)) continue;
    map->ForEachLogicalDest(output, level, [&](CRouterMap::Logical dest) {
      const auto source =
          input == kInvalidSrcDest
              ? std::nullopt
              : LogicalSourceFor(*map, dest, input, level, map->IsMonitorOutput(dest.number));
      // The call is made even when no source was found, where MapXptToLogical would drop the
      // level, so the receiver learns that the old source no longer holds.
      each({source.value_or(kInvalidSrcDest), dest.number, LevelBit(dest.level)});
    });
  }
}

void CMappedProtocol::ForEachLogicalDest(TSrcDest output, TLevel levels,
                                         FunctionRef<void(TCrosspoint)> each) const {
  const CRouterMap* const map = settings_.router_map;
  if (map == nullptr) {
    for (const TCrosspoint& logical : MapDestToLogical(output, levels)) each(logical);
    return;
  }
  for (int level = 0; level < kScLevels; ++level) {
    if (!HasLevel(levels, level)) continue;
    map->ForEachLogicalDest(output, level, [&](CRouterMap::Logical dest) {
      each({kInvalidSrcDest, dest.number, LevelBit(dest.level)});
    });
  }
}

TCrosspointList CMappedProtocol::MapDestToLogical(TSrcDest output, TLevel levels) const {
  const CRouterMap* const map = settings_.router_map;
  if (map == nullptr) {
    const TSrcDest dest = MapDestIn(output);
    return ListIf(dest != kInvalidSrcDest, {kInvalidSrcDest, dest, levels});
  }
  return TranslateLevels(levels, [&](int level) -> std::optional<TCrosspoint> {
    const auto dest = map->FindLogicalDest(output, level);
    if (!dest) return std::nullopt;
    return TCrosspoint{kInvalidSrcDest, dest->number, LevelBit(dest->level)};
  });
}

TLevelCrosspoint CMappedProtocol::LogicalToPhysical(TSrcDest source, TSrcDest dest,
                                                    int level) const {
  const CRouterMap* const map = settings_.router_map;
  // The level is filled in even when an offset made a number invalid, so without a map a nonzero
  // level does not prove that the numbers are usable.
  if (map == nullptr) return {MapSourceOut(source), MapDestOut(dest), level + 1};
  return {source == kNoSource ? source : map->GetPhysicalSource(source, level),
          map->GetPhysicalDest(dest, level), map->GetPhysicalDestLevel(dest, level)};
}

TLevelCrosspoint CMappedProtocol::PhysicalToLogical(TSrcDest input, TSrcDest output,
                                                    int level) const {
  const CRouterMap* const map = settings_.router_map;
  if (const auto dest = map != nullptr ? map->FindLogicalDest(output, level) : std::nullopt) {
    if (const auto source = LogicalSourceFor(*map, *dest, input, level, /*is_monitor=*/false)) {
      return {*source, dest->number, dest->level + 1};
    }
  }
  // Reached without a map, but also when the map lacks the output or the input. Physical level 2
  // then comes back as 3, the same level counted from 1.
  return {MapSourceIn(input), MapDestIn(output), level + 1};
}

bool CMappedProtocol::IsMonitorOutput(TSrcDest dest) const {
  return settings_.router_map != nullptr && settings_.router_map->IsMonitorOutput(dest);
}

// Needs a manager; GetName and SetName test for one before they call this.
CNameTable& CMappedProtocol::NameTable(ENameTable table) const {
  CNameTableManager& names = *GetManager()->GetNameTableManager();
  return table == ENameTable::kSystem ? *names.GetSystemNameTable() : *names.GetDisplayNameTable();
}

// Sources and destinations move by the offsets alone, even when a router map is set. Level numbers
// are used as they are.
int CMappedProtocol::NameIndex(ENameKind kind, TSrcDest number) const {
  if (kind == ENameKind::kSource) return MapSourceIn(number);
  if (kind == ENameKind::kDest) return MapDestIn(number);
  return kind == ENameKind::kLevel ? number : kInvalidSrcDest;
}

bool CMappedProtocol::GetName(ENameKind kind, ENameTable table, TSrcDest number,
                              std::span<char> name) const {
  // The copy below has no bound of its own, so a buffer of exactly kMaxNameLength is refused.
  // `name` is left untouched whenever the result is false.
  if (GetManager() == nullptr || name.size() <= kMaxNameLength) return false;
  const char* const stored = NameTable(table).GetName(kind, NameIndex(kind, number));
  if (stored == nullptr) return false;
  std::ranges::copy(MakeName(stored), name.begin());
  return true;
}

bool CMappedProtocol::SetName(ENameKind kind, ENameTable table, TSrcDest number,
                              std::string_view name) {
  return GetManager() != nullptr && GetManager()->GetNameTableManager()->WriteName(
                                        NameTable(table), kind, NameIndex(kind, number), name);
}

}  // namespace zor
