// The running exchange. How a controller joins it is in startup_sync.cc.
#include "router/takes/multi_master_router.h"

#include <algorithm>
#include <utility>

#include "base/assert.h"
#include "board/fpga/references.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/profile.h"
#include "kernel/rationed_print.h"
#include "kernel/trace.h"
#include "router/cards/monitor_layout.h"
#include "router/link/dorn_link.h"
#include "router/model/zor_router.h"

namespace zor {
namespace {

constexpr int kWriterPriority = 17;
constexpr size_t kWriterStackSize = 32768;

}  // namespace

void CZorMultiMasterRouter::Init(uint32_t controller_address, CZORRouter& router) {
  const MutexLock lock(mutex_);
  router_ = &router;
  controller_address_ = controller_address;
  route_table_.LoadRouteTable();
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    std::ranges::copy(route_table_.values(level), latest_[level].begin());
  }
  CRouteDecider::Init(controller_address + kStartupPriority);
  peers_.Open();
  ResetStartupSync();

  kthread_spawn<&CZorMultiMasterRouter::WriterLoop<kRef50>>(
      lanes_[kRef50].writer, "WRITEXPT50", kWriterPriority, this, kWriterStackSize);
  kthread_spawn<&CZorMultiMasterRouter::WriterLoop<kRef60>>(
      lanes_[kRef60].writer, "WRITEXPT60", kWriterPriority, this, kWriterStackSize);
  server_.Start(*this);
}

void CZorMultiMasterRouter::SetReferences() {
  const MutexLock lock(mutex_);
  const CFrameConfig& config = router_->ActiveConfig();
  startup_.reference = static_cast<TSwitchReference>(config.GetDefaultReference());
  for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
    SetSwitchingReference(dest, config.GetDestReference(dest));
    const std::optional<MonitorDest> monitor = FindMonitorDest(config, dest);
    is_monitor_[dest] = monitor.has_value();
    monitor_partner_[dest] = monitor ? monitor->partner() : kNoSource;
  }
  monitor_card_ = config.monitorCard;
  FollowReferences();
}

// A take that waits for its sync pulse goes with its destination to the lane of its new reference.
// Left behind, it would be scheduled at the old reference's next pulse, perhaps after a later take
// of the same entry in the new lane, and both would be stamped by the new reference's count: one
// request, to which the older take would give its source, and the later one would be lost. A
// re-take goes too, so that it is forwarded in frame 0 of the reference that stamps it. Each lane
// keeps its order.
void CZorMultiMasterRouter::FollowReferences() {
  for (Lane& lane : lanes_) {
    for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
      for (size_t left = lane.takes.size(level); left > 0; --left) {
        const DestValue take = *lane.takes.Pop(level);
        LaneOf(take.dest).takes.Push(level, take.dest, take.value);
      }
      for (size_t left = lane.retakes.size(level); left > 0; --left) {
        const DestValue retake = *lane.retakes.Pop(level);
        LaneOf(retake.dest).retakes.Push(level, retake.dest, retake.value);
      }
    }
  }
}

// --- Accepting changes ---

bool CZorMultiMasterRouter::Take(TSrcDest dest, TSrcDest source, TLevelIdx level) {
  return TakeOne(dest, source, level, /*own=*/false);
}

bool CZorMultiMasterRouter::TakeOwnChange(TSrcDest dest, TSrcDest source, TLevelIdx level) {
  return TakeOne(dest, source, level, /*own=*/true);
}

bool CZorMultiMasterRouter::TakeOne(TSrcDest dest, TSrcDest source, TLevelIdx level, bool own) {
  if (dest >= MAX_DESTS) return false;
  ZOR_PROFILE(MM_SetXpt_SINGLE);
  const MutexLock lock(mutex_);
  ZOR_PROFILE(MM_SetXpt_SINGLE_S);
  if (!AcceptsTakes()) return false;

  bool blocked;
  {
    ZOR_PROFILE(MM_SetXpt_SINGLE_1);
    blocked = IsBlocked(dest, level);
  }
  if (blocked) {
    ZOR_PROFILE(MM_SetXpt_SINGLE_3);
    TraceBlocked(dest, source);
    return false;
  }
  ZOR_PROFILE(MM_SetXpt_SINGLE_2);
  QueueTake(dest, source, level, own);
  return true;
}

