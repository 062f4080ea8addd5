#include "router/takes/route_table.h"

#include "board/front_panel/leds.h"
#include "board/sram.h"
#include "kernel/console.h"
#include "kernel/trace.h"
#include "services/log/fc_logger.h"
#include "storage/nv_table.h"

namespace zor {
namespace {

constexpr std::chrono::milliseconds kLedTime{500};

static_assert(kNvTableDestinations == MAX_DESTS);

uint32_t SramWord(TSrcDest dest, TLevelIdx level) {
  return (level == kVideoLevel ? kNvTableLevel0 : kNvTableLevel1) + dest;
}

// A monitor destination may show any output, so only an output's source can be checked.
bool IsPossibleSource(TSrcDest dest, TSrcDest source) {
  return dest >= kMaxOutputs || source < kMaxInputs || source == kNoSource ||
         source == kInvalidSrcDest;
}

void LogRoute(DestValue entry, TLevelIdx level) {
  const int dest = entry.dest + 1;
  const int source = entry.value + 1;
  if (IsTracing(kTraceTake)) {
    printf("%c: D%d S%d\n", level == kVideoLevel ? 'M' : 'R', dest, source);
  }
  GetLogger().LogTake(static_cast<uint16_t>(level + 1), static_cast<uint16_t>(dest),
                      static_cast<uint16_t>(source));
}

}  // namespace

void RouteTable::LoadRouteTable() {
  for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
    const uint16_t source = sramGetWord(SramWord(dest, kVideoLevel));
    const uint16_t mode = sramGetWord(SramWord(dest, kRedundancyLevel));
    values_[kVideoLevel][dest] = IsPossibleSource(dest, source) ? source : 0;
    values_[kRedundancyLevel][dest] = IsRedundancyMode(mode) ? mode : uint16_t{kManualMain};
    values_[kLockLevel][dest] = kDestFree;
  }
}

void RouteTable::Store(DestValue entry, TLevelIdx level) {
  if (level != kLockLevel) sramPutWord(SramWord(entry.dest, level), entry.value);
  values_[level][entry.dest] = entry.value;
}

bool RouteTable::SetRouteEntries(std::span<const DestValue> entries, TLevelIdx level) {
  if (level >= kRouteLevels || entries.empty()) return false;
  const bool logged = IsTracing(kTraceTake) || GetLogger().is_logging();
  for (const DestValue entry : entries) {
    Store(entry, level);
    if (!logged) continue;
    if (level == kLockLevel) {
      tracePrintf(kTraceTake, "L: D%d = %d\n", entry.dest + 1, entry.value);
    } else {
      LogRoute(entry, level);
    }
  }
  if (level != kLockLevel) ledFlash(kLedRouteMemoryWritten, kLedTime);
  return true;
}

bool RouteTable::SetRouteEntry(TSrcDest dest, uint16_t value, TLevelIdx level, bool quiet) {
  if (!IsRouteEntry(dest, level)) return false;
  Store({dest, value}, level);
  if (level == kLockLevel) {
    if (!quiet) tracePrintf(kTraceTake, "L: D%d=%d\n", dest + 1, value);
    return true;
  }
  if (!quiet) LogRoute({dest, value}, level);
  ledFlash(kLedRouteMemoryWritten, kLedTime);
  return true;
}

}  // namespace zor
