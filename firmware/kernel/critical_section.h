#pragma once

#include "arch/cpu.h"
#include "base/pinned.h"

namespace zor {

// Masks interrupts, and with them preemption, for its lifetime. Sections nest.
class CriticalSection : Pinned {
 public:
  CriticalSection() : were_enabled_(cpu_mask_interrupts()) {}
  ~CriticalSection() {
    if (were_enabled_) cpu_unmask_interrupts();
  }

 private:
  const bool were_enabled_;
};

}  // namespace zor
