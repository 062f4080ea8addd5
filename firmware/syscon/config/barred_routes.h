// A table of sources that must not be routed to a destination on a level. Configuration files may
// name barred routes, but the reader skips them and no take consults this table.
#pragma once

#include <array>
#include <cstddef>

#include "syscon/platform/platform_services.h"
#include "syscon/types.h"

namespace zor {

class CBarredRoutes {
 public:
  static constexpr size_t kMaxEntries = 1744;

  // Empties the table. Needed before any other use.
  void Reset();
  // Ignored when the table is full, or the destination or the source is unset.
  void Add(TSrcDest dest, TSrcDest source, int level);
  // Whatever is out of range is barred too.
  bool IsBarred(TSrcDest dest, TSrcDest source, int level);
  void StripBarredLevels(TSrcDest dest, TSrcDest source, TLevel& levels);

 private:
  struct Entry {
    int level;
    TSrcDest source;
    const Entry* next;
  };

  bool initialised_ = false;
  PlatformMutexType mutex_;
  std::array<const Entry*, kScDests> by_dest_;
  std::array<Entry, kMaxEntries> entries_;
  size_t used_;
};

}  // namespace zor
