// The exceptions that mean a fault: each is reported, and most end in a panic.

#include <algorithm>
#include <array>

#include "arch/ppc/port.h"
#include "arch/upcalls.h"
#include "base/assert.h"
#include "base/numbers.h"

namespace zor::ppc {
namespace {

void DumpFault(const char* what, const ExceptionFrame& frame) {
  kprintf("%s: SRR0=%08x SRR1=%08x\n", what, frame.srr0, frame.srr1);
  trap_dump_registers(frame);
}

// The cause and address come from the caller, so the report shows the values the handler acted on,
// even if the registers have changed since.
void DumpDataFault(const char* what, const ExceptionFrame& frame, uint32_t cause,
                   uint32_t address) {
  kprintf("%s: SRR0=%08x SRR1=%08x DSISR=%08x DAR=%08x\n", what, frame.srr0, frame.srr1, cause,
          address);
  trap_dump_registers(frame);
}

// A debugger has set the data breakpoint: show the access, and let it pass.
void PassBreakpoint(ExceptionFrame& frame, uint32_t cause, uint32_t address) {
  kprintf("DABR DSISR=%08x DAR=%08x SRR0=%08x\n", cause, address, frame.srr0);
  trap_dump_registers(frame);
  const uint32_t breakpoint = ReadSpr<SPR_DABR>();
  // EmulateAccess makes the same access from here, so the breakpoint must be off while it runs, or
  // this handler would be entered again.
  WriteSpr<SPR_DABR>(0);
  // An instruction that cannot be stepped over would trap for ever, so it disarms the breakpoint.
  if (EmulateAccess(frame)) WriteSpr<SPR_DABR>(breakpoint);
}

}  // namespace

void trap_dump_registers(const ExceptionFrame& frame) {
  std::array<uint32_t, 32> r = frame.r;
  // The frame's back chain is the stack pointer of the interrupted code. It replaces r1 in the
  // copy only, and the frame stays as it was.
  r[1] = frame.back_chain;
  for (unsigned i = 0; i < r.size(); i += 8) {
    kprintf("R%02u: %08x %08x %08x %08x %08x %08x %08x %08x\n", i, r[i], r[i + 1], r[i + 2],
            r[i + 3], r[i + 4], r[i + 5], r[i + 6], r[i + 7]);
  }
  kprintf("CTR: %08x XER: %08x CR: %08x\n", frame.ctr, frame.xer, frame.cr);
  kthread_print_current();
  // A caller's frame lies higher on the stack, so the walk ends at an address that does not rise:
  // a chain that loops, or the 0 that closes one. A misaligned address, or one outside memory,
  // ends it before it is read.
  for (uint32_t at = frame.back_chain, below = 0; at > below && at < memory_top && at % 4 == 0;) {
    const uint32_t* const words = At<uint32_t>(at);
    kprintf("%08x: BC=%08x LR=%08x\n", at, words[0], words[1]);
    below = at;
    at = words[0];
  }
}

void trap_dump_code(uint32_t address) {
  constexpr uint32_t kLine = 32;
  // Shows the line around the address with a line on either side: 0x1010 gives 0xfe0 up to 0x1040,
  // 24 words, which fills the array. An address on a line boundary rounds up to itself, so 0x1000
  // gives 16 words. Below 32 the subtraction wraps to 0xffffffe0, which the test against
  // memory_top turns away.
  const uint32_t first = RoundDown(address, kLine) - kLine;
  const uint32_t count = (RoundUp(address, kLine) + kLine - first) / 4;
  if (first >= memory_top) return;  // Reading there would be a second fault.
  // Copied first, since printing changes memory.
  std::array<uint32_t, 3 * kLine / 4> words;
  std::copy_n(At<const volatile uint32_t>(first), count, words.begin());
  for (uint32_t i = 0; i < count; ++i) kprintf("%08x: %08x\n", first + 4 * i, words[i]);
}

extern "C" {

void trap_system_reset(ExceptionFrame&) { panic("system reset exception"); }
void trap_instruction_breakpoint(ExceptionFrame&) { panic("iabrkpt"); }
void trap_system_management(ExceptionFrame&) { panic("smi"); }

void trap_machine_check(ExceptionFrame& frame) {
  DumpFault("MACHINE CHECK", frame);
  trap_dump_code(frame.srr0);
  machineCheckReport();
  panic("machine check exception");
}

void trap_dsi(ExceptionFrame& frame) {
  // Both registers are read first, since another data fault during the printing or the emulation
  // would overwrite them.
  const uint32_t cause = ReadSpr<SPR_DSISR>();
  const uint32_t address = ReadSpr<SPR_DAR>();
  if (cause & FAULT_BREAKPOINT) PassBreakpoint(frame, cause, address);
  // When this returns, the translation is back, and leaving the handler tries the access again.
  if (cause & FAULT_NOT_FOUND) mmu_page_fault(address, frame);
  if (cause & FAULT_FATAL_DATA) {
    DumpDataFault("DSI", frame, cause, address);
    panic("dsi");
  }
}

void trap_isi(ExceptionFrame& frame) {
  kprintf("ISI\n");
  // For an instruction fetch, the address that failed is SRR0 itself.
  if (frame.srr1 & FAULT_NOT_FOUND) return mmu_page_fault(frame.srr0, frame);
  DumpFault("ISI", frame);
  panic("isi");
}

void trap_alignment(ExceptionFrame& frame) {
  DumpDataFault("ALIGNMENT", frame, ReadSpr<SPR_DSISR>(), ReadSpr<SPR_DAR>());
  trap_dump_code(frame.srr0);
  panic("alignment");
}

void trap_program(ExceptionFrame& frame) {
  DumpFault("PROGRAM", frame);
  trap_dump_code(frame.srr0);
  panic("program");
}

// Returns after its one line, so the traced code carries on with the next instruction.
void trap_trace(ExceptionFrame& frame) {
  kprintf("nia=%08x msr=%08x ctr=%08x r0=%08x\n", frame.srr0, frame.srr1, frame.ctr, frame.r[0]);
}

}  // extern "C"

}  // namespace zor::ppc