bool CZorMultiMasterRouter::TakeArray(const TSrcDest* dests, const TSrcDest* sources,
                                      const uint16_t* levels, int count) {
  ZOR_PROFILE(MM_SetXpt_ARRAY);
  const MutexLock lock(mutex_);
  if (!AcceptsTakes()) return false;

  bool all_taken = true;
  for (int i = 0; i < count; ++i) {
    const std::optional<TLevelIdx> level = LevelOfMask(levels[i]);
    if (!level) continue;
    if (dests[i] >= MAX_DESTS) {
      all_taken = false;
    } else if (IsBlocked(dests[i], *level)) {
      TraceBlocked(dests[i], sources[i]);
      all_taken = false;
    } else {
      QueueTake(dests[i], sources[i], *level);
    }
  }
  return all_taken;
}

bool CZorMultiMasterRouter::IsBlocked(TSrcDest dest, TLevelIdx level) const {
  if (level == kRedundancyLevel) return false;
  const TDestLock lock = pending_.IsPending(kLockLevel, dest)
                             ? pending_.PendingValue(kLockLevel, dest)
                             : route_table_.GetRouteEntry(dest, kLockLevel);
  return lock != kDestFree;
}

void CZorMultiMasterRouter::TraceBlocked(TSrcDest dest, TSrcDest source) {
  tracePrintf(kTraceTake, "Take blocked, D%d locked (S%d)\n", dest + 1, source + 1);
}

void CZorMultiMasterRouter::QueueTake(TSrcDest dest, TSrcDest source, TLevelIdx level, bool own) {
  LaneOf(dest).takes.Push(level, dest, source);
  own_[level][dest] = own;  // A second take replaces the first.
  pending_.Mark(level, dest);
  ++statistics_.xpts_sent;
}

bool CZorMultiMasterRouter::SetDestLock(TSrcDest dest, TDestLock value) {
  const MutexLock lock(mutex_);
  if (dest >= MAX_DESTS || !AcceptsTakes()) return false;
  LaneOf(dest).takes.Push(kLockLevel, dest, value);
  pending_.MarkValue(kLockLevel, dest, value);
  return true;
}

bool CZorMultiMasterRouter::Retake(TSrcDest dest, TLevelIdx level) {
  const MutexLock lock(mutex_);
  if (!IsRouteEntry(dest, level) || !AcceptsTakes()) return false;
  const bool queued = std::ranges::any_of(
      lanes_, [&](const Lane& lane) { return lane.retakes.IsQueued(level, dest); });
  if (!queued && !pending_.IsPending(level, dest)) LaneOf(dest).retakes.Push(level, dest, 0);
  return true;
}

void CZorMultiMasterRouter::xptmtake(uint32_t id, const FrameCounts& counts, TLevelIdx level,
                                     std::span<const DestValue> takes) {
  const MutexLock lock(mutex_);
  if (!enabled_ || id == priority_id() || id == priority_id() + kOwnChangePriority ||
      id == priority_id() + kRetakePriority) {
    return;
  }
  // The peer read its table for a re-take before it heard of a change that is on its way here,
  // which the re-take, stamped for another frame, could otherwise undo.
  const bool retake = id >= kRetakePriority && id < kStartupPriority;
  const bool own_change = id >= kOwnChangePriority && id < kRetakePriority;
  // A controller in control keeps its own table. A peer re-takes when it sets up cards, as it
  // does on taking control, and changes modes by itself, from its own table: while this one is in
  // control too, that table lacks what this one was asked meanwhile. The peer takes this one's
  // table over when it gives control up.
  if ((retake || own_change) && IsInControl()) return;
  for (const auto& [dest, source] : takes) {
    if (retake && pending_.IsPending(level, dest)) continue;
    if (!synced_) startup_.table.MarkLive(dest, level);
    // A lock holds while it is on its way.
    if (ReceiveSetXpt(dest, source, level, id, counts)) pending_.MarkValue(level, dest, source);
    ++statistics_.xpts_received;
  }
}

