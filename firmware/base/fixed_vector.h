#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/assert.h"

namespace zor {

// A sequence of at most `Capacity` values, held in place. It converts to a std::span.
template <typename T, size_t Capacity>
class FixedVector {
 public:
  using value_type = T;

  // Returns false, and adds nothing, when the vector is full.
  bool push_back(const T& value) {
    if (full()) return false;
    values_[size_++] = value;
    return true;
  }

  void pop_back() {
    ZOR_ASSERT(!empty());
    --size_;
  }

  // Removes the values from `first` up to `last`, keeping the order of the rest.
  T* erase(T* first, T* last) {
    size_ = static_cast<size_t>(std::move(last, end(), first) - begin());
    return first;
  }
  T* erase(T* position) { return erase(position, position + 1); }

  // New values are value-initialised.
  void resize(size_t size) {
    ZOR_ASSERT(size <= Capacity);
    while (size_ < size) values_[size_++] = T{};
    size_ = size;
  }
  void clear() { size_ = 0; }

  T& operator[](size_t index) { return values_[Checked(index)]; }
  const T& operator[](size_t index) const { return values_[Checked(index)]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  T* data() { return values_.data(); }
  const T* data() const { return values_.data(); }
  T* begin() { return data(); }
  const T* begin() const { return data(); }
  T* end() { return data() + size_; }
  const T* end() const { return data() + size_; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == Capacity; }
  static constexpr size_t capacity() { return Capacity; }

 private:
  size_t Checked(size_t index) const {
    ZOR_ASSERT(index < size_);
    return index;
  }

  std::array<T, Capacity> values_{};
  size_t size_ = 0;
};

}  // namespace zor
