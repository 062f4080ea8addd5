// One direction of a socket: a ring of bytes and the threads that wait on it.
//
// One thread may append while another takes, because each moves only its own counter.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kernel/mutex.h"
#include "net/socket/wait_queue.h"

namespace zor {

class sock_ring {
 public:
  static constexpr int kSize = 16384;  // holds one byte less

  // Empties the ring for a new connection.
  void Reset();

  int held() const { return static_cast<int>(in_ - out_); }
  int space() const { return kSize - 1 - held(); }

  // Each moves as much as it can, and returns the count.
  int sb_append(std::span<const uint8_t> bytes);
  // Copies after the held bytes, but holds none of them until `sb_commit`, so that a sender can
  // copy without the stack lock and still leave the stream as it was if the socket stops sending.
  int sb_copy_in(std::span<const uint8_t> bytes);
  void sb_commit(int count);
  int sb_take(std::span<uint8_t> out);
  int sb_drop(int count);

  // Copies held bytes, from `offset` on, without taking them.
  void sb_copy_at(int offset, std::span<uint8_t> out) const;

  WaitQueue waiters;
  kthread_mutex_t mutex;  // one sender, or one receiver, at a time; taken before the stack lock

 private:
  uint32_t in_;
  uint32_t out_;
  std::array<uint8_t, kSize> data_;
};

}  // namespace zor
