/*
 * Runs test bodies as kernel threads on a rack's top controller. Post queues a job; the dispatcher
 * thread, which Enter creates at each start of the controller, takes it from the queue and spawns
 * a thread for it. TryRun posts a body and runs the rack until the body sets a flag, the
 * controller is interrupted or time runs out. The queue, the thread records and the kind of
 * firmware are shared by the whole program, so two rigs would disturb each other.
 */
#include "tests/support/kernel_rig.h"

#include <gtest/gtest.h>

#include <deque>
#include <list>

#include "app/start.h"
#include "kernel/rtx.h"
#include "kernel/thread.h"
#include "kernel/timer.h"
#include "tests/support/linked_firmware.h"

namespace zor::test {
namespace {

constexpr int kDispatcherPriority = 16;
constexpr uint32_t kTestStackSize = 0x20000;

struct Job {
  std::function<void()> body;
  int priority;
};

struct TestThread {
  kthread_t record;
  std::function<void()> body;
};

Firmware firmware_kind;
std::deque<Job> posted;
// A list keeps its elements in place, which matters because each thread is started with the
// address of its own element.
std::list<TestThread> threads;

int Dispatch(void*) {
  for (;;) {
    while (!posted.empty()) {
      // The job leaves the queue before its thread is made, so a body that posts another finds the
      // queue in order.
      Job job = std::move(posted.front());
      posted.pop_front();
      KernelRig::Spawn(job.priority, std::move(job.body));
    }
    kthread_sleep_ms(0);
  }
}

// The firmware's own start, with the dispatcher beside or in place of its first thread.
void Enter(host::Machine& machine) {
  AttachLinkedFirmware(machine);
  // These records belong to the previous start, whose kernel state has been reset, so Spawn must
  // not find and reuse them.
  threads.clear();
  if (firmware_kind == Firmware::kWhole) {
    PrepareSystem(machine.argc, machine.argv);
  } else {
    PrepareProcessor(machine.argc, machine.argv);
    PrepareKernel();
  }
  kthread_create(threads.emplace_back().record, "dispatcher", kDispatcherPriority, Dispatch,
                 nullptr);
  rtx_run();
}

class LinkedImage : public sim::FirmwareImage {
 public:
  // The statics are put back before Enter is handed over, so that the firmware code starts on
  // fresh ones.
  host::Entry Load() override {
    ResetLinkedFirmware();
    return Enter;
  }
};

sim::RackOptions WithLinkedImage(sim::RackOptions options) {
  options.top_image = [] { return std::make_unique<LinkedImage>(); };
  return options;
}

}  // namespace

KernelRig::KernelRig(Firmware firmware, sim::RackOptions options)
    : Rig(WithLinkedImage(std::move(options))) {
  firmware_kind = firmware;
  posted.clear();
}

void KernelRig::Spawn(int priority, std::function<void()> body, const char* name) {
  const ThreadEntry entry = [](void* thread) {
    static_cast<TestThread*>(thread)->body();
    return 0;
  };
  // Stacks are never freed, so a thread that has ended is used again.
  for (TestThread& thread : threads) {
    if (thread.record.state != ThreadState::kExited || thread.record.name != name) continue;
    // The old body and its captures live until this assignment, or until the next start clears the
    // list, not just until their thread ends.
    thread.body = std::move(body);
    kthread_start(thread.record, priority, entry, &thread);
    return;
  }
  TestThread& thread = threads.emplace_back();
  thread.body = std::move(body);
  kthread_spawn(thread.record, name, priority, entry, &thread, kTestStackSize);
}

void KernelRig::Post(std::function<void()> body, int priority) {
  posted.push_back({std::move(body), priority});
}

bool KernelRig::TryRun(std::function<void()> body, Time limit, int priority) {
  RunFor(Time::zero());  // A start that is due is not a reset.
  const int starts = top().starts();
  // The flag is shared with the body because a body that overruns may still set it after this call
  // has returned.
  const auto done = std::make_shared<bool>();
  Post(
      [done, body = std::move(body)] {
        body();
        *done = true;
      },
      priority);
  const auto interrupted = [&] { return !top().powered() || top().starts() != starts; };
  // The flag decides: a body that finished counts as finished even if an interruption is seen at
  // the same moment.
  const bool finished = RunUntil([&] { return *done || interrupted(); }, limit) && *done;
  // A job that was never dispatched must not start in a later run, when the locals it refers to
  // may be gone.
  if (!finished) posted.clear();
  return finished;
}

void KernelRig::Run(std::function<void()> body, Time limit, int priority) {
  if (TryRun(std::move(body), limit, priority)) return;
  constexpr size_t kShown = 8000;
  const std::string& text = console().text();
  ADD_FAILURE() << "The test's thread did not finish. The console ends:\n"
                << text.substr(text.size() - std::min(text.size(), kShown));
}

void KernelRig::PowerCycle() {
  top().PowerOff();
  // Cleared while the power is off, so that jobs meant for the old run do not start in the new
  // one.
  posted.clear();
  top().PowerOn();
}

}  // namespace zor::test
