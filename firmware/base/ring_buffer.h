#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace zor {

// A first-in first-out queue of at most `Capacity` values, held in place. It has no lock.
template <typename T, size_t Capacity>
class RingBuffer {
 public:
  // Returns false, and adds nothing, when the ring is full.
  bool Push(const T& value) {
    if (full()) return false;
    values_[Slot(size_++)] = value;
    return true;
  }

  // Removes and returns the oldest value.
  std::optional<T> Pop() {
    if (empty()) return std::nullopt;
    const size_t oldest = head_;
    head_ = Slot(1);
    --size_;
    return values_[oldest];
  }

  // The value `index` places behind the oldest; `index` must be below size().
  T& operator[](size_t index) { return values_[Slot(index)]; }
  const T& operator[](size_t index) const { return values_[Slot(index)]; }

  void clear() { head_ = size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == Capacity; }
  static constexpr size_t capacity() { return Capacity; }

 private:
  size_t Slot(size_t index) const {
    const size_t slot = head_ + index;
    return slot < Capacity ? slot : slot - Capacity;
  }

  std::array<T, Capacity> values_{};
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace zor
