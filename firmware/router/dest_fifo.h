// A first-in first-out queue in which each destination occurs at most once, so it cannot overflow.
// Every operation but Clear takes constant time. It has no lock. All zeros is an empty queue.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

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

  std::optional<DestValue> Pop() {
    if (count_ == 0) return std::nullopt;
    const TSrcDest dest = order_[head_];
    head_ = Wrap(head_ + 1);
    --count_;
    queued_[dest] = false;
    return DestValue{dest, values_[dest]};
  }

  bool Contains(TSrcDest dest) const { return queued_[dest]; }
  // The value that `dest` is queued with, or 0.
  uint16_t ValueOf(TSrcDest dest) const { return queued_[dest] ? values_[dest] : 0; }
  uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  static uint32_t Wrap(uint32_t index) { return index < MAX_DESTS ? index : index - MAX_DESTS; }

  uint32_t head_ = 0;
  uint32_t count_ = 0;
  std::array<TSrcDest, MAX_DESTS> order_{};
  std::array<uint16_t, MAX_DESTS> values_{};
  std::array<bool, MAX_DESTS> queued_{};
};

}  // namespace zor
