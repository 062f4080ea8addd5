#include "bench/callgrind.h"

#include <valgrind/callgrind.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "kernel/thread.h"
#include "sim/core/error.h"
#include "sim/host/workstation.h"
#include "tests/support/linked_firmware.h"
#include "tests/support/rig.h"

namespace zor::test {
namespace {

std::map<std::string, std::function<void()>>& Scenarios() {
  static std::map<std::string, std::function<void()>> scenarios;
  return scenarios;
}

// A profile names an object ("ob=") and a source file ("fl="), and then has lines of a line number
// and a cost. The one after "calls=" is the whole cost of a call, into the object "cob=" if that
// is another.
Instructions ReadProfile(const std::string& profile) {
  Instructions count;
  bool in_firmware = false;
  bool in_host_port = false;
  bool is_call = false;
  bool calls_c_library = false;
  std::istringstream lines(profile);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("ob=")) in_firmware = line.ends_with("/libzor-firmware.so");
    if (line.starts_with("fl=")) in_host_port = Contains(line, "/arch/host/");
    if (line.starts_with("cob=")) calls_c_library = Contains(line, "/libc.so");
    if (line.starts_with("calls=")) is_call = true;

    int64_t position = 0;
    int64_t cost = 0;
    if (!(std::istringstream(line) >> position >> cost)) continue;
    if (in_firmware && (!is_call || calls_c_library)) {
      count.module += cost;
      if (in_host_port) count.host_port += cost;
    }
    is_call = calls_c_library = false;
  }
  return count;
}

}  // namespace

void AddScenario(std::string name, std::function<void()> scenario) {
  Scenarios().emplace(std::move(name), std::move(scenario));
}

void RunScenario(const std::string& name) {
  const auto scenario = Scenarios().find(name);
  if (scenario == Scenarios().end()) throw sim::Error("no scenario is called " + name);
  scenario->second();
}

// The rig's own thread, the dispatcher, is no part of the firmware.
void CountDownToPriority(int priority) {
  static const int least_urgent = priority;
  static const auto switch_fiber = LinkedMachine().switch_fiber;
  static bool collecting = true;
  CALLGRIND_START_INSTRUMENTATION;  // Starting it later would turn collection back on.
  LinkedMachine().switch_fiber = [](host::Machine& machine, host::Fiber* fiber) {
    const kthread_t* const next = kthread_self();  // None is the idle loop, which takes interrupts.
    const bool counts =
        next == nullptr || (next->priority <= least_urgent && next->name != "dispatcher");
    if (std::exchange(collecting, counts) != counts) CALLGRIND_TOGGLE_COLLECT;
    switch_fiber(machine, fiber);
  };
}

void StartCounting() {
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
}

void StopCounting() {
  CALLGRIND_DUMP_STATS;
  CALLGRIND_STOP_INSTRUMENTATION;
}

Instructions CountInstructions(const std::string& scenario) {
  const TemporaryFolder folder;
  const std::string profile = folder.path() / "profile";
  const sim::ToolResult run =
      sim::RunTool({"valgrind", "--quiet", "--tool=callgrind", "--instr-atstart=no",
                    "--compress-strings=no", "--compress-pos=no", "--callgrind-out-file=" + profile,
                    std::filesystem::read_symlink("/proc/self/exe"), kScenarioOption, scenario},
                   {"PATH=/usr/bin:/bin"});
  if (run.status != 0) throw sim::Error(scenario + " failed: " + run.output);
  const Instructions count = ReadProfile(sim::ReadWholeFile(profile + ".1"));  // The first dump.
  if (count.module == 0) throw sim::Error("the profile of " + scenario + " shows no firmware");
  return count;
}

}  // namespace zor::test
