// Threads on the G2 core: first frames, the switch, lazy floating point and tracebacks.

#include <algorithm>
#include <span>

#include "arch/ppc/port.h"
#include "arch/upcalls.h"

namespace zor {

using namespace ppc;

namespace {

// Gives a thread a filled stack and two starting frames, then moves the processor between threads
// through switch_registers. SPR_CURRENT_THREAD names the running thread and is null in the idle
// state. Floating-point values stay in the unit across a switch: cpu_switch only clears MSR_FP,
// and kthread_fp_unavailable later saves the owner's values and loads those of the thread that
// trapped. cpu_context_create must run before cpu_context_prepare, which builds on the stack
// recorded there.
constexpr uint32_t kStackFill = 0x3ca5a5c3;
constexpr uint64_t kSavedMarker = uint64_t{0xdeadbeef} << 32;

struct Context {
  SavedRegisters registers;
  uint32_t* stack;
  uint32_t stack_words;
  // Written only when another thread wants the unit.
  FloatingPointRegisters floating_point;
};

struct StackFrame {
  uint32_t back_chain;
  uint32_t link_save;
  uint32_t unused[2];
};

// Whose values the floating-point registers hold.
Context* floating_point_owner;

SavedRegisters* RegistersOf(CpuContext* context) {
  return context != nullptr ? &context->as<Context>().registers : nullptr;
}

void kthread_fp_save(Context& context) {
  store_floating_point(context.floating_point);
  // The cast drops the upper word of the status slot, which the marker then fills; the status
  // itself is in the low word.
  context.floating_point.back() =
      kSavedMarker | static_cast<uint32_t>(context.floating_point.back());
}

void kthread_fp_restore(Context& context) {
  load_floating_point(context.floating_point);
  floating_point_owner = &context;
}

bool IsFrame(uint32_t address) { return address != 0 && address % 4 == 0 && address < memory_top; }

}  // namespace

uint32_t ppc::memory_top = 0x2000000;

void cpu_context_create(CpuContext& context, BusAddress stack, uint32_t stack_size) {
  Context& own = context.Create<Context>();
  own.stack = At<uint32_t>(stack.value());
  own.stack_words = stack_size / 4;
  std::fill_n(own.stack, own.stack_words, kStackFill);
}

void cpu_context_prepare(CpuContext& context, int (*entry)(void*), void* argument) {
  auto& own = context.as<Context>();
  // A stack at 0x10000 of 0x1000 bytes has its top at 0x11000 and its frames at 0x10fe0 and
  // 0x10ff0. The upper one stays zero, so its null back chain ends a traceback.
  const uint32_t top = AddressOf(own.stack + own.stack_words) & ~(sizeof(StackFrame) - 1);
  StackFrame* const frames = At<StackFrame>(top) - 2;
  frames[0] = {AddressOf(&frames[1]), reinterpret_cast<uint32_t>(kthread_trampoline)};
  frames[1] = {};

  own.registers = {.stack_pointer = AddressOf(frames)};
  own.registers.r13_to_r31[14 - 13] = reinterpret_cast<uint32_t>(entry);
  own.registers.r13_to_r31[15 - 13] = AddressOf(argument);
}

void ppc::thread_returned(int value) { kthread_exit(value); }

CpuContext* cpu_current() { return At<CpuContext>(ReadSpr<SPR_CURRENT_THREAD>()); }

void cpu_switch(CpuContext* next) {
  CpuContext* const previous = cpu_current();
  // With the unit off, the next thread's first floating-point instruction traps before it can
  // touch the owner's values.
  WriteMsr(ReadMsr() & ~MSR_FP);
  WriteSpr<SPR_CURRENT_THREAD>(AddressOf(next));
  switch_registers(RegistersOf(previous), RegistersOf(next));
}

void cpu_take_vectors() {
  SetHid0(HID0_DOZE, true);
  WriteMsr(ReadMsr() & ~MSR_IP);
}

// A thread's first floating-point instruction after a switch comes here, and is then retried.
extern "C" void kthread_fp_unavailable(ExceptionFrame& frame) {
  frame.srr1 |= MSR_FP;
  if (cpu_current() == nullptr) return;  // A report that is printed from the idle state.
  auto& own = cpu_current()->as<Context>();
  // Nobody has taken the unit over since this thread last used it, so enabling it in srr1 is
  // enough.
  if (floating_point_owner == &own) return;
  // Taking an exception clears MSR_FP, and the handler needs the unit for its own save and load.
  WriteMsr(ReadMsr() | MSR_FP);
  if (floating_point_owner != nullptr) kthread_fp_save(*floating_point_owner);
  kthread_fp_restore(own);
}

const void* cpu_stack_pointer() { return __builtin_frame_address(0); }
const void* cpu_stack_limit(const CpuContext& context) { return context.as<Context>().stack; }

// Scans up from the lowest address to the first word that has lost the fill. With 1024 words of
// which the lowest 700 are intact, the result is 324 * 4 = 1296 bytes.
uint32_t cpu_stack_used(const CpuContext& context) {
  const auto& own = context.as<Context>();
  const std::span stack(own.stack, own.stack_words);
  const auto deepest =
      std::ranges::find_if(stack, [](uint32_t word) { return word != kStackFill; });
  return static_cast<uint32_t>(stack.end() - deepest) * 4;
}

void cpu_walk_frames(const CpuContext* context, FunctionRef<void(const CallFrame&)> visit) {
  uint32_t address = context != nullptr ? context->as<Context>().registers.stack_pointer
                                        : AddressOf(__builtin_frame_address(0));
  while (IsFrame(address)) {
    const uint32_t caller = At<StackFrame>(address)->back_chain;
    // Callers lie above, which also ends a damaged chain that loops.
    if (!IsFrame(caller) || caller <= address) break;
    visit({address, caller, At<StackFrame>(caller)->link_save});
    address = caller;
  }
}

}  // namespace zor
