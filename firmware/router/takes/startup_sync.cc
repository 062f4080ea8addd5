// How a starting controller takes over the route table of those that are running. It asks three
// times, a second apart, and meanwhile executes the peers' takes as they come. With no answer it
// starts from its own route memory.
#include <algorithm>

#include "board/fpga/references.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/rationed_print.h"
#include "kernel/timer.h"
#include "router/router_hooks.h"
#include "router/takes/multi_master_router.h"

namespace zor {
namespace {

constexpr uint32_t kInterrogations = 3;
constexpr std::chrono::milliseconds kPollInterval{10};

}  // namespace

void CZorMultiMasterRouter::ResetStartupSync() {
  synced_ = false;
  startup_.reference = kRef50;
  startup_.interrogations = 0;
  startup_.pulses_to_wait = 0;
  startup_.table.Init();
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
      startup_.table.Store(dest, route_table_.GetRouteEntry(dest, level), level, priority_id());
    }
  }
}

void CZorMultiMasterRouter::WaitForBoot() {
  printf("Waiting for boot to complete\n");
  while (!isInitDone() || !isRedundancyStarted()) kthread_sleep_for(kPollInterval);
  enabled_ = true;
  while (!synced_) kthread_sleep_for(kPollInterval);
  startup_sync_done_hook();
}

FrameCounts CZorMultiMasterRouter::Interrogate() {
  const FrameCounts now{currentRef50() % FramesPerCycle(kRef50),
                        currentRef60() % FramesPerCycle(kRef60)};
  if (!peers_.xptinterrogate(priority_id(), now)) {
    printf("ERROR: Failed to send XPT INTERROGATE request\n");
  }
  return now;
}

void CZorMultiMasterRouter::StepStartupSync() {
  if (startup_.pulses_to_wait > 0) {
    --startup_.pulses_to_wait;
  } else if (startup_.interrogations < kInterrogations) {
    Interrogate();
    ++startup_.interrogations;
    startup_.pulses_to_wait = FramesPerCycle(startup_.reference);
  } else {
    AdoptStartupTable();
    set_priority_id(controller_address_);
    synced_ = true;
  }
}

// Executes every entry, so that it reaches the cards and every port's tallies.
void CZorMultiMasterRouter::AdoptStartupTable() {
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) {
      // An entry that a peer's take has reached is in the table already, or on its way. In the
      // first case it is executed again, since no tally could be sent before the sync.
      const std::optional<uint16_t> adopted = startup_.table.Get(dest, level);
      if (!adopted && pending_.IsPending(level, dest)) continue;
      AdoptEntry(dest, level, adopted.value_or(route_table_.GetRouteEntry(dest, level)));
    }
  }
}

void CZorMultiMasterRouter::AdoptEntry(TSrcDest dest, TLevelIdx level, uint16_t value) {
  pending_.MarkValue(level, dest, value);  // An adopted lock holds from this moment.
  route_table_.SetRouteEntry(dest, value, level, /*quiet=*/true);
  if (IsIdleMonitor(dest, value, level)) {
    // The ordinary write-out tallies it and leaves the cards alone.
    QueueWrite(dest, value, level);
  } else {
    SendXptUpdate(dest, value, level);
  }
}

void CZorMultiMasterRouter::SendRouteTable(uint32_t id, const FrameCounts& counts) {
  const MutexLock lock(mutex_);
  if (!enabled_ || id == priority_id()) return;
  // A running peer asks when it has activated a configuration, or wants to realign. While this one
  // starts, that peer may have executed takes by other references: it realigns once it has.
  if (id < kStartupPriority) WantRealignment();
  for (TLevelIdx level = 0; level < kRouteLevels; ++level) {
    for (size_t first = 0; first < MAX_DESTS; first += kRoutesPerSubset) {
      const size_t count = std::min(kRoutesPerSubset, MAX_DESTS - first);
      if (!peers_.routetable(priority_id(), counts, static_cast<TSrcDest>(first), level,
                             std::span(latest_[level]).subspan(first, count))) {
        rationed_printf("ERROR: Failed to send ROUTE TABLE subset O%d - O%d L%d\n",
                        static_cast<int>(first + 1), static_cast<int>(first + count),
                        static_cast<int>(level));
      }
    }
  }
}

void CZorMultiMasterRouter::ReceiveRouteTable(uint32_t id, const FrameCounts& counts,
                                              TSrcDest first, TLevelIdx level,
                                              std::span<const uint16_t> values) {
  const MutexLock lock(mutex_);
  const bool starting = !synced_ && startup_.interrogations > 0;
  // A realignment takes no table from a controller that is starting itself, nor the answer to
  // another interrogation.
  const bool realigning = synced_ && realignment_.step == Realignment::Step::kAsked &&
                          id < kStartupPriority && counts == realignment_.asked_counts;
  if (!(starting || realigning) || id == priority_id()) return;
  for (const uint16_t value : values) startup_.table.Store(first++, value, level, id);
  ++statistics_.sync_packets;
}

}  // namespace zor
