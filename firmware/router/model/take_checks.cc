// The router's side of a take: what the active configuration allows goes on to the multi-master
// router. Neither a route nor a card need exist; a take is stored until they do.
#include "kernel/profile.h"
#include "kernel/trace.h"
#include "router/link/dorn_packet.h"
#include "router/model/zor_router.h"
#include "router/router_locks.h"

namespace zor {

bool CZORRouter::CheckDest(TSrcDest dest) const {
  const int outputs = ActiveConfig().outputSize;
  if (dest < outputs) return true;
  tracePrintf(kTraceTake, "output out of range: OP = %d Max O=%d\n", dest, outputs);
  return false;
}

bool CZORRouter::CheckTake(TSrcDest source, TSrcDest dest, TLevelIdx level) const {
  const bool monitor = multi_master_.IsMonitorDest(dest);
  if (level == kRedundancyLevel) {
    if (monitor) {
      tracePrintf(kTraceTake, "Redundancy level takes are not applicable for this destination %d\n",
                  dest);
    }
    if (!IsRedundancyMode(source)) {
      tracePrintf(kTraceTake, "Invalid red level input : IP = %d\n", source);
    }
    return !monitor && IsRedundancyMode(source);
  }

  if (monitor && ActiveConfig().monitorCard) {
    if (monitors_.CheckMonitorRoute(dest, source)) return true;
    tracePrintf(kTraceTake, "Monitor route take not possible : OP = %d,IP = %d\n", dest, source);
    return false;
  }

  // The card link cannot name a higher source, so its tally would report a switch never made.
  if (source < kDornSourceLimit || source == kNoSource) return true;
  tracePrintf(kTraceTake, "input out of range: IP = %d Max I=%d\n", source, kDornSourceLimit);
  return false;
}

bool CZORRouter::SetXpt_SINGLE(TSrcDest source, TSrcDest dest, uint16_t* levels) {
  if (levels == nullptr) return false;
  ZOR_PROFILE(SetXpt_SINGLE);
  const RouterGuard guard;
  const std::optional<TLevelIdx> level = LevelOfMask(*levels);
  const bool taken = CheckDest(dest) && level && CheckTake(source, dest, *level) &&
                     multi_master_.Take(dest, source, *level);
  *levels = taken ? static_cast<uint16_t>(1 << *level) : 0;
  return taken;
}

bool CZORRouter::SetXpt_ARRAY(const TSrcDest* sources, const TSrcDest* dests, uint16_t* levels,
                              int count) {
  ZOR_PROFILE(SetXpt_ARRAY);
  const RouterGuard guard;
  bool all_valid = true;
  for (int i = 0; i < count; ++i) {
    // An entry that names only levels which this router lacks is dropped, but is no error.
    const std::optional<TLevelIdx> level = LevelOfMask(levels[i]);
    const bool valid = levels[i] != 0 && CheckDest(dests[i]) &&
                       (!level || CheckTake(sources[i], dests[i], *level));
    if (!valid || !level) levels[i] = 0;
    all_valid = all_valid && valid;
  }
  return multi_master_.TakeArray(dests, sources, levels, count) && all_valid;
}

// A monitor destination has no mode: its level A is answered as a level that the router lacks, so
// that no port, panel or SNMP manager is told one.
bool CZORRouter::GetXpt(TSrcDest dest, uint16_t levels, TSrcDest* source) const {
  if (dest >= ActiveConfig().outputSize) return false;
  if (LevelOfMask(levels) == kRedundancyLevel && multi_master_.IsMonitorDest(dest)) return false;
  return multi_master_.GetXpt(dest, levels, source);
}

bool CZORRouter::SetDestLock(TSrcDest dest, TDestLock lock) {
  return dest < ActiveConfig().outputSize && multi_master_.SetDestLock(dest, lock);
}

bool CZORRouter::GetDestLock(TSrcDest dest, TDestLock* lock) const {
  return dest < ActiveConfig().outputSize && multi_master_.GetDestLock(dest, lock);
}

void CZORRouter::RetakeOutput(TSrcDest output) {
  multi_master_.Retake(output, kVideoLevel);
  if (!multi_master_.IsMonitorDest(output)) multi_master_.Retake(output, kRedundancyLevel);
}

void CZORRouter::RetakeOutputs(TSrcDest first, TSrcDest last) {
  const RouterGuard guard;
  const CFrameConfig& config = ActiveConfig();
  for (TSrcDest output = first; output <= last && output < MAX_DESTS; ++output) {
    if (config.GetRouteXptCard(output, 0, 0) != 0 || config.GetRouteXptCard(output, 1, 0) != 0) {
      RetakeOutput(output);
    }
  }
}

void CZORRouter::RetakeOutputsFromSources(TSrcDest low, TSrcDest high) {
  const RouterGuard guard;
  TSrcDest source = 0;
  for (TSrcDest output = 0; GetXpt(output, kVideoLevelMask, &source); ++output) {
    if (source >= low && source <= high) RetakeOutput(output);
  }
}

}  // namespace zor
