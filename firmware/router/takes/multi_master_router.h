// Keeps the route tables of a system's frame controllers alike, and makes them switch on the same
// video frame whichever of them was given the take. docs/takes.md follows a take through it:
//
//   Take -> take queue -> (sync pulse: peers and decider) -> (decide pulse) -> write queue
//
// One mutex guards all of it; it is the innermost lock of the router. Queries read single words and
// do without.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "kernel/thread.h"
#include "router/router_types.h"
#include "router/takes/monitor_write_queue.h"
#include "router/takes/peer_exchange.h"
#include "router/takes/pending_take_table.h"
#include "router/takes/route_decider.h"
#include "router/takes/route_table.h"
#include "router/takes/startup_route_table.h"
#include "router/takes/xpt_update_queue.h"

namespace zor {

class CZORRouter;

class CZorMultiMasterRouter final : private CRouteDecider, private PeerCalls {
 public:
  // Loads the route memory and starts the writer threads and the server. The controller's address
  // is its id among the peers: the lower id wins a conflict.
  void Init(uint32_t controller_address, CZORRouter& router);

  // Takes the references and the monitor destinations from the active configuration.
  void SetReferences();
  // Whether a monitor row names `dest`, which must be below MAX_DESTS. It searches nothing.
  bool IsMonitorDest(TSrcDest dest) const { return is_monitor_[dest]; }

  // Waits for the end of start-up, then adopts the peers' route table, which takes three seconds.
  // Until it returns, local takes and queries are refused.
  void WaitForBoot();
  bool IsEnabled() const { return enabled_; }

  // A controller that is not in control takes the table of the one that is, some seconds after
  // anything that may have parted the two: a new configuration on either of them, which may have
  // moved destinations to the other reference, or a change of control; and at a steady pace
  // besides, since the datagrams that carry takes may be lost. These report the first two; the
  // peer's activation arrives as an interrogation. See realignment.cc.
  void ConfigActivated();
  // From SetInControl, in the FPGA interrupt thread or a server's: takes no lock.
  void ControlChanged(bool in_control);
  // The write-out stored a video source, which for a monitor route may differ from what was
  // executed: a partner stopped, or a route that could not be made.
  void NoteStored(TSrcDest dest, uint16_t source);

  // Queues a take of the video or redundancy level. A lock refuses only the former.
  bool Take(TSrcDest dest, TSrcDest source, TLevelIdx level);
  // The same, for a change that this controller makes by itself, from its own table: an automatic
  // mode, a default mode, or the end of a monitor's claim on a spare path. It goes by the id +
  // kOwnChangePriority, so it yields to any take, and a controller in control ignores it: while
  // both are in control, the peer's table may lack what this one's ports asked, and the one of the
  // two that keeps control must keep its own.
  bool TakeOwnChange(TSrcDest dest, TSrcDest source, TLevelIdx level);
  // Queues each entry on the lowest level of its mask, all for the same sync pulse; an entry
  // without a level is skipped. Returns false when any was refused.
  bool TakeArray(const TSrcDest* dests, const TSrcDest* sources, const uint16_t* levels, int count);
  bool SetDestLock(TSrcDest dest, TDestLock value);
  // Has the entry's current value written again within a second, unless a change is on its way.
  bool Retake(TSrcDest dest, TLevelIdx level);

  // Reads the video level or, without that bit in `levels`, the redundancy level.
  bool GetXpt(TSrcDest dest, uint16_t levels, TSrcDest* source) const;
  bool GetDestLock(TSrcDest dest, TDestLock* lock) const;
  // Whether a change of the entry has been accepted and not yet written.
  bool IsPending(TLevelIdx level, TSrcDest dest) const { return pending_.IsPending(level, dest); }
  bool AnyRedundantPathInUse() const;

  // The frame pulses, from the FPGA interrupt thread.
  void SyncTick(TSwitchReference reference, uint32_t count);
  void DecideTick(TSwitchReference reference, uint32_t count);
  // Tell the peers that the reference's frame count is kReferenceCheckFrame.
  static constexpr uint32_t kReferenceCheckFrame = 1;
  void SendRef50Check();
  void SendRef60Check();

