// What the operators have asked for since the rack was last quiet, and so what each destination
// may show. It knows the rules of the router, and nothing of the firmware.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/frame/backplane.h"
#include "tests/faults/client.h"

namespace zor::test {

// What the wire says of a destination that shows no input: source 0 was taken, or a monitor
// destination has been stopped (or never routed).
inline constexpr int kNoSource = 10000;
inline constexpr int kStopped = 65536;

// Redundancy modes, as level A carries them (docs/cards.md).
enum Mode {
  kManualMain = 1,
  kManualRedundant,
  kManualShadow,
  kAutoMain,
  kAutoRedundant,
  kAutoShadow
};
std::string DescribeMode(int mode);

// Destinations and sources count from 1, as on the wire. After the outputs come the monitor
// destinations, in pairs that share one monitor channel: an output monitor, whose source is an
// output, then an input monitor.
class Ledger {
 public:
  static constexpr int kMonitorDests = sim::Backplane::kMonitorDests;

  struct Request {
    Time time;
    const Client* client;
    int session;
    std::optional<int> source;  // None for a lock, an unlock or a mode.
    std::optional<int> mode;
  };

  struct Output {
    int settled_source = 1;
    // What level A showed when the rack was last quiet; none before the first time.
    std::optional<int> settled_mode;
    std::vector<Request> requests;
    // It is locked on this source, and nobody is going to unlock it.
    std::optional<int> locked_on;
    // Its last request cannot be refused or overtaken; only the end of its session can lose it.
    bool last_take_counts = false;
    // The controllers may have missed each other's changes to it (docs/redundancy.md).
    bool in_doubt = false;
    // A configuration was activated, which gives an output without a redundant path the default
    // mode.
    bool may_have_default_mode = false;
  };

  // With `redundant_paths` every output has one; without, none has, and the default mode, that of
  // a configuration without redundant crosspoints, is manual main.
  Ledger(int outputs, bool redundant_paths)
      : outputs_(outputs),
        redundant_paths_(redundant_paths),
        entries_(outputs + kMonitorDests + 1) {}

  int outputs() const { return outputs_; }
  int first_monitor() const { return outputs_ + 1; }
  bool IsMonitor(int dest) const { return dest > outputs_; }
  // Each of these throws std::out_of_range, in words, for a destination that the frame lacks.
  Output& operator[](int dest) { return Entry(dest); }

  // A take or a lock (no source), or on a monitor destination, a take in wire numbers.
  void Note(int dest, const Client& client, std::optional<int> source);
  void NoteMode(int output, const Client& client, int mode);
  // Begins a new page for a destination that shows `source`, and for an output, `mode`.
  void Settle(int dest, int source, std::optional<int> mode = std::nullopt) {
    Entry(dest) = {.settled_source = source, .settled_mode = mode};
  }

  // Whether the destination may ever be switched to that source; any monitor may be stopped.
  bool Allows(int dest, int source) const;
  // Whether an output may have that mode: one that it had or was asked for, or one that an
  // automatic mode moves to by itself when a path fails or is good again.
  bool AllowsMode(int output, int mode) const;
  // The source that it must end with, if that is certain.
  std::optional<int> Due(int output) const;
  std::string History(int dest) const;

  // A controller has activated a configuration, as it does when it starts.
  void NoteActivation();

  // The peer link loses datagrams from now on, or no longer.
  void BeginPeerLinkFault();
  void EndPeerLinkFault() { --peer_link_faults_; }
  // To be called while a controller is off or starting. With no `peer_running` it has only its own
  // route memory to start from, which may be old and has no locks; so too without the link.
  void NoteStarting(bool peer_running);

 private:
  size_t Index(int dest) const;
  Output& Entry(int dest) { return entries_[Index(dest)]; }
  const Output& Entry(int dest) const { return entries_[Index(dest)]; }

  int outputs_;
  bool redundant_paths_;
  std::vector<Output> entries_;
  int peer_link_faults_ = 0;
};

}  // namespace zor::test
