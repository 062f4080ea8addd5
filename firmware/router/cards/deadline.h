// A moment on the wrapping millisecond clock, or none.
#pragma once

#include <chrono>
#include <cstdint>

namespace zor {

class Deadline {
 public:
  // `now` is tb_msec.
  void Start(uint32_t now, std::chrono::milliseconds after) {
    at_ = now + static_cast<uint32_t>(after.count());
    if (at_ == 0) at_ = 1;
  }
  void Clear() { at_ = 0; }

  bool running() const { return at_ != 0; }
  bool Passed(uint32_t now) const { return running() && static_cast<int32_t>(now - at_) >= 0; }
  uint32_t at() const { return at_; }

 private:
  uint32_t at_ = 0;
};

}  // namespace zor
