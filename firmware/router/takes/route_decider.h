// Decides which crosspoint change is executed on which video frame.
//
// A request is stamped with a frame count of its destination's reference and executed by the first
// decide pulse that has passed the stamp. Of the requests for one destination, level and frame the
// lowest priority value wins, and among equals the latest. Two controllers that are given the same
// requests, in whatever order, therefore make the same switch on the same frame.
//
// A peer's request that arrives after the decide pulse of its frame has been held up on its way, by
// the link or by a busy controller, and the peer has already executed it. Waiting for its stamp to
// come round again would execute it a cycle late, after the takes that followed it, and leave the
// two controllers with different tables. So it is executed at once, unless this controller has
// already executed a request of the entry that the peer executes after it: one of a later frame, or
// one of the same frame that outranks it; or one of a later frame for an entry whose write-out
// changes this one.
//
// It takes no lock, and scheduling takes constant time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "router/dest_fifo.h"
#include "router/router_types.h"

namespace zor {

// A frame count of each reference, indexed by TSwitchReference.
using FrameCounts = std::array<uint32_t, SWITCHING_REFS>;

class CRouteDecider {
 public:
  static constexpr TLevelIdx MAX_LEVS = kRouteLevels;

  // Forgets every request and puts every destination on the 50 Hz reference.
  void Init(uint32_t priority_id);

  void SetSwitchingReference(TSrcDest dest, uint32_t reference);
  TSwitchReference GetSwitchingReference(TSrcDest dest) const { return references_[dest]; }

  // Schedule requests in the current frame; the second form also calls OnSetXptRequest.
  void SetXptRequest(std::span<const DestValue> requests, TLevelIdx level, uint32_t priority);
  void SetXptRequest(TSrcDest dest, TSrcDest source, TLevelIdx level, uint32_t priority);

  // Schedules a request in the frame that a peer stamped it with, or executes it if that frame was
  // decided at most kLateFrames ago. Returns false when it was dropped as late and overtaken.
  bool ReceiveSetXpt(TSrcDest dest, TSrcDest source, TLevelIdx level, uint32_t priority,
                     const FrameCounts& counts);

  // The frame pulses. DecideTick calls Execute for each request that has become due.
  void SyncTick(TSwitchReference reference, uint32_t count);
  void DecideTick(TSwitchReference reference, uint32_t count);

  // Whether a request for the entry waits in any frame.
  bool IsScheduled(TSrcDest dest, TLevelIdx level) const { return scheduled_[level][dest] > 0; }
  // Whether any request waits for a decide pulse of the reference.
  bool HasScheduled(TSwitchReference reference) const {
    return timelines_[reference].first != nullptr;
  }

 protected:
  ~CRouteDecider() = default;

  // Must not schedule anything. A decide pulse executes the requests of each frame in the order in
  // which they were first scheduled, and then calls FrameExecuted; one that came late runs alone.
  // `order` grows with each scheduling that gives a request its source, a request of another
  // priority that takes over its entry's frame included. So of the requests of one priority in a
  // frame it is the order in which they were scheduled, which is the order in which their sender
  // sent them on every controller, whatever else each scheduled first; the order of execution is
  // not, where a request takes over one that came before the others.
  virtual void Execute(TSrcDest dest, TSrcDest source, TLevelIdx level, uint32_t priority,
                       uint32_t order) = 0;
  virtual void FrameExecuted() {}
  virtual void OnSetXptRequest(TSrcDest /*dest*/, TSrcDest /*source*/, TLevelIdx /*level*/,
                               uint32_t /*priority*/, const FrameCounts& /*counts*/) {}
  // Another destination of the level whose write-out changes this one, if there is one.
  virtual std::optional<TSrcDest> LinkedDest(TSrcDest /*dest*/, TLevelIdx /*level*/) const {
    return std::nullopt;
  }

  uint32_t priority_id() const { return priority_id_; }
  void set_priority_id(uint32_t id) { priority_id_ = id; }
  // The counts of the last sync pulses, by which SetXptRequest stamps.
  const FrameCounts& last_sync() const { return last_sync_; }

 private:
  // Requests for this many consecutive frames can wait side by side. It divides both cycles.
  static constexpr uint32_t kRingFrames = 5;
  // A later stamp is taken to be one that comes round again.
  static constexpr uint32_t kLateFrames = kRingFrames;

  // Each (destination, level, frame of the ring) has a request of its own, so none can run out.
  struct Request {
    Request* next;  // In its reference's pending list.
    uint32_t priority;
    uint32_t order;  // Of the scheduling that gave it its source.
    TSrcDest dest;
    TSrcDest source;
    uint8_t level;
    uint8_t stamp;
    uint8_t reference;  // Whose count the stamp is, and in whose pending list it waits.
    bool scheduled;
  };

  struct Timeline {
    Request* first;  // The pending requests, in the order they were first scheduled.
    Request** end;
    uint32_t last_decide;
    uint32_t frame;  // A number for the frame of last_decide that does not wrap with the cycle.
    bool decided;    // Whether last_decide is a pulse's count yet.
  };

  // The last request of an entry that was executed, by the number of the frame it was stamped for.
  // A destination that moves to the other reference starts afresh: the realignment that follows the
  // move makes the standby's table that of the controller in control.
  struct Executed {
    uint32_t frame;
    uint32_t priority;
    uint8_t reference;  // kNoReference when there is none.
  };
  static constexpr uint8_t kNoReference = 0xff;

  void _SetXpt(TSrcDest dest, TSrcDest source, TLevelIdx level, uint32_t priority,
               const FrameCounts& counts);
  void ExecuteLeftBehind(TSrcDest dest, TLevelIdx level, TSwitchReference reference);
  void ExecuteDue(TSwitchReference reference, uint32_t from, uint32_t to);
  // Executes the requests stamped from `first` up to, not including, `end`, which may wrap and
  // must differ from `first`.
  void ExecuteWindow(TSwitchReference reference, uint32_t first, uint32_t end, uint32_t to);
  // Whether the entry's last execution comes after that of a late request of `frame` and
  // `priority`; `priority` 0 leaves out those of the same frame.
  static bool IsOvertaken(const Executed& last, TSwitchReference reference, uint32_t frame,
                          uint32_t priority);

  bool _Initd = false;
  uint32_t priority_id_ = 0;
  uint32_t schedulings_ = 0;  // Wraps; only the distance between two counts means anything.
  FrameCounts last_sync_{};
  std::array<Timeline, SWITCHING_REFS> timelines_{};
  std::array<TSwitchReference, MAX_DESTS> references_{};
  Request requests_[MAX_LEVS][MAX_DESTS][kRingFrames]{};
  std::array<std::array<uint8_t, MAX_DESTS>, MAX_LEVS> scheduled_{};  // How many of those.
  Executed executed_[MAX_LEVS][MAX_DESTS]{};
};

}  // namespace zor
