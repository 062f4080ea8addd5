// Executed monitor routes waiting for the write-out, in the order in which they were executed.
//
// Unlike the other queues it keeps every change of a destination, each in its own place: the
// write-out of a monitor route stops its partner and the routes that compete with it, so what the
// monitors end with depends on the order of all of them. Both controllers execute the same changes
// in the same order, almost always (see docs/takes.md), and so end alike, however the write-out's
// pace splits them up. The
// multi-master lock guards it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "router/router_types.h"

namespace zor {

class MonitorWriteQueue {
 public:
  struct Write {
    TSrcDest dest;
    uint16_t source;
    // The standby took it from the table of the controller in control: it is stored as it is,
    // and stops nothing.
    bool adopted;
    // A later route of its partner in the same frame stops it: it is made without reaching the
    // cards or the ports, which are told only what the pair ends with.
    bool overridden = false;

    bool operator==(const Write&) const = default;
  };

  // Destinations must be below MAX_DESTS. Should the write-out fall so far behind that the queue
  // fills, each destination keeps only its last change, in that change's place; if that leaves it
  // full, the oldest change is dropped.
  void Push(const Write& write) {
    if (count_ == kCapacity) Compact();
    if (count_ == kCapacity) Pop();  // Only destinations that monitor rows no longer name.
    ring_[Wrap(head_ + count_++)] = write;
    ++queued_[write.dest];
  }

  std::optional<Write> Pop() {
    if (count_ == 0) return std::nullopt;
    const Write write = ring_[head_];
    head_ = Wrap(head_ + 1);
    --count_;
    --queued_[write.dest];
    return write;
  }

  bool IsQueued(TSrcDest dest) const { return queued_[dest] != 0; }
  size_t size() const { return count_; }

 private:
  // Room for each of the sixteen monitor destinations four times over; below the counts' limit.
  static constexpr size_t kCapacity = 64;
  static_assert(kCapacity < 256);

  static size_t Wrap(size_t index) { return index < kCapacity ? index : index - kCapacity; }

  void Compact() {
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i) {
      const Write write = ring_[Wrap(head_ + i)];
      if (queued_[write.dest] > 1) {
        --queued_[write.dest];  // A later change of it follows.
      } else {
        ring_[Wrap(head_ + kept++)] = write;
      }
    }
    count_ = kept;
  }

  std::array<Write, kCapacity> ring_{};
  size_t head_ = 0;
  size_t count_ = 0;
  std::array<uint8_t, MAX_DESTS> queued_{};  // How many changes of each.
};

}  // namespace zor
