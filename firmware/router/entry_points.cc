#include "router/entry_points.h"

#include "board/fpga/interrupt.h"
#include "board/fpga/references.h"
#include "board/front_panel/board_status.h"
#include "kernel/profile.h"
#include "router/config/config_manager.h"
#include "router/model/zor_router.h"
#include "router/router_hooks.h"

namespace zor {
namespace {

CZORRouter the_router;

// Returns whether this pulse is the one at which the frame count is passed on to the peers.
bool SyncTick(TSwitchReference reference, uint32_t count) {
  if (pRouter == nullptr) return false;
  pRouter->multi_master().SyncTick(reference, count);
  return pRouter->controller_address() == 0 && count == CZorMultiMasterRouter::kReferenceCheckFrame;
}

void DecideTick(TSwitchReference reference, uint32_t count) {
  if (pRouter != nullptr) pRouter->multi_master().DecideTick(reference, count);
  decide_pulse_hook(reference, count);
}

}  // namespace

CZORRouter* pRouter = nullptr;

CZORRouter* dornGetRouter() { return &the_router; }

bool update_xpt_SINGLE(TSrcDest source, TSrcDest dest, uint16_t* levels) {
  ZOR_PROFILE(update_xpt_SINGLE);
  return pRouter != nullptr && pRouter->SetXpt_SINGLE(source, dest, levels);
}

bool update_xpt_ARRAY(const TSrcDest* sources, const TSrcDest* dests, uint16_t* levels, int count) {
  ZOR_PROFILE(update_xpt_ARRAY);
  return pRouter != nullptr && pRouter->SetXpt_ARRAY(sources, dests, levels, count);
}

bool get_xpt_SINGLE(TSrcDest dest, uint16_t levels, TSrcDest* source) {
  return pRouter != nullptr && pRouter->GetXpt(dest, levels, source);
}

bool set_dest_lock(TSrcDest dest, TDestLock lock) {
  return pRouter != nullptr && pRouter->SetDestLock(dest, lock);
}

bool get_dest_lock(TSrcDest dest, TDestLock* lock) {
  return pRouter != nullptr && pRouter->GetDestLock(dest, lock);
}

void dornPrintCardInfo() {
  if (pRouter != nullptr) pRouter->displays().ShowCardInfo();
}

void dornPrintCardNetInfo() {
  if (pRouter != nullptr) pRouter->displays().ShowCardAddresses();
}

void dornResetCardInfo() {
  if (pRouter != nullptr) pRouter->RequestDepartureReset();
}

void dornRef50SyncTick() {
  if (SyncTick(kRef50, currentRef50())) pRouter->multi_master().SendRef50Check();
  GetConfigManager().Tick();
}

void dornRef60SyncTick() {
  if (SyncTick(kRef60, currentRef60())) pRouter->multi_master().SendRef60Check();
}

void dornRef50DecideTick() { DecideTick(kRef50, currentRef50()); }
void dornRef60DecideTick() { DecideTick(kRef60, currentRef60()); }

void ConnectRouterToReferences() {
  ref50_sync_hook.Set(dornRef50SyncTick);
  ref60_sync_hook.Set(dornRef60SyncTick);
  ref50_decide_hook.Set(dornRef50DecideTick);
  ref60_decide_hook.Set(dornRef60DecideTick);
  timing_plane_reference_hook.Set(
      [](int plane) -> int { return the_router.ActiveConfig().GetTimingPlaneRef(plane); });
  frame_display_text_hook.Set([]() -> const char* { return the_router.ActiveConfig().systemName; });
}

}  // namespace zor
