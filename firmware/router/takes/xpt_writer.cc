#include "router/takes/xpt_writer.h"

#include <algorithm>

#include "base/assert.h"
#include "board/fpga/references.h"
#include "board/run_state.h"
#include "kernel/profile.h"
#include "kernel/timer.h"
#include "router/link/dorn_packet.h"
#include "router/model/zor_router.h"
#include "router/ports/protocol_task.h"
#include "router/router_locks.h"

namespace zor {
namespace {

constexpr size_t kBatchSize = kDornMaxXptsPerPacket;
constexpr size_t kLockBatchSize = 512;
constexpr std::chrono::milliseconds kPauseBetweenModes{1};

// Crosspoints and selectors carry this frame address, and the cards of every frame obey.
constexpr uint8_t kAnyFrame = 0;

constexpr uint8_t kFrameCounterRegister = 126;  // The index is the reference.
constexpr uint8_t kFirstSelectorRegister = 64;
constexpr int kSelectorsPerRegister = 144;

// An output has three legs, and its selector a bit of each kind for each leg.
constexpr int kLegs = 3;
constexpr uint16_t kSelectLeg = 0x01;
constexpr uint16_t kEnableLeg = 0x08;
constexpr uint16_t kAutomaticSelector = 0x80;

constexpr size_t kMainPath = 0;
constexpr size_t kRedundantPath = 1;

int LegOf(uint8_t xpt_card) {
  return ((xpt_card & CFrameConfig::kXptCardIdMask) + kLegs - 1) % kLegs;
}

bool CanBeSwitched(TSrcDest source) { return source < kDornSourceLimit; }

// The destinations of a batch, copied into `room`.
std::span<const TSrcDest> DestsOf(std::span<const DestValue> changes, std::span<TSrcDest> room) {
  ZOR_ASSERT(changes.size() <= room.size());
  std::ranges::transform(changes, room.begin(), &DestValue::dest);
  return room.first(changes.size());
}

// Passes the executed changes of a level to `write`, at most kSize at a time, until none is left.
template <size_t kSize, typename Write>
void Drain(CZorMultiMasterRouter& takes, TSwitchReference reference, TLevelIdx level, Write write) {
  std::array<DestValue, kSize> room;
  for (;;) {
    const std::span<const DestValue> batch = takes.GetModifiedXpts(reference, level, room);
    if (batch.empty()) return;
    write(batch);
  }
}

}  // namespace

// Modes and monitor routes are slow to write: the re-takes for a new crosspoint card keep the link
// busy for many frames. So they go out a little at a time, and in between the router lock is
// free and the sources of live takes come first.
void XptWriter::SendXptUpdatesDorn(TSwitchReference reference) {
  ZOR_PROFILE(SendXptUpdatesDorn);
  for (bool more = true; more;) {
    {
      const RouterGuard guard;
      ZOR_PROFILE(SendXptUpdatesDorn_S);
      const bool in_control = IsInControl();
      WriteSources(reference, in_control);
      more = WriteSomeModes(reference, in_control);
      WriteLocks(reference);
    }
    WriteMonitors(reference);
    // Short packets are sent without sleeping, which would starve the ports' threads.
    if (more && IsInControl()) kthread_sleep_for(kPauseBetweenModes);
  }
}

void XptWriter::WriteSources(TSwitchReference reference, bool in_control) {
  if (in_control) BroadcastCounters();
  ZOR_PROFILE(SendXptUpdatesDorn_1);
  Drain<kBatchSize>(router_.multi_master(), reference, kVideoLevel, [&](auto batch) {
    std::array<TSrcDest, kBatchSize> room;
    const std::span<const TSrcDest> dests = DestsOf(batch, room);
    if (in_control) {
      SendCrosspoints(batch);
      ZOR_PROFILE(BackoffOutputRedundancy);
      router_.redundancy().BackoffOutputRedundancy(dests);
    }
    for (const auto& [dest, source] : batch) {
      if (!in_control) {
        selectors_[dest] = kUnknownSelector;
      } else if (MayChangeSelector(dest, source)) {
        selectors_to_check_.Push(dest, 0);
      }
    }
    Commit(kVideoLevel, batch, dests);
  });
  CorrectSelectors();
}

// Asked before `source` is stored.
inline bool XptWriter::MayChangeSelector(TSrcDest output, TSrcDest source) const {
  const TSrcDest old = router_.multi_master().route_table().GetRouteEntry(output, kVideoLevel);
  const bool changes_frame = (old >= kSignalsPerFrame) != (source >= kSignalsPerFrame);
  return CanBeSwitched(source) && (!CanBeSwitched(old) || changes_frame);
}

// Returns whether there may be more.
bool XptWriter::WriteSomeModes(TSwitchReference reference, bool in_control) {
  ZOR_PROFILE(SendXptUpdatesDorn_2);
  std::array<DestValue, kBatchSize> room;
  const std::span batch = router_.multi_master().GetModifiedXpts(reference, kRedundancyLevel, room);
  if (batch.empty()) return false;

  // A monitor destination has no mode, but a peer or the route memory may still name one: it is
  // stored as it comes and reaches neither a card nor a port.
  std::array<TSrcDest, kBatchSize> outputs_room;
  size_t outputs = 0;
  for (const auto& [output, mode] : batch) {
    if (router_.multi_master().IsMonitorDest(output)) continue;
    outputs_room[outputs++] = output;
    selectors_[output] = kUnknownSelector;
    if (in_control) UpdateSelector(output, mode);
    if (!IsShadowMode(mode)) router_.redundancy().NoteModeWritten();
  }
  Commit(kRedundancyLevel, batch, std::span(outputs_room).first(outputs));
  return batch.size() == room.size();
}

// A source in the other frame may reach its output over another leg. This comes after the
// crosspoints, so as not to delay them, and leaves out the selectors that a mode is about to send.
void XptWriter::CorrectSelectors() {
  CZorMultiMasterRouter& takes = router_.multi_master();
  while (const std::optional<DestValue> check = selectors_to_check_.Pop()) {
    const TSrcDest output = check->dest;
    if (takes.AwaitsWrite(kRedundancyLevel, output)) continue;
    UpdateSelector(output, takes.route_table().GetRouteEntry(output, kRedundancyLevel));
  }
}

void XptWriter::WriteLocks(TSwitchReference reference) {
  ZOR_PROFILE(SendXptUpdatesDorn_3);
  Drain<kLockBatchSize>(router_.multi_master(), reference, kLockLevel,
                        [&](auto batch) { Commit(kLockLevel, batch); });
}

// One at a time, in the order of execution, which both controllers share, and each under a lock of
// its own. A route that the standby adopted from its peer is written out in full if this controller
// has gained control since: the cards that it now drives have not been given it, and their re-take
// passed over it while it was on its way.
void XptWriter::WriteMonitors(TSwitchReference reference) {
  for (;;) {
    const RouterGuard guard;
    const std::optional write = router_.multi_master().PopMonitorWrite(reference);
    const bool in_control = IsInControl();
    if (!write) {
      router_.monitors().TellAllHeldBack(in_control);
      return;
    }
    WriteSources(reference, in_control);
    if (write->adopted && !in_control) {
      router_.monitors().Adopt(write->dest, write->source);
    } else {
      router_.monitors().WriteOut(write->dest, write->source, in_control, write->overridden);
    }
  }
}

void XptWriter::Commit(TLevelIdx level, std::span<const DestValue> changes) {
  std::array<TSrcDest, kLockBatchSize> room;
  Commit(level, changes, DestsOf(changes, room));
}

void XptWriter::Commit(TLevelIdx level, std::span<const DestValue> changes,
                       std::span<const TSrcDest> dests) {
  CZorMultiMasterRouter& takes = router_.multi_master();
  takes.route_table().SetRouteEntries(changes, level);
  takes.ChangesWritten(level, changes);
  if (level == kLockLevel) {
    updateAllPorts(dests);
  } else {
    takeUpdateAllPorts(dests, static_cast<uint16_t>(1 << level));
  }
}

void XptWriter::StoreAndTally(TSrcDest dest, TSrcDest source) {
  if (Store(dest, source)) takeUpdateAllPorts({&dest, 1}, kVideoLevelMask);
}

bool XptWriter::Store(TSrcDest dest, TSrcDest source) {
  if (!router_.multi_master().route_table().SetRouteEntry(dest, source, kVideoLevel)) return false;
  router_.multi_master().NoteStored(dest, source);
  return true;
}

// The lock is given up after each batch, so that live takes need not wait for the whole table.
void XptWriter::WriteOutTable() {
  CZorMultiMasterRouter& takes = router_.multi_master();
  for (TSrcDest first = 0;; first += kBatchSize) {
    const RouterGuard guard;
    const TSrcDest outputs = router_.ActiveConfig().outputSize;
    if (first >= outputs || !IsInControl()) return;
    std::array<DestValue, kBatchSize> room;
    size_t count = 0;
    for (TSrcDest output = first; output < std::min<int>(first + kBatchSize, outputs); ++output) {
      if (takes.IsMonitorDest(output) || takes.AwaitsWrite(kVideoLevel, output)) continue;
      room[count++] = {output, takes.route_table().GetRouteEntry(output, kVideoLevel)};
    }
    SendCrosspoints(std::span(room).first(count));
    for (TSrcDest output = first; output < std::min<int>(first + kBatchSize, outputs); ++output) {
      if (takes.IsMonitorDest(output) || takes.AwaitsWrite(kRedundancyLevel, output)) continue;
      selectors_[output] = kUnknownSelector;
      UpdateSelector(output, takes.route_table().GetRouteEntry(output, kRedundancyLevel));
    }
  }
}

void XptWriter::SendCrosspoints(std::span<const DestValue> crosspoints) {
  ZOR_ASSERT(crosspoints.size() <= kBatchSize);
  std::array<TSrcDest, kBatchSize> dests;
  std::array<TSrcDest, kBatchSize> sources;
  size_t count = 0;
  for (const auto& [dest, source] : crosspoints) {
    // One entry that the packet cannot carry would have the whole of it refused.
    if (dest >= kDornDestLimit || !CanBeSwitched(source)) continue;
    dests[count] = dest;
    sources[count++] = source;
  }
  if (count == 0) return;

  DornPacket packet;
  const size_t length = CreateSetMultipleLXptPacket(packet, kAnyFrame, {dests.data(), count},
                                                    {sources.data(), count});
  if (length > 0) router_.Send({packet.data(), length});
}

void XptWriter::SendRegister(uint8_t frame, uint8_t type, uint16_t index, uint16_t value) {
  DornPacket packet;
  const size_t length = CreateWriteRegisterPacket(packet, frame, kDornAllCards, type, index, value);
  if (length > 0) router_.Send({packet.data(), length});
}

void XptWriter::BroadcastCounters() {
  const FrameCounts now{currentRef50(), currentRef60()};
  for (const TSwitchReference reference : {kRef50, kRef60}) {
    const auto next = static_cast<uint16_t>((now[reference] + 1) % FramesPerCycle(reference));
    if (counters_sent_[reference] == next) continue;
    counters_sent_[reference] = next;
    SendRegister(static_cast<uint8_t>(router_.GetLocalFrame()), kFrameCounterRegister, reference,
                 next);
  }
}

void XptWriter::UpdateSelector(TSrcDest output, uint16_t mode) {
  RedundancyControl control;
  if (!GetRedundancyControl(output, mode, &control) || control.value == selectors_[output]) return;
  selectors_[output] = static_cast<uint8_t>(control.value);
  SendRegister(kAnyFrame, control.type, control.index, control.value);
}

bool XptWriter::GetRedundancyControl(TSrcDest output, uint16_t mode,
                                     RedundancyControl* control) const {
  const TSrcDest source = router_.multi_master().route_table().GetRouteEntry(output, kVideoLevel);
  const size_t table = router_.RouteTableOf(output, source);
  const uint8_t main = router_.ActiveConfig().GetRouteXptCard(output, kMainPath, table);
  const uint8_t redundant = router_.ActiveConfig().GetRouteXptCard(output, kRedundantPath, table);
  // Without a redundant path an output stays on its main one, and a blank card must be told so.
  const uint8_t selected = IsRedundantMode(mode) && redundant != 0 ? redundant : main;

  int value = IsAutomaticMode(mode) ? kAutomaticSelector : 0;
  if (main != 0) value |= kEnableLeg << LegOf(main);
  if (redundant != 0 && !IsMainMode(mode)) value |= kEnableLeg << LegOf(redundant);
  if (selected != 0) value |= kSelectLeg << LegOf(selected);

  *control = {.type = static_cast<uint8_t>(kFirstSelectorRegister + output / kSelectorsPerRegister),
              .index = static_cast<uint16_t>(output % kSelectorsPerRegister),
              .value = static_cast<uint16_t>(value)};
  return selected != 0;
}

}  // namespace zor
