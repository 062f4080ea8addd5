// What the files of the PowerPC port share. The functions with C linkage are written in, or
// called from, assembler.
#pragma once

#include "arch/cpu.h"
#include "arch/ppc/frames.h"
#include "arch/ppc/registers.h"

namespace zor::ppc {

enum SystemCall : uint32_t {
  kMaskInterrupts = 0,
  kUnmaskInterrupts = 1,
  kObtainMutex = static_cast<uint32_t>(MutexCall::kObtain),
  kReleaseMutex = static_cast<uint32_t>(MutexCall::kRelease),
};

// Tracebacks follow no address at or above this.
extern uint32_t memory_top;

// Reports.
void trap_dump_registers(const ExceptionFrame& frame);
void trap_dump_code(uint32_t address);

// Restores the translation of `address`, or panics.
void mmu_page_fault(uint32_t address, const ExceptionFrame& frame);
void mmu_dump_page_table();

// Prints and carries out the load or store that `frame` stands on, and steps over it. Returns
// false, with nothing done, for any other instruction.
bool EmulateAccess(ExceptionFrame& frame);

extern "C" {

void switch_registers(SavedRegisters* from, const SavedRegisters* to);
void kthread_trampoline();
[[noreturn]] void thread_returned(int value);
void store_floating_point(FloatingPointRegisters& registers);
void load_floating_point(const FloatingPointRegisters& registers);

// The boot loader jumps here, on its own stack, with RAM and the board's windows mapped.
[[noreturn]] void boot_entry(int argc, const char* const* argv, const char* const* environment);

}  // extern "C"

}  // namespace zor::ppc
