#include "syscon/config/special_route_maps.h"

namespace zor {
namespace {

template <typename Node>
void Append(Node*& head, Node& node) {
  Node** link = &head;
  while (*link != nullptr) link = &(*link)->next;
  node.next = nullptr;
  *link = &node;
}

}  // namespace

void CSpecialRouteMaps::Reset() {
  if (initialised_) return;
  CPlatformServices::MutexCreate(&mutex_);
  by_dest_.fill(nullptr);
  list_entries_used_ = 0;
  routes_used_ = 0;
  initialised_ = true;
}

void CSpecialRouteMaps::ResetMap(int map) {
  Map* const record = MapAt(map);
  if (record == nullptr) return;
  *record = {};
  record->first_dest = record->last_dest = kInvalidSrcDest;
  record->first_source = record->last_source = kInvalidSrcDest;
  record->route.crosspoint = {.source = kInvalidSrcDest, .dest = kInvalidSrcDest, .levels = 0};
}

void CSpecialRouteMaps::SetMapField(int map, Field field, int value) {
  Map* const record = MapAt(map);
  if (record == nullptr) return;
  const auto number = static_cast<TSrcDest>(value);
  switch (field) {
    case Field::kFirstSource:
      if (IsScSource(value)) record->first_source = number;
      break;
    case Field::kLastSource:
      if (IsScSource(value)) record->last_source = number;
      break;
    case Field::kFirstDest:
      if (IsScDest(value)) record->first_dest = number;
      break;
    case Field::kLastDest:
      if (IsScDest(value)) record->last_dest = number;
      break;
    case Field::kTriggerLevels:
      if (value != 0) record->trigger_levels = number & kScAllLevels;
      break;
  }
}

void CSpecialRouteMaps::AddRoute(int map, int route, TSrcDest dest, TSrcDest source,
                                 TLevel levels) {
  const MutexLock lock(mutex_);
  Map* const record = MapAt(map);
  if (routes_used_ == kMaxPooledRoutes || record == nullptr) return;
  if (route < 0 || route >= kMaxRoutesPerMap) return;
  if (!IsScDest(dest) || !IsScSource(source) || levels == 0) return;

  const Route added = {.crosspoint = {source, dest, levels}, .next = nullptr};
  if (route == 0) {
    record->route = added;
    record->is_saved = false;
  } else {
    routes_[routes_used_] = added;
    Append(record->route.next, routes_[routes_used_++]);
  }
}

void CSpecialRouteMaps::Activate(int map) {
  Map* const record = MapAt(map);
  if (record == nullptr || record->trigger_levels == 0) return;
  if (!IsScDest(record->first_dest) || !IsScDest(record->last_dest)) return;
  if (!IsScSource(record->first_source) || !IsScSource(record->last_source)) return;

  const MutexLock lock(mutex_);
  for (int dest = record->first_dest;
       dest <= record->last_dest && list_entries_used_ < kMaxListEntries; ++dest) {
    ListEntry& entry = list_entries_[list_entries_used_++];
    entry.map = record;
    Append(by_dest_[dest], entry);
  }
}

const CSpecialRouteMaps::Route* CSpecialRouteMaps::Lookup(TSrcDest dest, TSrcDest source,
                                                          TLevel levels) {
  if (!IsScDest(dest) || !IsScSource(source) || levels == 0) return nullptr;
  const MutexLock lock(mutex_);
  for (const ListEntry* entry = by_dest_[dest]; entry != nullptr; entry = entry->next) {
    Map& map = *entry->map;
    if ((map.trigger_levels & levels) == 0) continue;
    if (source < map.first_source || source > map.last_source) continue;
    if (map.route.next == nullptr) map.FitTemplate(dest, source);
    return &map.route;
  }
  return nullptr;
}

void CSpecialRouteMaps::Map::FitTemplate(TSrcDest dest, TSrcDest source) {
  TCrosspoint& fitted = route.crosspoint;
  if (!is_saved) saved = fitted;
  is_saved = true;

  fitted = saved;
  if (fitted.dest == first_dest) {
    fitted.dest = dest;
  } else if (fitted.source == first_source) {
    fitted.source = source;
    fitted.dest = static_cast<TSrcDest>(dest + fitted.dest + 1);
  }
}

}  // namespace zor
