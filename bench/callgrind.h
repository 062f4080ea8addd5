// Counts the instructions of the firmware that is linked into this program (the top controller of
// a KernelRig), by running a scenario in a second copy of the program under callgrind. The counts
// do not depend on the workstation's speed or load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zor::test {

// The first argument of the second copy; the scenario's name follows.
inline constexpr char kScenarioOption[] = "--scenario";

struct Instructions {
  // All that ran in the firmware, with its calls of the C library. Nothing of the simulator.
  int64_t module = 0;
  // The part of that in arch/host, which stands in for single instructions of the board.
  int64_t host_port = 0;
};

// For static initialisers. A scenario throws if it fails.
void AddScenario(std::string name, std::function<void()> scenario);
// What the second copy does.
void RunScenario(const std::string& name);

// In a scenario: leaves out what runs in threads that are less urgent than `priority`.
void CountDownToPriority(int priority);
// In a scenario: the stretch that counts. A later start replaces an earlier one.
void StartCounting();
void StopCounting();

// Throws if valgrind or the scenario fails.
Instructions CountInstructions(const std::string& scenario);

}  // namespace zor::test
