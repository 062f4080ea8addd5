// Hands out the indexes of a fixed table in rotation, so a freed slot is not reused at once.
#pragma once

#include <array>
#include <cstddef>

namespace zor {

template <size_t N>
class SlotPool {
 public:
  // The first free index from the one handed out last, or -1 when all are taken.
  int slot_alloc() {
    if (count_ == N) return -1;
    while (used_[position_]) position_ = (position_ + 1) % N;
    used_[position_] = true;
    ++count_;
    return static_cast<int>(position_);
  }

  void slot_free(int index) {
    used_[index] = false;
    --count_;
  }

  // False also for an index outside the table.
  bool InUse(int index) const { return static_cast<size_t>(index) < N && used_[index]; }

 private:
  std::array<bool, N> used_{};
  size_t count_ = 0;
  size_t position_ = 0;
};

}  // namespace zor
