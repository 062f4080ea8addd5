// The bus, time and system calls on the G2 core.

#include "arch/cpu.h"

#include "arch/ppc/port.h"
#include "arch/upcalls.h"
#include "base/assert.h"
#include "base/numbers.h"
#include "base/printed_address.h"

namespace zor {

using namespace ppc;

namespace {

// Carries out bus accesses, time reads and the calls that mask interrupts or work on a mutex. Call
// raises a system call exception with the number in r3 and an argument in r4; trap_system_call
// answers by editing the saved frame, so changes to r3 and MSR_EE take effect when the interrupted
// code resumes. Handlers that may switch threads first clear MSR_FP in that frame. The decrementer
// handler reloads the counter from the period that cpu_start_tick stored.
constexpr uint32_t kCacheLine = 32;
constexpr uint32_t kRelaxLoops = 100;

uint32_t tick_period;

// The instruction orders device accesses on the bus, and the memory clobber stops the compiler
// from moving accesses across it.
void KeepOrder() { asm volatile("eieio" ::: "memory"); }

template <typename T>
T Read(BusAddress address) {
  const T value = *At<volatile T>(address.value());
  KeepOrder();
  return value;
}

template <typename T>
void Write(BusAddress address, T value) {
  *At<volatile T>(address.value()) = value;
  KeepOrder();
}

// The exception frame preserves every register but the result.
uint32_t Call(SystemCall call, void* argument = nullptr) {
  register uint32_t number_and_result asm("r3") = call;
  register void* argument_register asm("r4") = argument;
  asm volatile("sc" : "+r"(number_and_result) : "r"(argument_register) : "memory");
  return number_and_result;
}

void RunMutexCall(uint32_t call, kthread_mutex_t& mutex) {
  call == kObtainMutex ? kthread_obtain_critical(mutex) : kthread_release_critical(mutex);
}

// Before a handler that may switch threads: whoever runs meanwhile may take the unit over.
void GiveUpFloatingPoint(ExceptionFrame& frame) { frame.srr1 &= ~MSR_FP; }

}  // namespace

uint8_t bus_read8(BusAddress address) { return Read<uint8_t>(address); }
uint16_t bus_read16(BusAddress address) { return Read<uint16_t>(address); }
uint32_t bus_read32(BusAddress address) { return Read<uint32_t>(address); }
void bus_write8(BusAddress address, uint8_t value) { Write(address, value); }
void bus_write16(BusAddress address, uint16_t value) { Write(address, value); }
void bus_write32(BusAddress address, uint32_t value) { Write(address, value); }

uint8_t* ram_pointer(BusAddress address) { return At<uint8_t>(address.value()); }

uint32_t PrintedAddress(const void* pointer) { return AddressOf(pointer); }

void cpu_memory_barrier() { Synchronise(); }

void cpu_flush_data_cache(BusAddress address, uint32_t size) {
  const uint32_t first = RoundDown(address.value(), kCacheLine);
  // The offset into the first line is added to the size, so that the last line is reached too. For
  // 0x20 bytes at 0x1014 the bound is 0x34, which flushes the lines at 0x1000 and 0x1020.
  for (uint32_t done = 0; done < address.value() - first + size; done += kCacheLine) {
    asm volatile("dcbf 0,%0" : : "r"(first + done) : "memory");
  }
  Synchronise();
}

uint64_t cpu_time_base() {
  uint32_t upper, lower, upper_again;
  // The halves are read separately, so a carry between the reads would pair an old upper half with
  // a new lower one. Differing upper reads, such as 5 and then 6, repeat the loop.
  do {
    asm volatile("mftbu %0; mftb %1; mftbu %2" : "=r"(upper), "=r"(lower), "=r"(upper_again));
  } while (upper != upper_again);
  return uint64_t{upper} << 32 | lower;
}

void cpu_start_tick(uint32_t period) {
  tick_period = period;
  WriteSpr<SPR_DEC>(period);
}

void cpu_delay_loops(uint32_t iterations) {
  for (; iterations != 0; --iterations) asm volatile("nop; nop; nop" ::: "memory");
}

void cpu_relax() { cpu_delay_loops(kRelaxLoops); }

void cpu_halt() {
  for (;;) WriteMsr(ReadMsr() & ~MSR_EE);
}

bool cpu_interrupts_enabled() { return (ReadMsr() & MSR_EE) != 0; }
// Returns whether interrupts were on before, so that a caller can restore the earlier state. If
// they are off already, no exception is taken.
bool cpu_mask_interrupts() { return cpu_interrupts_enabled() && Call(kMaskInterrupts) != 0; }
void cpu_unmask_interrupts() { Call(kUnmaskInterrupts); }
void cpu_enable_machine_check(bool enabled) { SetHid0(HID0_EMCP, enabled); }

void cpu_mutex_call(MutexCall call, kthread_mutex_t& mutex) {
  const auto number = static_cast<SystemCall>(call);
  // The mutex code runs with interrupts masked on both paths: the exception masks them on entry,
  // and otherwise they are off already.
  if (cpu_interrupts_enabled()) {
    Call(number, &mutex);
  } else {
    RunMutexCall(number, mutex);
  }
}

// Returns null if the value was stored, or else what the slot already held. A lost reservation
// makes stwcx. fail and the loop start again. The early clobber keeps the result out of the input
// registers, which are still needed after the load.
void* cpu_store_if_null(void*& slot, void* value) {
  void* held;
  asm volatile(
      "1: lwarx %0,0,%1\n"
      "   cmpwi %0,0\n"
      "   bne 2f\n"
      "   stwcx. %2,0,%1\n"
      "   bne- 1b\n"
      "2:"
      : "=&r"(held)
      : "r"(&slot), "r"(value)
      : "cr0", "memory");
  return held;
}

extern "C" void trap_system_call(ExceptionFrame& frame) {
  const uint32_t call = frame.r[3];
  frame.r[3] = 0;
  switch (call) {
    case kMaskInterrupts:
      frame.r[3] = frame.srr1 & MSR_EE;
      frame.srr1 &= ~MSR_EE;
      return;
    case kUnmaskInterrupts:
      frame.srr1 |= MSR_EE;
      return;
    case kObtainMutex:
    case kReleaseMutex:
      GiveUpFloatingPoint(frame);
      return RunMutexCall(call, *At<kthread_mutex_t>(frame.r[4]));
    default:
      // Puts the number back, since r3 was cleared above and the dump should show it.
      frame.r[3] = call;
      trap_dump_registers(frame);
      panic("system call");
  }
}

extern "C" void trap_external_interrupt(ExceptionFrame& frame) {
  GiveUpFloatingPoint(frame);
  intr_dispatch();
}

// With a period of 1000 and a count of -2300, the loop leaves 700 to go. The missed periods are
// not made up for: rtx_periodic is called once.
extern "C" void trap_decrementer(ExceptionFrame& frame) {
  GiveUpFloatingPoint(frame);
  // Whole periods are added, so that the ticks stay on their grid however late this one is.
  auto count = static_cast<int32_t>(ReadSpr<SPR_DEC>());
  while (count < 0) count += static_cast<int32_t>(tick_period);
  WriteSpr<SPR_DEC>(static_cast<uint32_t>(count));
  rtx_periodic(cpu_time_base());
}

}  // namespace zor
