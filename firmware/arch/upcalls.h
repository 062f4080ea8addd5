// What a processor port calls in the layers above it. These are bound when the firmware is linked;
// each is also declared, and described, by its owner.
#pragma once

#include <cstdint>

#include "arch/cpu.h"

namespace zor {

// The boot loader's environment vector, which the port stores before it calls main.
extern const char* const* environ;
int main(int argc, const char* const* argv);

// Exception handlers, entered with interrupts masked. Each may switch threads.
void rtx_periodic(uint64_t now);
void intr_dispatch();
void kthread_obtain_critical(kthread_mutex_t& mutex);
void kthread_release_critical(kthread_mutex_t& mutex);

// Restores the page-table entry for `offset` of the I/O segment; false when nothing is mapped
// there.
bool mmu_io_fault(uint32_t offset);

[[noreturn]] void kthread_exit(int value);

// For exception reports.
[[gnu::format(printf, 1, 2)]] int kprintf(const char* format, ...);
void kthread_print_current();
void machineCheckReport();

}  // namespace zor
