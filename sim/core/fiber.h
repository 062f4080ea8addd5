#pragma once

#include <cstddef>
#include <optional>

#include "base/pinned.h"
#include "sim/core/mapped_memory.h"

namespace zor::host {

// A stack to run on, with a guard page below it. Switching is explicit. Dropping or restarting a
// suspended fiber abandons its frames without running their destructors.
struct Fiber : Pinned {
 public:
  // Stands for the stack of whoever first switches away from it.
  Fiber() = default;
  explicit Fiber(size_t stack_size);
  ~Fiber();

  // The next switch to this fiber calls `entry`, which must not return.
  void Restart(void (*entry)(void*), void* argument);
  // Suspends this fiber, which is the running one, and continues `next`.
  void SwitchTo(Fiber& next);

  const void* stack_limit() const { return stack_bottom_; }
  const void* saved_frame() const { return saved_frame_; }
  unsigned StackUsePerMille() const;

 private:
  struct Handover;
  friend struct Handover;

  void ForgetFrames();

  std::optional<sim::MappedMemory> memory_;
  const void* stack_bottom_ = nullptr;
  size_t stack_size_ = 0;
  void* context_ = nullptr;
  const void* saved_frame_ = nullptr;
  void (*entry_)(void*) = nullptr;
  void* argument_ = nullptr;
};

}  // namespace zor::host
