// A table of replacement routes: a take within a map's destinations and sources stands for the
// map's routes. Configuration files may name such maps, but the reader skips them and no take
// consults this table. Arguments out of range are ignored.
#pragma once

#include <array>
#include <cstddef>

#include "syscon/platform/platform_services.h"
#include "syscon/types.h"

namespace zor {

class CSpecialRouteMaps {
 public:
  static constexpr int kMaxMaps = 250;
  static constexpr int kMaxRoutesPerMap = 250;
  static constexpr size_t kMaxListEntries = 250;
  static constexpr size_t kMaxPooledRoutes = 1744;

  enum class Field { kFirstSource, kLastSource, kFirstDest, kLastDest, kTriggerLevels };

  struct Route {
    TCrosspoint crosspoint;
    Route* next;
  };

  // Prepares the table; later calls do nothing.
  void Reset();

  // A map is built with these, in this order.
  void ResetMap(int map);
  void SetMapField(int map, Field field, int value);
  // Route 0 replaces all routes of the map; any other is appended.
  void AddRoute(int map, int route, TSrcDest dest, TSrcDest source, TLevel levels);
  // Enters a complete map for each of its destinations, while list entries last.
  void Activate(int map);

  // The routes of the first map that the take triggers, or null. A map with a single route uses it
  // as a template, which is fitted to the take and valid until the next lookup.
  const Route* Lookup(TSrcDest dest, TSrcDest source, TLevel levels);

 private:
  struct Map {
    void FitTemplate(TSrcDest dest, TSrcDest source);

    TLevel trigger_levels;
    TSrcDest first_dest;
    TSrcDest last_dest;
    TSrcDest first_source;
    TSrcDest last_source;
    Route route;
    TCrosspoint saved;  // The template, once it has been fitted.
    bool is_saved;
  };

  struct ListEntry {
    Map* map;
    ListEntry* next;
  };

  Map* MapAt(int map) { return map >= 0 && map < kMaxMaps ? &maps_[map] : nullptr; }

  bool initialised_ = false;
  PlatformMutexType mutex_;
  std::array<ListEntry*, kScDests> by_dest_;
  std::array<ListEntry, kMaxListEntries> list_entries_;
  size_t list_entries_used_;
  std::array<Route, kMaxPooledRoutes> routes_;
  size_t routes_used_;
  std::array<Map, kMaxMaps> maps_;
};

}  // namespace zor
