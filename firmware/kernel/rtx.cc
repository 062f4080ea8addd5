/*
 * Brings up the kernel's parts in order, then gives the processor to the first thread.
 */
#include "kernel/rtx.h"

#include "base/assert.h"
#include "kernel/interrupt.h"
#include "kernel/mmu.h"
#include "kernel/pool.h"
#include "kernel/scheduler.h"
#include "kernel/timer.h"

namespace zor {

void rtx_init(uint32_t time_base_hertz, uint32_t memory_size) {
  constexpr uint32_t kKeptByBootLoader = 0x10000;  // At the top of memory.
  mmu_init(memory_size,
           BusAddress(memory_size > kKeptByBootLoader ? memory_size - kKeptByBootLoader : 0));
  atomic_init();
  clock_init(time_base_hertz);
  intr_init();
}

void rtx_run() {
  cpu_take_vectors();
  mmu_start_locking();
  // No thread runs yet, so any ready one will do.
  cpu_switch(kthread_schedule(SwitchMode::kBlock));
  panic("rtx_run");
}

}  // namespace zor
