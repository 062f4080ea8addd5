/*
 * Connects the firmware to the bus and the scheduler through the function pointers of
 * host::Machine. The scheduler calls Resume, which switches from the outside stack to the current
 * fiber; the firmware runs until a service calls Suspend, which records when to continue and
 * switches back. Start must come first, as it creates the boot fiber.
 */
#include "sim/core/processor.h"

#include <algorithm>
#include <utility>

namespace zor::sim {
namespace {

// 64-bit frames, and sanitizers above all, need far more stack than the board's.
constexpr size_t kStackFactor = 4;
constexpr size_t kSmallestStack = 0x40000;
constexpr size_t kBootStackSize = 0x10000;

// The result ends with a null, as argv does, and points into `texts`, which must stay alive and
// unchanged. Start therefore moves the strings into boot_ first.
std::vector<const char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<const char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Processor::Processor(Scheduler& scheduler, Bus& bus, MemoryBlock& main_memory)
    : Machine{}, scheduler_(scheduler), bus_(bus) {
  ram = main_memory.Bytes(0, main_memory.size()).data();
  ram_size = main_memory.size();
  time_base_period_ns = kTimeBasePeriod.count();
  InstallServices();
  scheduler_.processors_.push_back(this);
}

Processor::~Processor() { std::erase(scheduler_.processors_, this); }

void Processor::InstallServices() {
  read = [](Machine& machine, uint32_t address, unsigned size) {
    const std::optional<uint32_t> value = Self(machine).bus_.Read(address, size);
    // Set on success too, so that an earlier failure does not linger.
    machine.bus_error = !value;
    return value.value_or(UINT32_MAX);
  };
  write = [](Machine& machine, uint32_t address, unsigned size, uint32_t value) {
    machine.bus_error = !Self(machine).bus_.Write(address, size, value);
  };
  synchronize = [](Machine& machine) { Self(machine).Suspend(Time(machine.now_ns)); };
  doze = [](Machine& machine, int64_t until_ns) {
    // SetInterruptLine wakes only a processor that is already dozing, so a line raised earlier
    // would otherwise be slept through.
    if (machine.interrupt_line) return;
    Self(machine).dozing_ = true;
    Self(machine).Suspend(Time(until_ns));
  };
  halt = [](Machine& machine) { Self(machine).Suspend(kNever); };

  create_fiber = [](Machine& machine, size_t size) { return Self(machine).CreateFiber(size); };
  restart_fiber = [](host::Fiber* fiber, void (*entry)(void*), void* argument) {
    fiber->Restart(entry, argument);
  };
  switch_fiber = [](Machine& machine, host::Fiber* next) {
    // current_ must name `next` before the jump, because Suspend and Resume use it to leave and
    // re-enter the firmware.
    std::exchange(Self(machine).current_, next)->SwitchTo(*next);
  };
  stack_limit = [](const host::Fiber* fiber) { return fiber->stack_limit(); };
  stack_use = [](const host::Fiber* fiber) { return fiber->StackUsePerMille(); };
  saved_frame = [](const host::Fiber* fiber) { return fiber->saved_frame(); };
}

host::Fiber* Processor::CreateFiber(size_t nominal_stack_size) {
  // A nominal 0x4000 becomes 0x10000 and is raised to 0x40000.
  const size_t size = std::max(nominal_stack_size * kStackFactor, kSmallestStack);
  return fibers_.emplace_back(std::make_unique<host::Fiber>(size)).get();
}

void Processor::Start(host::Entry entry, BootArguments boot) {
  entry_ = entry;
  boot_ = std::move(boot);
  argument_pointers_ = Pointers(boot_.arguments);
  environment_pointers_ = Pointers(boot_.environment);
  argc = static_cast<int>(boot_.arguments.size());
  argv = argument_pointers_.data();
  environment = environment_pointers_.data();

  fibers_.clear();
  current_ = CreateFiber(kBootStackSize);
  current_->Restart(
      [](void* argument) {
        Processor& self = *static_cast<Processor*>(argument);
        self.entry_(self);
      },
      this);
  resume_at_ = scheduler_.now();
  now_ns = resume_at_.count();
  // Starting at 1000 ns with 400 ns already counted puts the origin at 600 ns.
  time_base_origin_ns = now_ns - boot_.time_base_start.count();
  stopped_ = dozing_ = false;
}

void Processor::Stop() {
  stopped_ = true;
  dozing_ = false;
  resume_at_ = kNever;
  horizon_ns = 0;
}

void Processor::SetInterruptLine(bool asserted) {
  interrupt_line = asserted;
  // The min keeps an earlier wake-up time.
  if (asserted && dozing_) resume_at_ = std::min(resume_at_, scheduler_.now());
}

void Processor::Resume(Time horizon) {
  // An interrupt can set a wake-up time behind this processor's own clock, which must not step
  // back.
  now_ns = std::max(now_ns, resume_at_.count());
  horizon_ns = horizon.count();
  dozing_ = false;
  outside_.SwitchTo(*current_);
}

void Processor::Suspend(Time until) {
  // After Stop, the time asked for no longer counts, so the processor is not resumed.
  resume_at_ = stopped_ ? kNever : until;
  current_->SwitchTo(outside_);
}

}  // namespace zor::sim
