// What the operators have asked for since the rack was last quiet, and so what each output may
// show. It knows the rules of the router, and nothing of the firmware.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/faults/client.h"

namespace zor::test {

// Outputs and sources count from 1.
class Ledger {
 public:
  struct Request {
    Time time;
    const Client* client;
    int session;
    std::optional<int> source;  // None for a lock or an unlock.
  };

  struct Output {
    int settled_source = 1;
    std::vector<Request> requests;
    // It is locked on this source, and nobody is going to unlock it.
    std::optional<int> locked_on;
    // Its last request cannot be refused or overtaken; only the end of its session can lose it.
    bool last_take_counts = false;
    // The controllers may have missed each other's changes to it (docs/redundancy.md).
    bool in_doubt = false;
  };

  explicit Ledger(int outputs) : outputs_(outputs + 1) {}

  int outputs() const { return static_cast<int>(outputs_.size()) - 1; }
  // Each of these throws std::out_of_range, in words, for an output that the frame lacks.
  Output& operator[](int output) { return Entry(output); }

  void Note(int output, const Client& client, std::optional<int> source);
  // Begins a new page for an output that shows `source`.
  void Settle(int output, int source) { Entry(output) = {.settled_source = source}; }

  // Whether the output may ever be switched to that source.
  bool Allows(int output, int source) const;
  // The source that it must end with, if that is certain.
  std::optional<int> Due(int output) const;
  std::string History(int output) const;

  // The peer link loses datagrams from now on, or no longer.
  void BeginPeerLinkFault();
  void EndPeerLinkFault() { --peer_link_faults_; }
  // To be called while a controller is off or starting. With no `peer_running` it has only its own
  // route memory to start from, which may be old and has no locks; so too without the link.
  void NoteStarting(bool peer_running);

 private:
  size_t Index(int output) const;
  Output& Entry(int output) { return outputs_[Index(output)]; }
  const Output& Entry(int output) const { return outputs_[Index(output)]; }

  std::vector<Output> outputs_;
  int peer_link_faults_ = 0;
};

}  // namespace zor::test
