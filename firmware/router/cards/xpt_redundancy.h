// Automatic crosspoint redundancy. An output may be fed over a main and a redundant
// path; in the automatic modes the controller in control watches its signal and
// moves it from main through shadow (redundant path prepared) to redundant.
//
// Every move is a take on the redundancy level, so it reaches the peer, the cards
// and the tallies like any other.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "router/cards/deadline.h"
#include "router/router_types.h"

namespace zor {

class CZORRouter;

class XptRedundancy {
 public:
  explicit XptRedundancy(CZORRouter& router);

  // Forgets all state; every output can then pass every standard.
  void Initialise();

  // Checks every output of every present card, then applies the default modes if due.
  void CheckRedundancy();
  // One check of one output. Needs the router lock.
  void CheckOutputRedundancy(uint16_t output);
  // Moves an output to its redundant path without the usual delays.
  void SwitchToRedundant(uint16_t output);
  // Serves the alarm and the fault that NoteModeWritten asked for.
  void UpdateRedundancyAlarm();

  // For a newly active configuration: gives the outputs without a redundant path
  // their default mode, now or once takes are accepted. Needs LockRedundancy.
  void RequestDefaultModes();

  // For the write-out: these outputs have a new source, so their readings are stale.
  void BackoffOutputRedundancy(std::span<const uint16_t> outputs);
  // For the write-out: a mode other than a shadow mode has been written.
  void NoteModeWritten();

  // `formats` are the standards that the 18 outputs from `first` on can pass.
  void SetOutputCapabilities(uint16_t first, uint16_t formats);
  bool IsPriorityOutput(uint16_t output) const;

 private:
  enum class Signal : uint8_t;
  struct Check;

  struct OutputState {
    Deadline fault;
    Deadline hold_off;
    uint8_t main_missing;
    uint8_t formats;
  };

  bool MainXptLost(const Check& check);
  bool InputIsStable(uint16_t input);
  bool IsHeldOff(const Check& check);
  Signal Classify(const Check& check);
  void StepAutoMain(const Check& check, Signal signal);
  void StepAutoShadow(const Check& check, Signal signal);
  void TraceStep(const Check& check, Signal signal, const char* event) const;
  bool RequestShadow(uint16_t output, uint16_t source);
  bool FreeSharedPort(uint16_t output, uint16_t other);
  void ApplyDefaultModes();
  bool TakeAlarmCheck(uint64_t now);
  std::optional<uint16_t> Read(uint16_t output, uint16_t level_mask) const;
  bool TakeMode(uint16_t output, uint16_t mode);

  CZORRouter& router_;
  std::array<OutputState, kMaxOutputs> outputs_{};
  std::array<uint16_t, kMaxInputs> input_standards_{};  // As last seen.
  bool defaults_pending_ = false;
  bool alarm_raised_ = false;
  Deadline alarm_check_;  // Shared with the writer threads, under a critical section.
  Deadline fault_ends_;
};

}  // namespace zor
