#include "router/takes/route_decider.h"

#include <algorithm>

#include "base/assert.h"
#include "kernel/trace.h"

namespace zor {
namespace {

// Reports a frame pulse that does not follow the last one.
void CheckSequence(const char* pulse, TSwitchReference reference, uint32_t last, uint32_t count) {
  const uint32_t expected = (last + 1) % FramesPerCycle(reference);
  if (count == expected) return;
  tracePrintf(reference == kRef50 ? kTraceMissedSync50 : kTraceMissedSync60, "%s%d %d != %d\n",
              pulse, reference == kRef50 ? 50 : 60, static_cast<int>(count),
              static_cast<int>(expected));
}

// Whether `stamp` lies in the window from `first` up to, but not including, `end`, which differs
// from `first` and may wrap. Unsigned distances from `first` wrap alike, so a stamp in the window
// is nearer to it than `end` is.
bool IsInWindow(uint32_t stamp, uint32_t first, uint32_t end) {
  return stamp - first < end - first;
}

}  // namespace

void CRouteDecider::Init(uint32_t priority_id) {
  priority_id_ = priority_id;
  last_sync_ = {};
  for (Timeline& timeline : timelines_) timeline = {nullptr, &timeline.first, 0, 0, false};
  references_.fill(kRef50);
  for (auto& level : requests_) {
    for (auto& ring : level) std::ranges::fill(ring, Request{});
  }
  scheduled_ = {};
  for (auto& level : executed_) std::ranges::fill(level, Executed{0, 0, kNoReference});
  _Initd = true;
}

void CRouteDecider::SetSwitchingReference(TSrcDest dest, uint32_t reference) {
  ZOR_ASSERT(dest < MAX_DESTS);
  ZOR_ASSERT(reference < SWITCHING_REFS);
  references_[dest] = static_cast<TSwitchReference>(reference);
}

void CRouteDecider::SetXptRequest(std::span<const DestValue> requests, TLevelIdx level,
                                  uint32_t priority) {
  for (const auto& [dest, source] : requests) _SetXpt(dest, source, level, priority, last_sync_);
}

void CRouteDecider::SetXptRequest(TSrcDest dest, TSrcDest source, TLevelIdx level,
                                  uint32_t priority) {
  _SetXpt(dest, source, level, priority, last_sync_);
  OnSetXptRequest(dest, source, level, priority, last_sync_);
}

bool CRouteDecider::ReceiveSetXpt(TSrcDest dest, TSrcDest source, TLevelIdx level,
                                  uint32_t priority, const FrameCounts& counts) {
  ZOR_ASSERT(_Initd);
  const TSwitchReference reference = references_[dest];
  const uint32_t cycle = FramesPerCycle(reference);
  const Timeline& timeline = timelines_[reference];
  const uint32_t stamp = counts[reference];
  const uint32_t late = stamp < cycle ? (timeline.last_decide + cycle - stamp) % cycle : 0;
  if (!timeline.decided || late == 0 || late > kLateFrames) {
    _SetXpt(dest, source, level, priority, counts);
    return true;
  }

  ExecuteLeftBehind(dest, level, reference);
  Executed& last = executed_[level][dest];
  const uint32_t frame = timeline.frame - late;
  if (IsOvertaken(last, reference, frame, priority)) return false;
  const std::optional<TSrcDest> linked = LinkedDest(dest, level);
  if (linked && IsOvertaken(executed_[level][*linked], reference, frame, 0)) return false;
  last = {frame, priority, static_cast<uint8_t>(reference)};
  Execute(dest, source, level, priority, schedulings_++);
  return true;
}

// Nothing executed can be stamped for a frame that has not been decided, and a late request is at
// most kLateFrames behind, so a record that overtakes it is less than kLateFrames ahead. Any other
// distance is that of a record from long ago.
bool CRouteDecider::IsOvertaken(const Executed& last, TSwitchReference reference, uint32_t frame,
                                uint32_t priority) {
  if (last.reference != reference) return false;
  const uint32_t ahead = last.frame - frame;
  return (ahead > 0 && ahead < kLateFrames) || (ahead == 0 && last.priority < priority);
}

// A request stamped by the reference that its destination has since left is older than any stamped
// by the new one, which could otherwise run first, or meet it in its frame of the ring and be taken
// for a request of that frame: it is executed at once, before them.
void CRouteDecider::ExecuteLeftBehind(TSrcDest dest, TLevelIdx level, TSwitchReference reference) {
  if (scheduled_[level][dest] == 0) return;
  for (Request& request : requests_[level][dest]) {
    if (!request.scheduled || request.reference == reference) continue;
    Timeline& timeline = timelines_[request.reference];
    Request** link = &timeline.first;
    while (*link != &request) link = &(*link)->next;
    *link = request.next;
    if (timeline.end == &request.next) timeline.end = link;
    request.scheduled = false;
    --scheduled_[level][dest];
    const uint32_t cycle = FramesPerCycle(static_cast<TSwitchReference>(request.reference));
    executed_[level][dest] = {
        timeline.frame + (request.stamp + cycle - timeline.last_decide % cycle) % cycle,
        request.priority, request.reference};
    Execute(dest, request.source, level, request.priority, request.order);
  }
}

void CRouteDecider::_SetXpt(TSrcDest dest, TSrcDest source, TLevelIdx level, uint32_t priority,
                            const FrameCounts& counts) {
  ZOR_ASSERT(_Initd);
  const TSwitchReference reference = references_[dest];
  const uint32_t stamp = counts[reference];
  ExecuteLeftBehind(dest, level, reference);
  Request& request = requests_[level][dest][stamp % kRingFrames];

  if (!request.scheduled) {
    request = {.next = nullptr,
               .priority = priority,
               .order = schedulings_++,
               .dest = dest,
               .source = source,
               .level = static_cast<uint8_t>(level),
               .stamp = static_cast<uint8_t>(stamp),
               .reference = static_cast<uint8_t>(reference),
               .scheduled = true};
    Timeline& timeline = timelines_[reference];
    *timeline.end = &request;
    timeline.end = &request.next;
    ++scheduled_[level][dest];
  } else if (priority <= request.priority) {
    request.source = source;
    request.priority = priority;
    request.order = schedulings_++;
  }
}

void CRouteDecider::SyncTick(TSwitchReference reference, uint32_t count) {
  if (!_Initd) return;
  CheckSequence("SYNC", reference, last_sync_[reference], count);
  last_sync_[reference] = count;
}

void CRouteDecider::DecideTick(TSwitchReference reference, uint32_t count) {
  if (!_Initd) return;
  uint32_t& last_decide = timelines_[reference].last_decide;
  CheckSequence("DSYNC", reference, last_decide, count);
  const uint32_t cycle = FramesPerCycle(reference);
  timelines_[reference].frame += (count + cycle - last_decide) % cycle;
  timelines_[reference].decided = true;
  ExecuteDue(reference, last_decide, count);
  last_decide = count;
}

// The window runs from `from` up to, but not including, `to`, and may wrap. It is executed a frame
// at a time: after missed pulses, the requests of one frame all come before those of the next.
void CRouteDecider::ExecuteDue(TSwitchReference reference, uint32_t from, uint32_t to) {
  const uint32_t cycle = FramesPerCycle(reference);
  if (from == to) return;
  if (from >= cycle || to >= cycle) {
    // A count that the reference cannot give, from a faulty reference or FPGA: one window, which
    // a frame-by-frame walk would never leave.
    ExecuteWindow(reference, from, to, to);
    FrameExecuted();
    return;
  }
  for (uint32_t first = from; first != to;) {
    const uint32_t end = (first + 1) % cycle;
    ExecuteWindow(reference, first, end, to);
    FrameExecuted();
    first = end;
  }
}

void CRouteDecider::ExecuteWindow(TSwitchReference reference, uint32_t first, uint32_t end,
                                  uint32_t to) {
  ZOR_ASSERT(first != end);
  const uint32_t cycle = FramesPerCycle(reference);
  Timeline& timeline = timelines_[reference];
  Request** link = &timeline.first;
  while (Request* request = *link) {
    if (IsInWindow(request->stamp, first, end)) {
      *link = request->next;
      request->scheduled = false;
      --scheduled_[request->level][request->dest];
      executed_[request->level][request->dest] = {
          timeline.frame - (to + cycle - request->stamp) % cycle, request->priority,
          static_cast<uint8_t>(reference)};
      Execute(request->dest, request->source, request->level, request->priority, request->order);
    } else {
      link = &request->next;
    }
  }
  timeline.end = link;
}

}  // namespace zor
