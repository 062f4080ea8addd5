// A whole rack under random requests and random faults, in rounds. A round lays locks, lets a few
// upsets overlap, repairs them, waits for quiet and checks. docs/fault_run.md has the rules.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "tests/faults/air.h"
#include "tests/faults/levels.h"
#include "tests/faults/operators.h"
#include "tests/faults/station.h"

namespace zor::test {

class FaultRun : Pinned {
 public:
  struct Failure : std::runtime_error {
    using runtime_error::runtime_error;
  };

  explicit FaultRun(uint64_t seed);

  // Plays rounds until `duration` has passed. Throws Failure.
  void Run(Time duration);

 private:
  void PlayRound();
  // The diary's last lines: how often each kind of thing happened.
  void LogCounts();
  void PinLocks();
  void PlayUpsets();

  // The run's own waits, which make the checks that hold at every moment.
  void Pass(Time duration);
  void Watch();
  void AwaitQuiet();
  std::string WhatStirs(Time since);

  // Holds every level of every destination, as each port was told it, to the cards and to the
  // ledger, and begins a new page of the ledger.
  void CheckAndSettle();
  // Returns the source that the output shows.
  int CheckOutput(int output);
  // Whether the client can have been told that the output shows the source: the system
  // controller's ports are told nothing of an input that router00.zeld does not map.
  bool CanBeTold(const Client& client, int source);
  // Returns its mode.
  int CheckMode(int output);
  // The two destinations of a monitor pair, from the first.
  void CheckMonitorPair(int first);
  // What the client was told that the output shows; a failure if nothing, since it should know.
  int ToldSource(const Client& client, int output, const std::string& why);
  // The first port of the frame controller that drives the cards, whose tallies are the others'
  // measure where the cards do not tell the whole truth.
  const Client& Witness();
  void CheckLevels();
  Levels ReadTopLevels();
  // For an output or a monitor destination; `more` follows its history.
  [[noreturn]] void Fail(int dest, const std::string& what, const std::string& more = "");

  Station station_;
  Operators operators_{station_};
  AirWatch air_{station_};
  Levels first_levels_;
};

}  // namespace zor::test
