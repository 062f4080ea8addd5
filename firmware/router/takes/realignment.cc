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
// - an activation here, or one on the peer, which it announces with an interrogation;
// - this controller giving up control: the peer that took it may have set up the cards from a
//   table that differs from this one.
#include "board/run_state.h"
#include "router/router_hooks.h"
#include "router/takes/multi_master_router.h"

namespace zor {
namespace {

// In sync pulses of the startup reference, in whole cycles of it. A request waits at most a cycle
// and a frame for its stamp, so after kDrainCycles no take scheduled by an old reference is left.
constexpr uint32_t kDrainCycles = 1;
constexpr uint32_t kDrainFrames = 2;
// What both executed within a cycle before the interrogation is trusted to agree: the peer may not
// have written it to its table before answering.
constexpr uint32_t kTrustedCycles = 1;
// The peer's answers, twelve datagrams, come within a frame; this leaves room for a slow network.
constexpr uint32_t kAnswerCycles = 1;

// Whether `pulse` has come, counting with wrap-around. An entry that nothing has changed for 2^31
// pulses, 2.7 years, counts as lately executed, and misses one realignment.
bool HasCome(uint32_t pulse, uint32_t now) { return static_cast<int32_t>(now - pulse) >= 0; }

}  // namespace

void CZorMultiMasterRouter::ConfigActivated() {
  const MutexLock lock(mutex_);
  if (!enabled_ || !synced_) return;  // The start-up sync comes after the first activation.
  Interrogate();                      // Tells the peer.
  WantRealignment();
}

void CZorMultiMasterRouter::ControlChanged(bool in_control) {
  if (!in_control) realignment_.control_lost = true;
}

void CZorMultiMasterRouter::WantRealignment() {
  const uint32_t cycle = FramesPerCycle(startup_.reference);
  realignment_.wanted = true;
  realignment_.due_at = pulses_ + (kDrainCycles + kTrustedCycles) * cycle + kDrainFrames;
}

void CZorMultiMasterRouter::StepRealignment() {
  if (realignment_.control_lost.exchange(false)) WantRealignment();
  if (realignment_.asked &&
      HasCome(realignment_.asked_at + kAnswerCycles * FramesPerCycle(startup_.reference),
              pulses_)) {
    realignment_.asked = false;
    if (!IsInControl()) AdoptRunningTable();
  }
  if (!realignment_.wanted || realignment_.asked || !HasCome(realignment_.due_at, pulses_)) return;
  if (IsInControl()) {
    realignment_.wanted = false;  // Its table is the one that the cards show.
  } else if (peer_in_control_hook()) {
    realignment_.wanted = false;
    AskForRealignment();
  }
  // Otherwise nobody is in control yet: wait for the one that takes it.
}

void CZorMultiMasterRouter::AskForRealignment() {
  startup_.table.Init();
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
      // Any peer's answer replaces these.
      startup_.table.Store(dest, route_table_.GetRouteEntry(dest, level), level,
                           controller_address_ + kStartupPriority);
    }
  }
  realignment_.asked = true;
  realignment_.asked_at = pulses_;
  Interrogate();
}

// Leaves alone what is on its way or was executed lately, which both have alike, and executes the
// rest of the entries in which the peer's answer differs, so that every port is told.
void CZorMultiMasterRouter::AdoptRunningTable() {
  const uint32_t trusted_since =
      realignment_.asked_at - kTrustedCycles * FramesPerCycle(startup_.reference);
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
      if (pending_.IsPending(level, dest) || HasCome(trusted_since, executed_at_[level][dest])) {
        continue;
      }
      const std::optional<uint16_t> value = startup_.table.Get(dest, level);
      if (value && *value != route_table_.GetRouteEntry(dest, level)) {
        AdoptEntry(dest, level, *value);
      }
    }
  }
}

}  // namespace zor
