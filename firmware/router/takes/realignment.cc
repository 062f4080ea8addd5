// How the standby comes back into line with the controller in control.
//
// Only the controller in control drives the cards, so its table is the true one; the standby takes
// it over, as a starting controller does. What may have parted the two, and so calls for a
// realignment:
// - an activation here, or one on the peer, which it announces with an interrogation, twice. The
//   two schedule a take by the reference that their own configuration gives its destination, and
//   each activates a new configuration on its own time, so for a while they may place a
//   destination on different references: the peer then reads the take's stamp from the other
//   reference's count, and two takes of one destination can be executed in different orders. The
//   realignment waits until the takes scheduled by the old references have all been executed;
// - this controller giving up control: the peer that took it may have set up the cards from a
//   table that differs from this one;
// - a datagram of takes that was lost, or came too late, on the way from one to the other. Nothing
//   is acknowledged, and no gap can be seen, so the standby compares its table with the peer's
//   every few seconds while the peer is in control, whether or not anything seems amiss.
//
// The peer answers with what it has executed, whether or not it has written it out yet. What this
// controller executes from a cycle before it asks, both execute alike, so those entries are left
// alone; the cycle covers a peer whose write-out lags, and a take that reaches it a cycle late. An
// entry that is left alone is compared again the next time; when a monitor route could not be
// adopted because another moved away from the answer, that next time comes at once. Where the
// tables agree nothing is executed, and no port is told anything.
#include <algorithm>

#include "board/run_state.h"
#include "router/router_hooks.h"
#include "router/takes/multi_master_router.h"

namespace zor {
namespace {

// In sync pulses of the startup reference. A request waits at most a cycle and a frame for its
// stamp, so after this no take scheduled by an old reference is left.
constexpr uint32_t kDrainFrames = 2;
// Entries executed or stored from this long before the question are left as they are.
constexpr uint32_t kWatchCycles = 1;
// The peer's answers, twelve datagrams, come within a frame; this leaves room for a slow network.
constexpr uint32_t kAnswerCycles = 1;
// Lest the one datagram that announces an activation be lost.
constexpr uint32_t kNoticeRepeatCycles = 1;
// From the end of one comparison to the start of the next that nothing called for. With the watch
// and the answer, one begins every ten seconds, and the tables agree within about twelve seconds of
// the peer link's repair.
constexpr uint32_t kCheckCycles = 8;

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

// An older value that the write-out stores while a newer one waits for it is not the latest.
void CZorMultiMasterRouter::NoteStored(TSrcDest dest, uint16_t source) {
  const MutexLock lock(mutex_);
  if (AwaitsWrite(kVideoLevel, dest)) {
    touched_[kVideoLevel][dest] = true;
  } else {
    NoteExecuted(dest, kVideoLevel, source);
  }
}

// Also ends a realignment that is under way: the peer may have asked at the same time, and neither
// may then take the other's table, or they would swap what differs.
void CZorMultiMasterRouter::WantRealignment() {
  realignment_.step = Realignment::Step::kDraining;
  realignment_.wait = FramesPerCycle(startup_.reference) + kDrainFrames;
}

void CZorMultiMasterRouter::StartWatching() {
  for (auto& level : touched_) level.fill(false);
  realignment_.step = Realignment::Step::kWatching;
  realignment_.wait = kWatchCycles * FramesPerCycle(startup_.reference);
}

void CZorMultiMasterRouter::StepRealignment() {
  using Step = Realignment::Step;
  if (realignment_.repeat_notice > 0 && --realignment_.repeat_notice == 0) Interrogate();
  if (realignment_.control_lost.exchange(false)) WantRealignment();
  // The cards show the table of the controller in control, and only while one is.
  const bool peer_drives = !IsInControl() && peer_in_control_hook();
  if (realignment_.step == Step::kNone) {
    if (realignment_.until_check > 0) {
      --realignment_.until_check;
    } else if (peer_drives) {
      StartWatching();
    }
    return;
  }
  if (realignment_.wait > 0) {
    --realignment_.wait;
    return;
  }
  switch (realignment_.step) {
    case Step::kDraining:
      StartWatching();
      break;
    case Step::kWatching:
      if (IsInControl()) {
        EndRealignment();
      } else if (peer_drives) {
        AskForRealignment();
      }
      // Otherwise nobody is in control yet: wait for the one that takes it.
      break;
    case Step::kAsked:
      EndRealignment();
      // Were control to change now, the controller that changed would realign again.
      if (peer_drives) AdoptRunningTable();
      break;
    case Step::kNone:
      break;
  }
}

void CZorMultiMasterRouter::EndRealignment() {
  realignment_.step = Realignment::Step::kNone;
  realignment_.until_check = kCheckCycles * FramesPerCycle(startup_.reference);
}

void CZorMultiMasterRouter::AskForRealignment() {
  startup_.table.Init();
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
      // Any peer's answer replaces these.
      startup_.table.Store(dest, latest_[level][dest], level,
                           controller_address_ + kStartupPriority);
    }
  }
  realignment_.step = Realignment::Step::kAsked;
  realignment_.wait = kAnswerCycles * FramesPerCycle(startup_.reference);
  realignment_.asked_counts = Interrogate();
}

