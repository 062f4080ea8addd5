/*
 * Reports a fatal error on the console and resets the board. Assertions print their own line and
 * then go through abort and panic to vpanic, which adds the thread table and the stack frames.
 * Interrupts stay masked from the first step, so no other thread disturbs the report or the lists
 * it walks.
 */
#include "kernel/panic.h"

#include "kernel/board_support.h"
#include "kernel/console.h"
#include "kernel/thread.h"

namespace zor {
namespace {

constexpr uint32_t kDrainLoops = 10'000'000;

// Never cleared, as only the reset ends a panic.
bool panicking;

void PrintThreadTable() {
  kprintf("ID NAME             S REASON               PR STACK    STSIZE\n");
  for (const kthread_t& thread : kthread_all()) {
    kprintf("%2u %-16.16s %c %-20.20s %2u %08x %08x\n", thread.id, thread.name.c_str(),
            kthread_state_letter(thread), kthread_reason_text(thread), thread.priority,
            thread.stack.value(), thread.stack_bytes);
  }
}

}  // namespace

void kthread_traceback() {
  kprintf("STACK TRACEBACK:\n");
  cpu_walk_frames(nullptr, [](const CallFrame& frame) {
    kprintf("fp@%08x bc=%08x lrsave=%08x\n", frame.address, frame.back_chain, frame.return_address);
  });
}

void vpanic(const char* format, va_list args) {
  cpu_mask_interrupts();
  // A fault in the report itself must not bury the first message under endless repeats.
  if (panicking) cpu_halt();
  panicking = true;

  cnwrite("panic");
  // With no current thread there is no name to print, and the thread table below is left out too.
  if (kthread_self() != nullptr) kprintf("[%.16s]", kthread_self_name());
  cnwrite(": ");
  zor::vprintf(format, args);
  cnwrite("\n");
  cpu_delay_loops(kDrainLoops);

  if (kthread_self() != nullptr) PrintThreadTable();
  kthread_traceback();
  cnwrite("END OF LINE\n");
  cpu_delay_loops(kDrainLoops);
  rtx_reset();
}

void panic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Does not return, so there is no va_end.
  vpanic(format, args);
}

void abort() { panic("abort"); }

void assert_fail_func(const char* file, int line, const char* function, const char* expression) {
  cpu_mask_interrupts();
  cnflush();
  kprintf("assertion \"%s\" failed: file \"%s\" line %d function \"%s\"\n", expression, file, line,
          function);
  abort();
}

void assert_fail(const char* file, int line, const char* expression) {
  // If a panic is already under way, this line is still printed before vpanic halts.
  cpu_mask_interrupts();
  cnflush();
  kprintf("assertion \"%s\" failed: file \"%s\" line %d\n", expression, file, line);
  abort();
}

}  // namespace zor
