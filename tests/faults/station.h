// A rack on air, with a control system on each of its kinds of port. The top controller runs the
// firmware that is linked into this program, so that its pools can be read.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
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
// TCP backs its resends off to a minute, and its window probes too.
inline constexpr Time kTcpHoldUp = 75s;
// A card that was pulled, silent, slow or babbling, or a broken crosspoint port, may leave its
// outputs wrong until the poll has found it again and set it up, a sweep later.
inline constexpr Time kCardRecovery = 30s;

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
  // When it was last switched on.
  Time powered_on_at(const sim::Controller& controller) const {
    return started_at_[controller.index()];
  }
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

  // The sources that the operators take, from 1.
  int sources() const { return sources_; }
  // In master mode the system controller's router00.zeld leaves one band of 16 inputs unmapped,
  // the highest that the operators take or the 16 below them. Its ports are told nothing of an
  // output that shows such an input, and take none.
  struct Band {
    int first;
    int last;
  };
  Band UnmappedBand(int band);
  // A map that leaves that band out, and otherwise maps one to one.
  std::string RouterMap(int band);
  // The band that router00.zeld leaves out now, and whether either may be, since a map that
  // differs was uploaded: each system controller reads it when it reloads.
  int map_band = 0;
  bool map_changed = false;
  bool MayBeUnmapped(int input);

  // Counts something that an upset did, for the diary, and says so in it.
  void Count(const std::string& kind) {
    ++counts_[kind];
    Log(kind);
  }
  std::string DescribeCounts() const;

  // When the peer link was last repaired, if it ever failed, and how many of its faults last.
  std::optional<Time> peer_link_repaired_at;
  int peer_link_faults = 0;

  // A card is pulled, silent, slow or babbling, or a crosspoint port is broken: from now on, or
  // no longer.
  void BeginCardTrouble() {
    ++card_troubles_;
    NoteCardTrouble();
  }
  void EndCardTrouble() {
    --card_troubles_;
    NoteCardTrouble();
  }
  // Whether a card was in trouble at any time since then.
  bool CardTroubleSince(Time time) const { return card_troubles_ > 0 || card_trouble_at_ >= time; }
  // When a controller last gained control after a card had been in trouble while none was in
  // control, or less than a card's recovery before the one in control lost it, if one has: none
  // could set that card up meanwhile, and a blank card is set up when the set-up visits it.
  std::optional<Time> unattended_trouble_met_at() const { return unattended_trouble_met_at_; }

  // Something sets the cards up: a change of control, the repair of a split, a peer that has
  // started, an activation. Called with its kind, from the run's own waits.
  std::function<void(const std::string& kind)> set_up_begins;
  void NoteSetUp(const std::string& kind) {
    if (set_up_begins) set_up_begins(kind);
  }

  // What an upset does later, outside the event loop, as the run passes time: by when.
  void Later(Time after, std::function<void()> action) {
    later_.emplace(rig.now() + after, std::move(action));
  }
  // Does what is due.
  void RunLater();

  sim::Random random;
  KernelRig rig;
  RouterDesk desk{rig};
  // The single frame's configuration gives every output a redundant path, the full frame's none.
  Ledger ledger{desk.backplane().outputs(), options().frame == sim::FrameKind::kSingle};
  std::deque<Client> clients;

 private:
  // How long it has been on, as "12.3 s".
  std::string TimeOn(const sim::Controller& controller);
  void NoteCardTrouble();

  int sources_ = 0;
  std::map<std::string, int> counts_;
  int card_troubles_ = 0;
  Time card_trouble_at_ = Time::min();
  bool unattended_trouble_ = false;
  std::optional<Time> unattended_trouble_met_at_;
  std::multimap<Time, std::function<void()>> later_;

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