  // For the write-out: move executed changes into `room` and return the part that was filled.
  std::span<DestValue> GetModifiedXpts(TSwitchReference reference, TLevelIdx level,
                                       std::span<DestValue> room);
  // The oldest monitor route that waits, in the order of execution.
  std::optional<MonitorWriteQueue::Write> PopMonitorWrite(TSwitchReference reference);
  // Whether a change of the entry has been executed and not yet been taken for writing.
  bool AwaitsWrite(TLevelIdx level, TSrcDest dest) const;
  // Ends the pending state of changes that are now in the route table. An entry stays pending
  // while a later change of it is on its way.
  void ChangesWritten(TLevelIdx level, std::span<const DestValue> changes);
  RouteTable& route_table() { return route_table_; }

  void PrintStats() const;

 private:
  // Everything that exists once per switching reference.
  struct Lane {
    CXptUpdateQueue takes;    // Accepted, waiting for the sync pulse.
    CXptUpdateQueue retakes;  // Waiting for the decide pulse of frame 0.
    CXptUpdateQueue writes;   // Executed, waiting for the writer thread.
    MonitorWriteQueue monitor_writes;
    bool write_due;
    semaphore write_event;
    kthread_t writer;
  };

  struct StartupSync {
    CStartupRouteTable table;
    TSwitchReference reference;  // Whose pulses pace it.
    uint32_t interrogations;
    uint32_t pulses_to_wait;
  };

  // The waits are counted in sync pulses of the startup reference.
  struct Realignment {
    enum class Step : uint8_t { kNone, kDraining, kWatching, kAsked };
    Step step;
    uint32_t wait;           // Before the next step.
    uint32_t repeat_notice;  // Before the activation is announced again, if not 0.
    uint32_t until_check;    // Before the next comparison that nothing called for.
    FrameCounts asked_counts;
    std::atomic<bool> control_lost;
  };

  struct Statistics {
    uint32_t xpts_sent;
    uint32_t xpts_received;
    uint32_t sync_packets;
  };

  // A monitor route executed by a decide pulse, until the pulse's frame has been executed.
  struct MonitorExecution {
    TSrcDest dest;
    TSrcDest source;
    uint32_t priority;
    uint32_t order;  // Of the scheduling that gave it its source, by the decider's count.
  };
  static constexpr size_t kMonitorsPerFrame = 16;  // One request of each monitor destination.

  // Added to the controller's address: a change that a controller makes by itself yields to any
  // take, a re-take to either, and a starting controller to every running one.
  static constexpr uint32_t kOwnChangePriority = 32;
  static constexpr uint32_t kRetakePriority = 64;
  static constexpr uint32_t kStartupPriority = 128;

  // Threads.
  template <TSwitchReference reference>
  void WriterLoop();
  void xptmtake(uint32_t id, const FrameCounts& counts, TLevelIdx level,
                std::span<const DestValue> takes) override;
  void CheckReferences(uint32_t id, const FrameCounts& counts) override;
  void SendRouteTable(uint32_t id, const FrameCounts& counts) override;
  void ReceiveRouteTable(uint32_t id, const FrameCounts& counts, TSrcDest first, TLevelIdx level,
                         std::span<const uint16_t> values) override;

