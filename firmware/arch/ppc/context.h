#pragma once

#include <array>
#include <cstdint>

namespace zor {

// What a thread leaves behind when it gives up the processor. A switch is an ordinary call, so
// the volatile registers need no saving.
struct CpuContext {
  uint32_t stack_pointer = 0;
  uint32_t small_data_pointer = 0;
  uint32_t condition_register = 0;
  std::array<uint32_t, 19> r13_to_r31{};
  // f0 to f31 and the status register, saved only when another thread wants the unit.
  alignas(8) std::array<uint64_t, 33> floating_point{};
  uint32_t stack_base = 0;
  uint32_t stack_size = 0;
};

}  // namespace zor
