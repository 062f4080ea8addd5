// The whole boundary between the firmware and the simulator. The host module exports one entry,
// which is handed one Machine; neither side knows anything else of the other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zor::host {

struct Fiber;

struct Machine {
  // This processor's time. The firmware adds to it as it works, and must call `synchronize` once
  // it has reached `horizon_ns`, so that the rest of the rack can catch up.
  int64_t now_ns;
  int64_t horizon_ns;
  // The time base is (now_ns - time_base_origin_ns) / time_base_period_ns.
  int64_t time_base_origin_ns;
  int64_t time_base_period_ns;

  bool interrupt_line;
  bool bus_error;  // Set by an access that nothing answered.

  uint8_t* ram;
  uint32_t ram_size;

  // What the boot loader passes.
  int argc;
  const char* const* argv;
  const char* const* environment;

  uint32_t (*read)(Machine&, uint32_t address, unsigned size);
  void (*write)(Machine&, uint32_t address, unsigned size, uint32_t value);
  void (*synchronize)(Machine&);
  // Lets time pass until `until_ns`, or until the interrupt line rises.
  void (*doze)(Machine&, int64_t until_ns);
  // Never returns.
  void (*halt)(Machine&);

  Fiber* (*create_fiber)(Machine&, size_t nominal_stack_size);
  // Makes the next switch to the fiber call `entry`, which must not return, on an empty stack.
  void (*restart_fiber)(Fiber*, void (*entry)(void*), void* argument);
  void (*switch_fiber)(Machine&, Fiber*);
  const void* (*stack_limit)(const Fiber*);
  // The share of its stack that the fiber has touched, in thousandths.
  unsigned (*stack_use)(const Fiber*);
  // The innermost frame pointer of a suspended fiber.
  const void* (*saved_frame)(const Fiber*);
};

using Entry = void (*)(Machine&);
inline constexpr char kEntryName[] = "zor_host_entry";

// Connects the port to `machine`: the first thing an entry does.
void Attach(Machine& machine);

}  // namespace zor::host

// Runs the firmware on `machine`, from the boot loader's jump onwards. Never returns.
extern "C" void zor_host_entry(zor::host::Machine& machine);
