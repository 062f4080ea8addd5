// The one interface to the processor. arch/ppc implements it on the board's core and arch/host on
// the simulator; nothing outside arch/ knows which. What a port calls in the other direction is in
// arch/upcalls.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#include "arch/bus_address.h"
#include "base/function_ref.h"

namespace zor {

// ---- The bus ----
// Accesses are big-endian, happen once each and stay in program order.

uint8_t bus_read8(BusAddress address);
uint16_t bus_read16(BusAddress address);
uint32_t bus_read32(BusAddress address);
void bus_write8(BusAddress address, uint8_t value);
void bus_write16(BusAddress address, uint16_t value);
void bus_write32(BusAddress address, uint32_t value);

// ---- RAM that devices reach ----
// These two convert for memory from the page allocator only (or its alias in the I/O segment):
// a static or a stack has no bus address.

uint8_t* ram_pointer(BusAddress address);
BusAddress ram_address(const void* pointer);

// Completes all earlier loads and stores, as before handing a descriptor to a device.
void cpu_memory_barrier();
// Writes back and drops the cache lines that cover the range.
void cpu_flush_data_cache(BusAddress address, uint32_t size);
// The first address above the program and its zero-initialised data.
BusAddress cpu_image_end();

// ---- Time ----

// The free-running counter, at a quarter of the bus clock.
uint64_t cpu_time_base();
// Calls rtx_periodic every `period` time-base ticks. Ticks missed while masked are dropped.
void cpu_start_tick(uint32_t period);
// Busy-waits; an iteration takes about 10 ns.
void cpu_delay_loops(uint32_t iterations);
// To be called in every turn of a loop that polls a slow device: a pause of a few microseconds.
void cpu_relax();
// Masks interrupts and stops for good; only the hardware watchdog ends this.
[[noreturn]] void cpu_halt();

// ---- Interrupts and system calls ----

bool cpu_interrupts_enabled();
// Returns whether interrupts were enabled. Use CriticalSection rather than this pair.
bool cpu_mask_interrupts();
void cpu_unmask_interrupts();
// Decides whether a bus error raises a machine check.
void cpu_enable_machine_check(bool enabled);

struct kthread_mutex_t;
enum class MutexCall { kObtain = 2, kRelease = 3 };
// Runs kthread_obtain_critical or kthread_release_critical with interrupts masked.
void cpu_mutex_call(MutexCall call, kthread_mutex_t& mutex);
// Atomically stores `value` if `slot` is null. Returns what the slot held.
void* cpu_store_if_null(void*& slot, void* value);

// ---- Threads ----

// Room for whatever a port keeps of a thread. It is opaque, so that the objects of everything
// outside arch/ can be linked with either port.
class CpuContext {
 public:
  template <typename T>
  T& Create() {
    static_assert(sizeof(T) <= sizeof storage_);
    return *new (storage_.data()) T{};
  }
  template <typename T>
  T& as() {
    return *std::launder(reinterpret_cast<T*>(storage_.data()));
  }
  template <typename T>
  const T& as() const {
    return *std::launder(reinterpret_cast<const T*>(storage_.data()));
  }

 private:
  alignas(uint64_t) std::array<std::byte, 360> storage_{};
};

// Gives `context` its stack, once.
void cpu_context_create(CpuContext& context, BusAddress stack, uint32_t stack_size);
// Makes the next switch to `context` call kthread_exit(entry(argument)) with interrupts enabled.
void cpu_context_prepare(CpuContext& context, int (*entry)(void*), void* argument);
// Leaves the running context for `next`, or idles when that is null. Interrupts must be masked.
void cpu_switch(CpuContext* next);
// The running context; null while idle and before the first switch.
CpuContext* cpu_current();
// Takes the exception vectors over from the boot loader.
void cpu_take_vectors();

// The caller's stack pointer, and the lowest address that the stack of `context` may reach.
const void* cpu_stack_pointer();
const void* cpu_stack_limit(const CpuContext& context);
// The most bytes of its stack that `context` has ever used.
uint32_t cpu_stack_used(const CpuContext& context);

struct CallFrame {
  uint32_t address;
  uint32_t back_chain;
  uint32_t return_address;
};
// Visits the call chain of a suspended `context`, or the caller's own when it is null, from the
// innermost frame outwards.
void cpu_walk_frames(const CpuContext* context, FunctionRef<void(const CallFrame&)> visit);

// ---- Address translation ----

inline constexpr uint32_t kPageSize = 4096;
// The one segment that is paged; RAM and the board's windows are mapped one to one.
inline constexpr BusAddress kIoSegment{0x70000000};
inline constexpr uint32_t kIoSegmentSize = 0x10000000;

enum class PageAttributes : uint32_t { kCached = 0x02, kUncached = 0x2a };

// Starts translation afresh with an empty I/O segment. `table` is the memory for the page table:
// a power of two in size, and aligned to it. Tracebacks stop at `memory_size`.
void mmu_htab_init(BusAddress table, uint32_t table_size, uint32_t memory_size);
// Maps the page at `offset` of the I/O segment. An entry may be evicted later; see mmu_io_fault.
void mmu_pte_insert(uint32_t offset, BusAddress physical, PageAttributes attributes);
// Maps the 128 MB at `base` one to one and uncached, for boards whose boot loader has not.
void mmu_map_register_block(BusAddress base);

}  // namespace zor
