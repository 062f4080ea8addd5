// How the standby comes back into line with the controller in control.
//
// The two schedule a take by the reference that their own configuration gives its destination.
// Each activates a new configuration on its own time, so for a while they may place a destination
// on different references: the peer then reads the take's stamp from the other reference's count,
// and two takes of one destination can be executed in different orders. Only the controller in
// control drives the cards, so its table is the true one; the standby takes it over, as a starting
// controller does, once the takes scheduled by the old references have all been executed.
//
// What may have parted them, and so calls for a realignment:
// - an activation here, or one on the peer, which it announces with an interrogation, twice;
// - this controller giving up control: the peer that took it may have set up the cards from a
//   table that differs from this one.
//
// The peer answers with what it has executed, whether or not it has written it out yet. What this
// controller executes after it has asked, both execute alike, so those entries are left alone.
#include <algorithm>

#include "board/run_state.h"
#include "router/router_hooks.h"
#include "router/takes/multi_master_router.h"

namespace zor {
namespace {

// In sync pulses of the startup reference. A request waits at most a cycle and a frame for its
// stamp, so after this no take scheduled by an old reference is left.
constexpr uint32_t kDrainFrames = 2;
// The peer's answers, twelve datagrams, come within a frame; this leaves room for a slow network.
constexpr uint32_t kAnswerCycles = 1;
// Lest the one datagram that announces an activation be lost.
constexpr uint32_t kNoticeRepeatCycles = 1;

}  // namespace

void CZorMultiMasterRouter::ConfigActivated() {
  const MutexLock lock(mutex_);
  if (!enabled_ || !synced_) return;  // The start-up sync comes after the first activation.
  Interrogate();                      // Tells the peer.
  realignment_.repeat_notice = kNoticeRepeatCycles * FramesPerCycle(startup_.reference);
  WantRealignment();
}

void CZorMultiMasterRouter::ControlChanged(bool in_control) {
  if (!in_control) realignment_.control_lost = true;
}

void CZorMultiMasterRouter::NoteStored(TSrcDest dest, uint16_t source) {
  const MutexLock lock(mutex_);
  NoteExecuted(dest, kVideoLevel, source);
}

void CZorMultiMasterRouter::NoteExecuted(TSrcDest dest, TLevelIdx level, uint16_t value) {
  latest_[level][dest] = value;
  touched_[level][dest] = true;
}

// Also ends a realignment that is under way: the peer may have asked at the same time, and neither
// may then take the other's table, or they would swap what differs.
void CZorMultiMasterRouter::WantRealignment() {
  realignment_.wanted = true;
  realignment_.asked = false;
  realignment_.wait = FramesPerCycle(startup_.reference) + kDrainFrames;
}

void CZorMultiMasterRouter::StepRealignment() {
  if (realignment_.repeat_notice > 0 && --realignment_.repeat_notice == 0) Interrogate();
  if (realignment_.control_lost.exchange(false)) WantRealignment();
  if (!realignment_.wanted) return;
  if (realignment_.wait > 0) {
    --realignment_.wait;
    return;
  }
  // The cards show the table of the controller in control, and only while one is.
  const bool peer_drives = !IsInControl() && peer_in_control_hook();
  if (realignment_.asked) {
    realignment_.wanted = false;
    realignment_.asked = false;
    if (peer_drives) AdoptRunningTable();
  } else if (IsInControl()) {
    realignment_.wanted = false;
  } else if (peer_drives) {
    AskForRealignment();
  }
  // Otherwise nobody is in control yet: wait for the one that takes it.
}

void CZorMultiMasterRouter::AskForRealignment() {
  startup_.table.Init();
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    touched_[level].fill(false);
    for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
      // Any peer's answer replaces these.
      startup_.table.Store(dest, latest_[level][dest], level,
                           controller_address_ + kStartupPriority);
    }
  }
  realignment_.asked = true;
  realignment_.wait = kAnswerCycles * FramesPerCycle(startup_.reference);
  realignment_.asked_counts = Interrogate();
}

// An entry that has changed since the question, or may change, is left as it is. Monitor routes
// stop one another, so they are adopted only while none of them moves.
bool CZorMultiMasterRouter::MayAdopt(TSrcDest dest, TLevelIdx level) const {
  const auto moving = [&](TSrcDest entry) {
    const bool retaken = std::ranges::any_of(
        lanes_, [&](const Lane& lane) { return lane.retakes.IsQueued(level, entry); });
    return touched_[level][entry] || pending_.IsPending(level, entry) ||
           IsOutstanding(level, entry) || retaken;
  };
  if (moving(dest)) return false;
  if (!IsMonitorRoute(dest, level)) return true;
  for (TSrcDest monitor = 0; monitor < MAX_DESTS; ++monitor) {
    if (is_monitor_[monitor] && moving(monitor)) return false;
  }
  return true;
}

// Executes the entries in which the peer's answer differs, so that every port is told.
void CZorMultiMasterRouter::AdoptRunningTable() {
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
      const std::optional<uint16_t> value = startup_.table.Get(dest, level);
      if (value && *value != latest_[level][dest] && MayAdopt(dest, level)) {
        AdoptEntry(dest, level, *value);
      }
    }
  }
}

}  // namespace zor
