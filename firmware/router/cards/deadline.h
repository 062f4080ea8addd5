// A moment on the 64-bit millisecond clock, or none.
//
// Some deadlines are set and then not looked at for weeks: those of an output in a manual mode,
// and all of them in standby. On the 32-bit clock they would seem to lie ahead again after 25 days.
#pragma once

#include <chrono>
#include <cstdint>

namespace zor {

class Deadline {
 public:
  // `now` is tb_msec64.
  void Start(uint64_t now, std::chrono::milliseconds after) {
    at_ = now + static_cast<uint64_t>(after.count());
  }
  void Clear() { at_ = 0; }

  bool running() const { return at_ != 0; }
  bool Passed(uint64_t now) const { return running() && now >= at_; }
  // The low half, for traces.
  uint32_t at() const { return static_cast<uint32_t>(at_); }

 private:
  uint64_t at_ = 0;
};

}  // namespace zor