  // The rest runs with the mutex held.
  Lane& LaneOf(TSrcDest dest) { return lanes_[GetSwitchingReference(dest)]; }
  void FollowReferences();
  bool AcceptsTakes() const { return enabled_ && synced_; }
  bool IsBlocked(TSrcDest dest, TLevelIdx level) const;
  static void TraceBlocked(TSrcDest dest, TSrcDest source);
  bool IsMonitorRoute(TSrcDest dest, TLevelIdx level) const {
    return is_monitor_[dest] && monitor_card_ && level == kVideoLevel;
  }
  // The idle partner of a monitor route has no source. Executing that again would count as a
  // request to unset it, and stop the live route.
  bool IsIdleMonitor(TSrcDest dest, uint16_t value, TLevelIdx level) const {
    return value == kNoSource && IsMonitorRoute(dest, level);
  }
  bool IsAnyMonitorPending() const;
  bool TakeOne(TSrcDest dest, TSrcDest source, TLevelIdx level, bool own);
  void QueueTake(TSrcDest dest, TSrcDest source, TLevelIdx level, bool own = false);
  // Moves this controller's own changes out of `takes` into own_outgoing_, keeping the order of
  // both, and returns the rest.
  std::span<const DestValue> SeparateOwnChanges(TLevelIdx level, std::span<DestValue> takes);
  bool IsOutstanding(TLevelIdx level, TSrcDest dest) const;
  void ScheduleTakes(TSwitchReference reference);
  void ForwardRetakes(Lane& lane);
  void SendTakes(uint32_t id, const FrameCounts& counts, TLevelIdx level,
                 std::span<const DestValue> takes);
  void Execute(TSrcDest dest, TSrcDest source, TLevelIdx level, uint32_t priority,
               uint32_t order) override;
  void FrameExecuted() override;
  std::optional<TSrcDest> LinkedDest(TSrcDest dest, TLevelIdx level) const override;
  void SendXptUpdate(TSrcDest output, TSrcDest source, TLevelIdx level);
  // Hand an executed change to the writer of its lane; a monitor route has a queue of its own.
  void QueueWrite(TSrcDest dest, TSrcDest source, TLevelIdx level);
  void QueueMonitorWrite(TSrcDest dest, uint16_t source, bool adopted, bool overridden = false);
  void ResetStartupSync();
  void StepStartupSync();
  void AdoptStartupTable();
  void AdoptEntry(TSrcDest dest, TLevelIdx level, uint16_t value);
  void AdoptMonitorRoute(TSrcDest dest, uint16_t source);
  void NoteExecuted(TSrcDest dest, TLevelIdx level, uint16_t value) {
    latest_[level][dest] = value;
    touched_[level][dest] = true;
  }
  void WantRealignment();
  void StartWatching();
  void EndRealignment();
  void StepRealignment();
  void AskForRealignment();
  bool IsOnItsWay(TSrcDest dest, TLevelIdx level) const;
  bool IsMoving(TSrcDest dest, TLevelIdx level) const;
  bool StraysFromAnswer(TSrcDest dest) const;
  void AdoptRunningTable();
  FrameCounts Interrogate();

  CZORRouter* router_ = nullptr;
  uint32_t controller_address_ = 0;
  kthread_mutex_t mutex_{};
  bool enabled_ = false;
  bool synced_ = false;
  Statistics statistics_{};
  RouteTable route_table_;
  CPendingTakeTable pending_;
  bool monitor_card_ = false;
  std::array<bool, MAX_DESTS> is_monitor_{};
  std::array<TSrcDest, MAX_DESTS> monitor_partner_{};  // kNoSource for none.
  std::array<Lane, SWITCHING_REFS> lanes_{};
  StartupSync startup_{};
  Realignment realignment_{};
  // Each entry as last executed, which the route table shows once it has been written out. This
  // is what the peers are told.
  std::array<std::array<uint16_t, MAX_DESTS>, kRouteLevels> latest_{};
  // Whether the take that waits for the sync pulse is one of this controller's own changes.
  std::array<std::array<bool, MAX_DESTS>, kRouteLevels> own_{};
  // Executed or stored since a realignment began to watch.
  std::array<std::array<bool, MAX_DESTS>, kRouteLevels> touched_{};
  std::array<MonitorExecution, kMonitorsPerFrame> frame_monitors_{};
  size_t frame_monitor_count_ = 0;
  bool deciding_ = false;                            // Within CRouteDecider::DecideTick.
  std::array<DestValue, kTakesPerCall> outgoing_{};  // Kept off the interrupt thread's stack.
  std::array<DestValue, kTakesPerCall> own_outgoing_{};
  size_t own_outgoing_count_ = 0;
  CZorRPCClient peers_;
  CZorMultiMasterServer server_;
};

}  // namespace zor
