// A rack on air, with a control system on each of its kinds of port. The top controller runs the
// firmware that is linked into this program, so that its pools can be read.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>

#include "sim/core/random.h"
#include "tests/faults/client.h"
#include "tests/faults/ledger.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/router_desk.h"

namespace zor::test {

// As "12.3 s".
std::string Seconds(Time time);

// How long requests may still lag once the peer link is sound or a configuration is active: a
// take that came more than five frames after its frame waits a second for its frame count.
inline constexpr Time kShortHoldUp = 3s;

class Station : Pinned {
 public:
  // Odd seeds get the full frame; seeds 2 and 3, 6 and 7 and so on, slave mode.
  explicit Station(uint64_t seed);

  // Prints a line of the run's diary.
  void Log(const std::string& text);

  // Each start finds the millisecond count at 0, or shortly before it wraps or changes its sign.
  void PowerOn(sim::Controller& controller);
  void PowerOff(sim::Controller& controller);
  // Whether it has finished starting since it was last switched on, as an operator would see it:
  // its own Brimal ports have answered an interrogation. Its system controller starts after that.
  bool IsRunning(const sim::Controller& controller) const;
  // Learns from the clients which controllers have finished starting, and asks those that have
  // not yet, once a second. To be called after the clients have been polled.
  void FollowStarts();
  // Why a controller that is on does not count as running, for a failure's message.
  std::string DescribeStart(const sim::Controller& controller);
  // How often it should have started.
  int starts(const sim::Controller& controller) const { return starts_[controller.index()]; }

  // Who holds control, as an operator sees it: LED 2 of a controller that has started. A term of
  // control ends when it goes dark, or the controller loses power. Sampled every few milliseconds.
  void FollowControl();
  // The term in which the controller holds control, if it does now.
  std::optional<int> Term(const sim::Controller& controller);
  // How often both were in control at once, and for how long, for the diary.
  std::string DescribeSplits() const;

  // Reads what the consoles have printed since the last call. While a controller reconfigures, the
  // requests are held up, as far as the ledger knows.
  void ReadConsoles();
  // Whether, by its console, the controller has a frame configuration loaded that waits to be
  // activated, or has activated one so lately that the standby may not have realigned yet.
  bool IsReconfiguring(const sim::Controller& controller);

  // From `low` to `high`, both included.
  int Pick(int low, int high) { return low + static_cast<int>(random.Below(high - low + 1)); }
  // Spread evenly over the orders of magnitude.
  Time PickTime(Time shortest, Time longest);
  Client& PickClient() { return clients[random.Below(clients.size())]; }
  sim::Controller& PickController() { return random.Chance(0.5) ? rig.top() : rig.bottom(); }
  sim::Controller& PeerOf(const sim::Controller& controller) {
    return *rig.rack().controllers()[1 - controller.index()];
  }

  const sim::RackOptions& options() { return rig.rack().options(); }

  // When the peer link was last repaired, if it ever failed.
  std::optional<Time> peer_link_repaired_at;

  sim::Random random;
  KernelRig rig;
  RouterDesk desk{rig};
  // The single frame's configuration gives every output a redundant path, the full frame's none.
  Ledger ledger{desk.backplane().outputs(), options().frame == sim::FrameKind::kSingle};
  std::deque<Client> clients;

 private:
  // How long it has been on, as "12.3 s".
  std::string TimeOn(const sim::Controller& controller);

  std::array<int, 2> starts_{1, 1};
  std::array<bool, 2> in_control_{};
  std::array<int, 2> terms_{};
  std::optional<Time> split_began_;
  int splits_ = 0;
  Time split_time_{};
  sim::Timer control_timer_;
  bool reconfiguring_ = false;
  std::array<Time, 2> started_at_{};
  std::array<bool, 2> running_{};
  std::array<Time, 2> next_question_{};

  struct Configuration {
    size_t read = 0;  // Of the console's text.
    bool loaded = false;
    Time activated{};
  };
  std::array<Configuration, 2> configurations_{};
};

}  // namespace zor::test
