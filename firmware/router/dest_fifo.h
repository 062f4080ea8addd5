// A first-in first-out queue in which each destination occurs at most once, so it cannot overflow.
// Every operation but Clear takes constant time for each entry. It has no lock. All zeros is an
// empty queue.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "router/router_types.h"

namespace zor {

// A destination with a value: its source, redundancy mode or lock, or a mask of levels.
struct DestValue {
  TSrcDest dest;
  uint16_t value;

  bool operator==(const DestValue&) const = default;
};

// Every `dest` must be below MAX_DESTS.
class DestFifo {
 public:
  void Clear() {
    head_ = 0;
    count_ = 0;
    queued_.fill(false);
  }

  // Appends `dest` and returns true, or, if it is queued already, only replaces its value.
  bool Push(TSrcDest dest, uint16_t value) {
    values_[dest] = value;
    if (queued_[dest]) return false;
    queued_[dest] = true;
    order_[Wrap(head_ + count_++)] = dest;
    return true;
  }

  // Pushes each of `dests`, with `flags` added to the value that it is queued with. Returns whether
  // any was appended.
  bool Merge(std::span<const TSrcDest> dests, uint16_t flags) {
    uint32_t tail = Wrap(head_ + count_);
    uint32_t appended = 0;
    while (!dests.empty()) {
      // However many of this part are appended, the tail cannot pass the end of the ring in it.
      const std::span part = dests.first(std::min<size_t>(dests.size(), MAX_DESTS - tail));
      TSrcDest* const start = &order_[tail];
      TSrcDest* end = start;
      for (const TSrcDest dest : part) {
        if (std::exchange(queued_[dest], true)) {
          values_[dest] |= flags;
        } else {
          values_[dest] = flags;
          *end++ = dest;
        }
      }
      appended += static_cast<uint32_t>(end - start);
      tail = Wrap(tail + static_cast<uint32_t>(end - start));
      dests = dests.subspan(part.size());
    }
    count_ += appended;
    return appended != 0;
  }

  // Moves the oldest entries into `room`, as many as fit, and returns the part that was filled.
  std::span<DestValue> PopMany(std::span<DestValue> room) {
    room = room.first(std::min<size_t>(room.size(), count_));
    // Up to the end of the ring, then from its start.
    const size_t to_end = std::min<size_t>(room.size(), MAX_DESTS - head_);
    MoveOut(head_, room.first(to_end));
    MoveOut(0, room.subspan(to_end));
    head_ = Wrap(static_cast<uint32_t>(head_ + room.size()));
    count_ -= room.size();
    return room;
  }

  std::optional<DestValue> Pop() {
    DestValue entry{};
    if (PopMany({&entry, 1}).empty()) return std::nullopt;
    return entry;
  }

  bool Contains(TSrcDest dest) const { return queued_[dest]; }
  uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  static uint32_t Wrap(uint32_t index) { return index < MAX_DESTS ? index : index - MAX_DESTS; }

  // Takes entries from `from` on, none beyond the end of the ring.
  void MoveOut(uint32_t from, std::span<DestValue> out) {
    for (DestValue& entry : out) {
      const TSrcDest dest = order_[from++];
      queued_[dest] = false;
      entry = {dest, values_[dest]};
    }
  }

  uint32_t head_ = 0;
  uint32_t count_ = 0;
  std::array<TSrcDest, MAX_DESTS> order_{};
  std::array<uint16_t, MAX_DESTS> values_{};
  std::array<bool, MAX_DESTS> queued_{};
};

}  // namespace zor
