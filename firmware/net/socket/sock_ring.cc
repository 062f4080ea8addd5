/*
 * Moves bytes through a ring with two counters that run on freely and are reduced modulo the size
 * only to find an index. Their unsigned difference is the held count even after they pass 2^32,
 * because 16384 divides that number.
 */
#include "net/socket/sock_ring.h"

#include <algorithm>
#include <atomic>

namespace zor {

void sock_ring::Reset() {
  in_ = out_ = 0;
  waiters.Reset();
}

int sock_ring::sb_append(std::span<const uint8_t> bytes) {
  const int count = sb_copy_in(bytes);
  sb_commit(count);
  return count;
}

int sock_ring::sb_copy_in(std::span<const uint8_t> bytes) {
  const size_t count = std::min<size_t>(bytes.size(), space());
  const size_t start = in_ % kSize;
  // Ten bytes from index 16380 split into 4 at the end and 6 at the front.
  const size_t before_wrap = std::min(count, kSize - start);
  std::copy_n(bytes.data(), before_wrap, data_.data() + start);
  std::copy_n(bytes.data() + before_wrap, count - before_wrap, data_.data());
  return static_cast<int>(count);
}

void sock_ring::sb_commit(int count) {
  // TCP may preempt a sender, and must not see the count before the bytes.
  std::atomic_signal_fence(std::memory_order_release);
  in_ += count;
}

int sock_ring::sb_take(std::span<uint8_t> out) {
  const size_t count = std::min<size_t>(out.size(), held());
  // Copied before they are dropped, because dropping lets the appending side overwrite them.
  sb_copy_at(0, out.first(count));
  return sb_drop(static_cast<int>(count));
}

int sock_ring::sb_drop(int count) {
  count = std::min(count, held());
  out_ += count;
  return count;
}

void sock_ring::sb_copy_at(int offset, std::span<uint8_t> out) const {
  const size_t start = (out_ + offset) % kSize;
  const size_t before_wrap = std::min(out.size(), kSize - start);
  std::copy_n(data_.data() + start, before_wrap, out.data());
  std::copy_n(data_.data(), out.size() - before_wrap, out.data() + before_wrap);
}

}  // namespace zor