// Whether a change of the entry has been accepted, received or asked for and not yet written.
bool CZorMultiMasterRouter::IsOnItsWay(TSrcDest dest, TLevelIdx level) const {
  const bool retaken = std::ranges::any_of(
      lanes_, [&](const Lane& lane) { return lane.retakes.IsQueued(level, dest); });
  return pending_.IsPending(level, dest) || IsOutstanding(level, dest) || retaken;
}

// Whether the entry has changed since the realignment began to watch, or may change.
bool CZorMultiMasterRouter::IsMoving(TSrcDest dest, TLevelIdx level) const {
  return touched_[level][dest] || IsOnItsWay(dest, level);
}

// Whether the peer's answer may not be where this monitor destination stands: a change of it is
// on its way, or it has moved since the watch began and now holds another value than the answer.
// A route that has moved to the answer's value leaves the answer whole: so does the re-take of
// each route that the controller in control sends, card by card, as it sets the cards up again.
bool CZorMultiMasterRouter::StraysFromAnswer(TSrcDest dest) const {
  const std::optional<uint16_t> answer = startup_.table.Get(dest, kVideoLevel);
  return IsOnItsWay(dest, kVideoLevel) ||
         (touched_[kVideoLevel][dest] && answer != latest_[kVideoLevel][dest]);
}

// Executes the entries in which the peer's answer differs, so that every port is told. Monitor
// routes stop one another, so they are adopted only if none of them strays from the answer;
// otherwise the next comparison starts at once.
void CZorMultiMasterRouter::AdoptRunningTable() {
  bool monitors_move = false;
  for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
    monitors_move = monitors_move || (is_monitor_[dest] && StraysFromAnswer(dest));
  }
  if (monitors_move) realignment_.until_check = 0;
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
      const std::optional<uint16_t> value = startup_.table.Get(dest, level);
      if (!value || *value == latest_[level][dest] || IsMoving(dest, level)) continue;
      if (!IsMonitorRoute(dest, level)) {
        AdoptEntry(dest, level, *value);
      } else if (!monitors_move) {
        AdoptMonitorRoute(dest, *value);
      }
    }
  }
}

// The write-out stores the peer's value as it is, and tallies it; it stops neither the partner nor
// a competitor, whose own entries the peer's answer gives.
void CZorMultiMasterRouter::AdoptMonitorRoute(TSrcDest dest, uint16_t source) {
  pending_.MarkValue(kVideoLevel, dest, source);
  QueueMonitorWrite(dest, source, /*adopted=*/true);
}

}  // namespace zor
