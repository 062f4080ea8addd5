// The processor as the firmware finds it on the simulator. Plain code takes no virtual time; bus
// accesses, time-base reads, kernel calls and the ends of critical sections each take a little,
// and those are the points at which interrupts are taken.

#include "arch/cpu.h"

#include <algorithm>
#include <array>

#include "arch/host/machine.h"
#include "arch/upcalls.h"
#include "base/assert.h"
#include "base/printed_address.h"

// The module's start, and the ends of its code and data, from the linker.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" [[gnu::visibility("hidden")]] const char __ehdr_start[], _etext[], _end[];

namespace zor {
namespace {

constexpr int64_t kBusAccessNs = 60;
constexpr int64_t kTimeBaseReadNs = 20;
constexpr int64_t kSystemCallNs = 150;
constexpr int64_t kExceptionNs = 500;
constexpr int64_t kDelayLoopNs = 10;
constexpr int64_t kRelaxNs = 10'000;
constexpr int64_t kNever = INT64_MAX;

// The host's own loader placed the program, so this only keeps the low addresses out of use.
constexpr BusAddress kImageEnd{0x100000};
constexpr size_t kIdleStackSize = 0x4000;
constexpr uint32_t kPageValid = 1;
constexpr uintptr_t kLargestFrame = 0x100000;

// A thread runs on a fiber of the simulator, whose stack is larger than the nominal one.
struct Context {
  host::Fiber* fiber;
  const void* stack_limit;
  uint32_t nominal_stack_size;
  int (*entry)(void*);
  void* argument;
};

host::Machine* machine;
bool interrupts_enabled;
bool machine_check_enabled;
BusAddress last_access;
int64_t next_tick_ns = kNever;
int64_t tick_period_ns;
CpuContext* current;
host::Fiber* idle_fiber;
// The physical page behind each page of the I/O segment, with kPageValid.
std::array<uint32_t, kIoSegmentSize / kPageSize> io_pages;

uint64_t TimeBase() {
  return (machine->now_ns - machine->time_base_origin_ns) / machine->time_base_period_ns;
}

void Advance(int64_t ns) {
  machine->now_ns += ns;
  if (machine->now_ns >= machine->horizon_ns) machine->synchronize(*machine);
}

bool InterruptPending() { return machine->interrupt_line || machine->now_ns >= next_tick_ns; }

// As on the board, a handler runs on the stack of the thread that it interrupts.
[[gnu::noinline]] void TakeInterrupts() {
  interrupts_enabled = false;
  while (InterruptPending()) {
    Advance(kExceptionNs);
    if (machine->interrupt_line) {
      intr_dispatch();
    } else if (machine->now_ns >= next_tick_ns) {
      next_tick_ns += ((machine->now_ns - next_tick_ns) / tick_period_ns + 1) * tick_period_ns;
      rtx_periodic(TimeBase());
    }
  }
  interrupts_enabled = true;
}

// This and the bus accesses are the simulator's hottest code, so their rare cases are kept apart.
[[gnu::always_inline]] inline void Spend(int64_t ns) {
  Advance(ns);
  if (interrupts_enabled && InterruptPending()) [[unlikely]] {
    TakeInterrupts();
  }
}

[[gnu::cold, gnu::noinline]] void TakePageFault(BusAddress address) {
  const uint32_t offset = address - kIoSegment;
  if (mmu_io_fault(offset)) return;
  kprintf("page_fault: %08x: %s\n", address.value(), "no io mapping");
  panic("segmentation violation");
}

bool IsMapped(BusAddress address) {
  const uint32_t offset = address - kIoSegment;
  return offset >= kIoSegmentSize || (io_pages[offset / kPageSize] & kPageValid);
}

// The address must be mapped.
uint32_t Translate(BusAddress address) {
  const uint32_t offset = address - kIoSegment;
  if (offset >= kIoSegmentSize) return address.value();
  return (io_pages[offset / kPageSize] & ~kPageValid) + offset % kPageSize;
}

[[gnu::cold]] void TakeBusError() {
  machine->bus_error = false;
  if (!machine_check_enabled) return;
  interrupts_enabled = false;
  kprintf("MACHINE CHECK: nothing answers at %08x\n", last_access.value());
  machineCheckReport();
  panic("machine check exception");
}

[[gnu::always_inline]] inline void FinishAccess() {
  if (machine->bus_error) TakeBusError();
  Spend(kBusAccessNs);
}

[[gnu::always_inline]] inline uint32_t ReadMapped(BusAddress address, unsigned size) {
  last_access = address;
  const uint32_t value = machine->read(*machine, Translate(address), size);
  FinishAccess();
  return value;
}

[[gnu::cold, gnu::noinline]] uint32_t ReadUnmapped(BusAddress address, unsigned size) {
  TakePageFault(address);
  return ReadMapped(address, size);
}

template <typename T>
T Read(BusAddress address) {
  if (!IsMapped(address)) return static_cast<T>(ReadUnmapped(address, sizeof(T)));
  return static_cast<T>(ReadMapped(address, sizeof(T)));
}

[[gnu::always_inline]] inline void WriteMapped(BusAddress address, unsigned size, uint32_t value) {
  last_access = address;
  machine->write(*machine, Translate(address), size, value);
  FinishAccess();
}

[[gnu::cold, gnu::noinline]] void WriteUnmapped(BusAddress address, unsigned size, uint32_t value) {
  TakePageFault(address);
  WriteMapped(address, size, value);
}

template <typename T>
void Write(BusAddress address, T value) {
  if (!IsMapped(address)) return WriteUnmapped(address, sizeof(T), value);
  WriteMapped(address, sizeof(T), value);
}

void RunThread(void* argument) {
  const Context& context = *static_cast<Context*>(argument);
  cpu_unmask_interrupts();
  kthread_exit(context.entry(context.argument));
}

void RunIdle(void*) {
  for (;;) {
    TakeInterrupts();
    machine->doze(*machine, next_tick_ns);
  }
}

}  // namespace

void host::Attach(Machine& to) {
  machine = &to;
  environ = to.environment;
}

uint8_t bus_read8(BusAddress address) { return Read<uint8_t>(address); }
uint16_t bus_read16(BusAddress address) { return Read<uint16_t>(address); }
uint32_t bus_read32(BusAddress address) { return Read<uint32_t>(address); }
void bus_write8(BusAddress address, uint8_t value) { Write(address, value); }
void bus_write16(BusAddress address, uint16_t value) { Write(address, value); }
void bus_write32(BusAddress address, uint32_t value) { Write(address, value); }

uint8_t* ram_pointer(BusAddress address) {
  if (!IsMapped(address)) TakePageFault(address);
  const uint32_t physical = Translate(address);
  ZOR_ASSERT(physical < machine->ram_size);
  return machine->ram + physical;
}

BusAddress ram_address(const void* pointer) {
  const uintptr_t offset =
      reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(machine->ram);
  ZOR_ASSERT(offset < machine->ram_size);
  return BusAddress(static_cast<uint32_t>(offset));
}

// A static is shown by its offset in the module. Of a host stack, only the place within a page is
// the same in every run.
uint32_t PrintedAddress(const void* pointer) {
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  const auto module = reinterpret_cast<uintptr_t>(__ehdr_start);
  const auto ram = reinterpret_cast<uintptr_t>(machine->ram);
  if (address >= module && address < reinterpret_cast<uintptr_t>(_end)) return address - module;
  return address - ram < machine->ram_size ? address - ram : address % kPageSize;
}

// The simulated bus has no caches and no write buffer.
void cpu_memory_barrier() {}
void cpu_flush_data_cache(BusAddress, uint32_t) {}

BusAddress cpu_image_end() { return kImageEnd; }

uint64_t cpu_time_base() {
  Spend(kTimeBaseReadNs);
  return TimeBase();
}

void cpu_start_tick(uint32_t period) {
  tick_period_ns = period * machine->time_base_period_ns;
  next_tick_ns = machine->now_ns + tick_period_ns;
}

void cpu_delay_loops(uint32_t iterations) {
  for (int64_t left = iterations * kDelayLoopNs; left > 0;) {
    const int64_t step = interrupts_enabled ? std::min(left, kRelaxNs) : left;
    Spend(step);
    left -= step;
  }
}

void cpu_relax() { Spend(kRelaxNs); }

void cpu_halt() {
  machine->halt(*machine);
  __builtin_unreachable();
}

bool cpu_interrupts_enabled() { return interrupts_enabled; }

bool cpu_mask_interrupts() {
  const bool were_enabled = interrupts_enabled;
  interrupts_enabled = false;
  return were_enabled;
}

void cpu_unmask_interrupts() {
  interrupts_enabled = true;
  Spend(kSystemCallNs);
}

void cpu_enable_machine_check(bool enabled) { machine_check_enabled = enabled; }

void cpu_mutex_call(MutexCall call, kthread_mutex_t& mutex) {
  const bool were_enabled = cpu_mask_interrupts();
  call == MutexCall::kObtain ? kthread_obtain_critical(mutex) : kthread_release_critical(mutex);
  if (were_enabled) cpu_unmask_interrupts();
}

void* cpu_store_if_null(void*& slot, void* value) {
  void* const held = slot;
  if (held == nullptr) slot = value;
  return held;
}

void cpu_context_create(CpuContext& context, BusAddress, uint32_t stack_size) {
  auto& own = context.Create<Context>();
  own.fiber = machine->create_fiber(*machine, stack_size);
  own.stack_limit = machine->stack_limit(own.fiber);
  own.nominal_stack_size = stack_size;
}

void cpu_context_prepare(CpuContext& context, int (*entry)(void*), void* argument) {
  auto& own = context.as<Context>();
  own.entry = entry;
  own.argument = argument;
  machine->restart_fiber(own.fiber, RunThread, &own);
}

void cpu_switch(CpuContext* next) {
  current = next;
  machine->switch_fiber(*machine, next != nullptr ? next->as<Context>().fiber : idle_fiber);
}

CpuContext* cpu_current() { return current; }

void cpu_take_vectors() {
  idle_fiber = machine->create_fiber(*machine, kIdleStackSize);
  machine->restart_fiber(idle_fiber, RunIdle, nullptr);
}

const void* cpu_stack_pointer() { return __builtin_frame_address(0); }
const void* cpu_stack_limit(const CpuContext& context) { return context.as<Context>().stack_limit; }

uint32_t cpu_stack_used(const CpuContext& context) {
  const auto& own = context.as<Context>();
  return own.nominal_stack_size * machine->stack_use(own.fiber) / 1000;
}

// Follows the host's frame pointers. Addresses are shown relative to the stack and to the module,
// so that they do not depend on where the host placed things and addr2line understands them.
[[gnu::no_sanitize_address]] void cpu_walk_frames(const CpuContext* context,
                                                  FunctionRef<void(const CallFrame&)> visit) {
  struct HostFrame {
    const HostFrame* caller;
    uintptr_t return_address;
  };
  const void* innermost =
      context ? machine->saved_frame(context->as<Context>().fiber) : cpu_stack_pointer();
  const auto origin = reinterpret_cast<uintptr_t>(innermost);
  const auto code = reinterpret_cast<uintptr_t>(__ehdr_start);
  for (auto* frame = static_cast<const HostFrame*>(innermost); frame != nullptr;) {
    const auto address = reinterpret_cast<uintptr_t>(frame);
    const auto caller = reinterpret_cast<uintptr_t>(frame->caller);
    const uintptr_t offset = frame->return_address - code;
    if (caller <= address || caller - address > kLargestFrame) break;
    // Frames of the simulator itself lie outside the module.
    if (frame->return_address >= code &&
        frame->return_address < reinterpret_cast<uintptr_t>(_etext)) {
      visit({static_cast<uint32_t>(address - origin), static_cast<uint32_t>(caller - origin),
             static_cast<uint32_t>(offset)});
    }
    frame = frame->caller;
  }
}

void mmu_htab_init(BusAddress, uint32_t, uint32_t) {}

void mmu_pte_insert(uint32_t offset, BusAddress physical, PageAttributes) {
  io_pages[offset / kPageSize] = (physical.value() & ~(kPageSize - 1)) | kPageValid;
}

void mmu_map_register_block(BusAddress) {}

}  // namespace zor

[[gnu::visibility("default")]] void zor_host_entry(zor::host::Machine& machine) {
  zor::host::Attach(machine);
  zor::main(machine.argc, machine.argv);
  zor::cpu_halt();
}
