#include "kernel/interrupt.h"

#include <algorithm>
#include <array>
#include <bit>

#include "arch/upcalls.h"
#include "base/assert.h"
#include "kernel/board_support.h"
#include "kernel/critical_section.h"
#include "kernel/thread.h"

namespace zor {
namespace {

constexpr uint32_t kHandlerStackSize = 0x10000;

constexpr std::array<const char*, kInterruptSourceCount> kSourceNames = {
    "PC0",        "PC1",   "PC2",         "PC3",         "PC4",         "PC5",         "PC6",
    "PC7",        "PC8",   "PC9",         "PC10",        "PC11",        "PC12",        "PC13",
    "PC14",       "PC15",  "IRQ0",        "IRQ1",        "IRQ2",        "IRQ3",        "IRQ4",
    "IRQ5",       "IRQ6",  "IRQ7",        "reserved-0",  "reserved-1",  "reserved-2",  "reserved-3",
    "reserved-4", "TMCNT", "PIT",         "reserved-5",  "FCC1",        "FCC2",        "FCC3",
    "reserved-6", "MCC1",  "MCC2",        "reserved-7",  "reserved-8",  "SCC1",        "SCC2",
    "SCC3",       "SCC4",  "reserved-9",  "reserved-10", "reserved-11", "reserved-12", "IC2",
    "SPI",        "RTT",   "SMC1",        "SMC2",        "IDMA1",       "IDMA2",       "IDMA3",
    "IDMA4",      "SDMA",  "reserved-13", "Timer1",      "Timer2",      "Timer3",      "Timer4",
    "reserved-14"};

struct Source {
  int number = 0;
  int level = 0;
  InterruptHandler handler = nullptr;
  void* argument = nullptr;
  kthread_t thread;
};

std::array<Source, kInterruptSourceCount> sources;
std::array<InterruptSet, kInterruptLevelCount> attached_at;
std::array<InterruptSet, kInterruptLevelCount + 1> attached_below;
InterruptSet enabled;
InterruptSet in_service;
int current_level;

constexpr InterruptSet Bit(int source) { return InterruptSet{1} << (63 - source); }

void WriteMask() { setInterruptMask(attached_below[current_level] & enabled & ~in_service); }

void MoveToLevel(int source, int level, bool attached) {
  for (int l = 0; l < kInterruptLevelCount; ++l) {
    attached_at[l] &= ~Bit(source);
    if (attached && l == level) attached_at[l] |= Bit(source);
    attached_below[l + 1] = attached_below[l] | attached_at[l];
  }
  WriteMask();
}

int intr_thread_entry(void* argument) {
  const Source& source = *static_cast<Source*>(argument);
  source.handler(source.argument);
  // Stays masked until the thread has exited: only then can it be started again.
  cpu_mask_interrupts();
  in_service &= ~Bit(source.number);
  WriteMask();
  return 0;
}

}  // namespace

void intr_init() {
  CriticalSection critical;
  attached_at = {};
  attached_below = {};
  enabled = in_service = 0;
  current_level = 0;
  WriteMask();
}

int intr_attach(int source, int level, InterruptHandler handler, void* argument) {
  ZOR_ASSERT(source >= 0 && source < kInterruptSourceCount);
  ZOR_ASSERT(level >= 0 && level < kInterruptLevelCount);
  Source& record = sources[source];
  // A driver that is closed and opened again keeps its thread.
  if (record.thread.id == 0) kthread_init(record.thread, kSourceNames[source], kHandlerStackSize);

  CriticalSection critical;
  record.number = source;
  record.level = level;
  record.handler = handler;
  record.argument = argument;
  MoveToLevel(source, level, true);
  return source;
}

void intr_detach(int handle) {
  CriticalSection critical;
  MoveToLevel(handle, sources[handle].level, false);
}

void intr_enable(int handle) {
  CriticalSection critical;
  enabled |= Bit(handle);
  WriteMask();
}

void intr_disable(int handle) {
  CriticalSection critical;
  enabled &= ~Bit(handle);
  WriteMask();
}

void intr_set_level(int priority) {
  CriticalSection critical;
  const int level = std::min(priority, kInterruptLevelCount);
  if (level == current_level) return;  // Most switches are between ordinary threads.
  current_level = level;
  WriteMask();
}

void intr_dispatch() {
  const InterruptSet pending = readInterruptPending() & enabled & ~in_service;
  for (int level = 0; level < current_level; ++level) {
    const InterruptSet candidates = pending & attached_at[level];
    if (candidates == 0) continue;
    Source& source = sources[std::countl_zero(candidates)];
    in_service |= Bit(source.number);
    WriteMask();
    kthread_start(source.thread, level, intr_thread_entry, &source);
    return;
  }
}

}  // namespace zor
