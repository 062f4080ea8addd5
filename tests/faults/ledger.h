// What the operators have asked for since the rack was last quiet, and so what each destination
// may show. It knows the rules of the router, and nothing of the firmware.
#pragma once

#include <functional>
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
// What the wire says of a locked output.
inline constexpr int kLocked = 255;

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
    std::optional<bool> locked;  // For a lock or an unlock.
    // The term of control of its client's controller, if that was in control when it was asked.
    std::optional<int> term;
    // Until then it may still be on its way, and so be executed after a request made later by
    // another connection, or in another term of control.
    Time on_its_way_until;
    // Until then it may be executed after a later request of its own connection and term of
    // control, which TCP and a serial line deliver in order: only a controller that loads a
    // configuration may hold it up that long. Otherwise its own time.
    Time overtaken_until;
    // When its client was first told the value that it asks for, which shows that it was accepted.
    std::optional<Time> told_at;
    // The same, if nothing else may have given the destination that value: only then does it show
    // that the request has arrived. A tally may come late, as a TCP connection that is losing
    // frames brings it, and tell of another request of the same value made long before.
    std::optional<Time> told_alone_at;
  };

  struct Output {
    int settled_source = 1;
    // What level A showed when the rack was last quiet; none before the first time.
    std::optional<int> settled_mode;
    bool settled_locked = false;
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

  // The term in which a controller holds control, if it does now, as its front panel shows it. A
  // term ends when the controller gives control up, loses power or restarts.
  std::function<std::optional<int>(const sim::Controller&)> term_of;

  // A take, or on a monitor destination, a take in wire numbers.
  void Note(int dest, const Client& client, int source);
  void NoteLock(int output, const Client& client, bool locked);
  void NoteMode(int output, const Client& client, int mode);
  // The client has been told a value of a destination: a source or a monitor's, on level 'V', a
  // mode on 'A', or whether it is locked on 'B'. A take that is refused is not.
  void NoteTold(const Client& client, int dest, char level, int value);
  // Begins a new page for a destination that shows `source`, and for an output, `mode` and lock.
  void Settle(int dest, int source, std::optional<int> mode = std::nullopt, bool locked = false) {
    Entry(dest) = {.settled_source = source, .settled_mode = mode, .settled_locked = locked};
  }

  // Whether the destination may ever be switched to that source; any monitor may be stopped.
  bool Allows(int dest, int source) const;
  // Whether an output may have that mode: one that it had or was asked for, or one that an
  // automatic mode moves to by itself when a path fails or is good again.
  bool AllowsMode(int output, int mode) const;
  // The source that it must end with, if that is certain.
  std::optional<int> Due(int output) const;
  std::string History(int dest) const;

  // What was asked of the controller in control, which has kept control since, must last, unless a
  // request that may have come after it changed it again. These return how the destination's
  // source, mode or lock breaks that, if it does.
  std::optional<std::string> BreaksTake(int dest, int source) const;
  std::optional<std::string> BreaksMode(int output, int mode) const;
  std::optional<std::string> BreaksLock(int output, bool locked) const;

  // From now on requests may be held up on their way to a controller's table, for any time: a
  // client stalls, the operators' network or the peer link is faulty, or a controller loads a
  // configuration. Otherwise a request is executed within 3 s. When a hold-up ends, what it held,
  // and what is sent within `after`, may take until `after` from then: a TCP connection that was
  // held up may wait that long for its backed-off timer before it sends again. Only a `reload`
  // may hold a request up behind a later one of its own connection.
  void BeginHoldUp(Time now, bool reload = false);
  void EndHoldUp(Time now, Time after, bool reload = false);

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

  void Add(int dest, const Client& client, Request request);
  static bool Asked(const Request& request, char level, int value);
  bool OthersMayGive(const Output& entry, const Request& request, char level, int value) const;
  // Whether the request binds its destination now.
  bool Binds(const Request& request) const;
  // By when it has surely been executed by both controllers, if `later` is a request of another
  // connection or term, or by the controller in control, if `later` is of its own.
  static Time ExecutedBy(const Request& request, const Request& later);
  // Of those that bind, the last of the level; with it, the values that may have replaced it.
  template <typename Value>
  std::optional<std::string> Breaks(int dest, std::optional<Value> Request::*level, Value value,
                                    const std::function<bool(Value, Value)>& same) const;

  // Those of every cause, and those of reloads alone.
  struct HoldUps {
    int count = 0;
    Time until{};
  };
  // Begins or ends one, and marks the requests that it may hold up.
  void Begin(HoldUps& hold_ups, Time Request::*until, Time now);
  void End(HoldUps& hold_ups, Time Request::*until, Time now, Time after);

  int outputs_;
  bool redundant_paths_;
  HoldUps hold_ups_;
  HoldUps reloads_;
  std::vector<Output> entries_;
  int peer_link_faults_ = 0;
};

}  // namespace zor::test
