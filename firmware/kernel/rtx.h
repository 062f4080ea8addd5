// Starting the kernel: rtx_init, then kthread_create for the first thread, then rtx_run.
#pragma once

#include <cstdint>

namespace zor {

// Sets up memory, the clock and the interrupt controller. Interrupts stay masked.
void rtx_init(uint32_t time_base_hertz, uint32_t memory_size);

// Runs the ready thread of highest priority.
[[noreturn]] void rtx_run();

}  // namespace zor
