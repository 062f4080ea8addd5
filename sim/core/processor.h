#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arch/host/machine.h"
#include "sim/core/bus.h"
#include "sim/core/fiber.h"
#include "sim/core/scheduler.h"

namespace zor::sim {

// What the boot loader hands to the firmware.
struct BootArguments {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  Time time_base_start{};  // How long the time base has been counting already.
};

// The simulator's side of arch/host/machine.h: runs one copy of the firmware on its fibers.
class Processor : private host::Machine, Pinned {
 public:
  // A quarter of the 66.67 MHz bus clock.
  static constexpr Time kTimeBasePeriod = 60ns;

  Processor(Scheduler& scheduler, Bus& bus, MemoryBlock& main_memory);
  ~Processor();

  // Begins to run `entry`, dropping whatever ran before. Not to be called during a bus access.
  void Start(host::Entry entry, BootArguments boot);
  // Stops for good. During a bus access, that access is the firmware's last action.
  void Stop();

  void SetInterruptLine(bool asserted);

 private:
  friend class Scheduler;

  Time resume_at() const { return resume_at_; }
  void Resume(Time horizon);
  void Suspend(Time until);
  void InstallServices();
  host::Fiber* CreateFiber(size_t nominal_stack_size);

  static Processor& Self(Machine& machine) { return static_cast<Processor&>(machine); }

  Scheduler& scheduler_;
  Bus& bus_;
  BootArguments boot_;
  std::vector<const char*> argument_pointers_;
  std::vector<const char*> environment_pointers_;
  host::Entry entry_ = nullptr;

  host::Fiber outside_;
  std::vector<std::unique_ptr<host::Fiber>> fibers_;
  host::Fiber* current_ = nullptr;
  Time resume_at_ = kNever;
  bool stopped_ = true;
  bool dozing_ = false;
};

}  // namespace zor::sim