// --- Queries ---

bool CZorMultiMasterRouter::GetXpt(TSrcDest dest, uint16_t levels, TSrcDest* source) const {
  const std::optional<TLevelIdx> level = LevelOfMask(levels);
  if (!synced_ || dest >= MAX_DESTS || !level) return false;
  *source = route_table_.GetRouteEntry(dest, *level);
  return true;
}

bool CZorMultiMasterRouter::GetDestLock(TSrcDest dest, TDestLock* lock) const {
  if (!synced_ || dest >= MAX_DESTS) return false;
  *lock = route_table_.GetRouteEntry(dest, kLockLevel);
  return true;
}

// A small frame's monitor destinations lie among the outputs' numbers. They have no mode, but a
// peer or the route memory may still have stored one for them.
bool CZorMultiMasterRouter::AnyRedundantPathInUse() const {
  const std::span modes = route_table_.values(kRedundancyLevel).first(kMaxOutputs);
  for (size_t output = 0; output < modes.size(); ++output) {
    if (IsRedundantMode(modes[output]) && !is_monitor_[output]) return true;
  }
  return false;
}

void CZorMultiMasterRouter::PrintStats() const {
  printf("Multi-master stats:\n");
  printf(" - Xpts sent %d\n", static_cast<int>(statistics_.xpts_sent));
  printf(" - Xpts received %d\n", static_cast<int>(statistics_.xpts_received));
  printf(" - Startup route table sync packets %d\n", static_cast<int>(statistics_.sync_packets));
}

// --- The frame pulses ---

void CZorMultiMasterRouter::SyncTick(TSwitchReference reference, uint32_t count) {
  if (!enabled_) return;
  const MutexLock lock(mutex_);
  CRouteDecider::SyncTick(reference, count);
  if (synced_) {
    ScheduleTakes(reference);
    if (reference == startup_.reference) StepRealignment();
  } else if (reference == startup_.reference) {
    StepStartupSync();
  }
}

// The peers are told both counts by which the takes are stamped here, not only this reference's:
// for a while after an activation the peer may place a destination on the other reference, and
// then looks up the other count.
//
// A controller's own changes are scheduled and sent by its id + kOwnChangePriority.
void CZorMultiMasterRouter::ScheduleTakes(TSwitchReference reference) {
  CXptUpdateQueue& queue = lanes_[reference].takes;
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    while (queue.NotEmpty(level)) {
      const std::span<const DestValue> takes =
          SeparateOwnChanges(level, queue.PopMany(level, outgoing_));
      if (!takes.empty()) {
        SetXptRequest(takes, level, priority_id());
        SendTakes(priority_id(), last_sync(), level, takes);
      }
      const std::span<const DestValue> own = std::span(own_outgoing_).first(own_outgoing_count_);
      if (!own.empty()) {
        SetXptRequest(own, level, priority_id() + kOwnChangePriority);
        SendTakes(priority_id() + kOwnChangePriority, last_sync(), level, own);
      }
    }
  }
}

std::span<const DestValue> CZorMultiMasterRouter::SeparateOwnChanges(TLevelIdx level,
                                                                     std::span<DestValue> takes) {
  size_t kept = 0;
  own_outgoing_count_ = 0;
  for (const DestValue& take : takes) {
    if (own_[level][take.dest]) {
      own_outgoing_[own_outgoing_count_++] = take;
    } else {
      takes[kept++] = take;
    }
  }
  return takes.first(kept);
}

void CZorMultiMasterRouter::SendTakes(uint32_t id, const FrameCounts& counts, TLevelIdx level,
                                      std::span<const DestValue> takes) {
  if (!peers_.xptmtake(id, counts, level, takes)) {
    rationed_printf("ERROR: Failed to send XPT(M)TAKE notification!\n");
  }
}

