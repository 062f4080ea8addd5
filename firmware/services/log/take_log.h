// The take log's ring: the crosspoint threads append short entries without waiting, and
// the main loop sends them on a buffer at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_string.h"

namespace zor {

class TakeLog {
 public:
  void Clear();

  // Returns the entry's length, or 0 when the ring is full and it was dropped. Any thread.
  size_t Append(std::string_view entry);

  // Call once a second: closes a partly filled buffer that has had no entry since the
  // call before, unless others are still waiting.
  void CloseIfIdle();
  // The text of the oldest closed buffer (terminated), valid until Pop; empty if none.
  std::string_view Front() const;
  void Pop();

  uint32_t dropped() const { return dropped_; }

 private:
  static constexpr size_t kBuffers = 32;
  static constexpr size_t kCapacity = 1023;

  using Buffer = FixedString<kCapacity>;

  void CloseCurrent();

  std::array<Buffer, kBuffers> buffers_{};
  size_t write_index_ = 0;
  size_t read_index_ = 0;
  size_t waiting_ = 0;
  uint32_t dropped_ = 0;
  bool recent_entry_ = false;
};

}  // namespace zor
