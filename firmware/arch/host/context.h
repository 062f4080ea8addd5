#pragma once

#include <cstdint>

namespace zor {

namespace host {
struct Fiber;
}

// On the host a thread runs on a fiber of the simulator, whose stack is larger than the nominal
// one.
struct CpuContext {
  host::Fiber* fiber = nullptr;
  const void* stack_limit = nullptr;
  uint32_t nominal_stack_size = 0;
  int (*entry)(void*) = nullptr;
  void* argument = nullptr;
};

}  // namespace zor