void CZorMultiMasterRouter::DecideTick(TSwitchReference reference, uint32_t count) {
  if (!enabled_) return;
  Lane& lane = lanes_[reference];
  bool write_due;
  {
    const MutexLock lock(mutex_);
    deciding_ = true;
    CRouteDecider::DecideTick(reference, count);
    deciding_ = false;
    if (count == 0) ForwardRetakes(lane);
    write_due = std::exchange(lane.write_due, false);
    dornDecidePulse(reference, write_due, HasScheduled(reference));
  }
  if (write_due) sema_post(lane.write_event);
}

// Runs in frame 0 only, so the counts that the peers are sent are 0 for either reference.
void CZorMultiMasterRouter::ForwardRetakes(Lane& lane) {
  const uint32_t id = priority_id() + kRetakePriority;
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    size_t count = 0;
    for (size_t left = lane.retakes.size(level); left > 0; --left) {
      const TSrcDest dest = lane.retakes.Pop(level)->dest;
      const uint16_t value = route_table_.GetRouteEntry(dest, level);
      if (pending_.IsPending(level, dest) || IsIdleMonitor(dest, value, level)) continue;
      if (IsMonitorRoute(dest, level) && IsAnyMonitorPending()) {
        // That take may stop this route, which must not then come back and stop it in turn.
        lane.retakes.Push(level, dest, 0);
        continue;
      }
      SetXptRequest(dest, value, level, id);
      outgoing_[count++] = {dest, value};
      if (count == outgoing_.size()) {
        SendTakes(id, {}, level, outgoing_);
        count = 0;
      }
    }
    if (count > 0) SendTakes(id, {}, level, std::span(outgoing_).first(count));
  }
}

bool CZorMultiMasterRouter::IsAnyMonitorPending() const {
  for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
    if (is_monitor_[dest] && pending_.IsPending(kVideoLevel, dest)) return true;
  }
  return false;
}

// The write-out of a monitor route stops its partner.
std::optional<TSrcDest> CZorMultiMasterRouter::LinkedDest(TSrcDest dest, TLevelIdx level) const {
  const TSrcDest partner = monitor_partner_[dest];
  if (!IsMonitorRoute(dest, level) || partner >= MAX_DESTS || !is_monitor_[partner]) {
    return std::nullopt;
  }
  return partner;
}

// A monitor route may stop others, so the monitor routes of a frame are written out in an order
// that both controllers give them alike, whichever heard of which first: by falling priority id,
// so that of two that conflict the lower id's is written last and prevails, as it would for one
// destination; and of one id, against the order in which that controller accepted them, which is
// the order in which both scheduled them, so that of one controller's routes in a frame the first
// prevails, as those of one line always have. That is the order of the schedulings that gave the
// routes their sources, not the order of execution: a route that takes over the entry of a route
// of this controller's own, scheduled before it heard of the peer's, is executed in that one's
// place.
void CZorMultiMasterRouter::Execute(TSrcDest dest, TSrcDest source, TLevelIdx level,
                                    uint32_t priority, uint32_t order) {
  ZOR_ASSERT(dest < MAX_DESTS);
  ZOR_ASSERT(level < MAX_LEVS);
  if (!IsMonitorRoute(dest, level)) {
    QueueWrite(dest, source, level);
  } else if (deciding_ && frame_monitor_count_ < kMonitorsPerFrame) {
    frame_monitors_[frame_monitor_count_] = {dest, source, priority, order};
    ++frame_monitor_count_;
  } else {
    QueueMonitorWrite(dest, source, /*adopted=*/false);
  }
}

void CZorMultiMasterRouter::FrameExecuted() {
  const std::span executed = std::span(frame_monitors_).first(frame_monitor_count_);
  frame_monitor_count_ = 0;
  std::ranges::sort(executed, [](const MonitorExecution& a, const MonitorExecution& b) {
    return a.priority != b.priority ? a.priority > b.priority
                                    : static_cast<int32_t>(a.order - b.order) > 0;
  });
  for (auto monitor = executed.begin(); monitor != executed.end(); ++monitor) {
    const TSrcDest partner = monitor_partner_[monitor->dest];
    const bool overridden =
        std::ranges::any_of(monitor + 1, executed.end(),
                            [&](const MonitorExecution& later) { return later.dest == partner; });
    QueueMonitorWrite(monitor->dest, monitor->source, /*adopted=*/false, overridden);
  }
}

void CZorMultiMasterRouter::SendXptUpdate(TSrcDest output, TSrcDest source, TLevelIdx level) {
  ZOR_ASSERT(output < MAX_DESTS);
  ZOR_ASSERT(level < MAX_LEVS);
  if (IsMonitorRoute(output, level)) {
    QueueMonitorWrite(output, source, /*adopted=*/false);
  } else {
    QueueWrite(output, source, level);
  }
}

void CZorMultiMasterRouter::QueueWrite(TSrcDest dest, TSrcDest source, TLevelIdx level) {
  Lane& lane = LaneOf(dest);
  lane.writes.Push(level, dest, source);
  lane.write_due = true;
  NoteExecuted(dest, level, source);
}

void CZorMultiMasterRouter::QueueMonitorWrite(TSrcDest dest, uint16_t source, bool adopted,
                                              bool overridden) {
  Lane& lane = LaneOf(dest);
  lane.monitor_writes.Push({dest, source, adopted, overridden});
  lane.write_due = true;
  NoteExecuted(dest, kVideoLevel, source);
}

void CZorMultiMasterRouter::SendRef50Check() {
  const MutexLock lock(mutex_);
  peers_.refcheck(priority_id(), {kReferenceCheckFrame, kNoFrameIndex});
}

void CZorMultiMasterRouter::SendRef60Check() {
  const MutexLock lock(mutex_);
  peers_.refcheck(priority_id(), {kNoFrameIndex, kReferenceCheckFrame});
}

void CZorMultiMasterRouter::CheckReferences(uint32_t /*id*/, const FrameCounts& counts) {
  if (!enabled_) return;
  checkReferences(static_cast<uint8_t>(counts[kRef50]), static_cast<uint8_t>(counts[kRef60]));
}

// --- The write-out ---

template <TSwitchReference reference>
void CZorMultiMasterRouter::WriterLoop() {
  for (;;) {
    sema_wait(lanes_[reference].write_event, "procure");
    router_->FlushXptUpdates(reference);
  }
}

std::span<DestValue> CZorMultiMasterRouter::GetModifiedXpts(TSwitchReference reference,
                                                            TLevelIdx level,
                                                            std::span<DestValue> room) {
  const MutexLock lock(mutex_);
  ZOR_PROFILE(GetModifiedXpts);
  return lanes_[reference].writes.PopMany(level, room);
}

std::optional<MonitorWriteQueue::Write> CZorMultiMasterRouter::PopMonitorWrite(
    TSwitchReference reference) {
  const MutexLock lock(mutex_);
  return lanes_[reference].monitor_writes.Pop();
}

[[gnu::flatten]] void CZorMultiMasterRouter::ChangesWritten(TLevelIdx level,
                                                            std::span<const DestValue> changes) {
  const MutexLock lock(mutex_);
  for (const DestValue& change : changes) {
    if (!IsOutstanding(level, change.dest)) pending_.Unmark(level, change.dest);
  }
}

// These two look at both lanes, since a new configuration may have moved the destination.
bool CZorMultiMasterRouter::AwaitsWrite(TLevelIdx level, TSrcDest dest) const {
  return std::ranges::any_of(lanes_, [&](const Lane& lane) {
    return lane.writes.IsQueued(level, dest) ||
           (level == kVideoLevel && lane.monitor_writes.IsQueued(dest));
  });
}

bool CZorMultiMasterRouter::IsOutstanding(TLevelIdx level, TSrcDest dest) const {
  const auto accepted = [&](const Lane& lane) { return lane.takes.IsQueued(level, dest); };
  return std::ranges::any_of(lanes_, accepted) || IsScheduled(dest, level) ||
         AwaitsWrite(level, dest);
}

}  // namespace zor
