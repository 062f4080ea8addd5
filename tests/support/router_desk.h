// An engineer's desk beside a rack: a workstation on its network, and an analyser on its card
// links.
//
//   Rig rig(SlavePair());
//   RouterDesk desk(rig);
//   ASSERT_TRUE(desk.WaitUntilSettled());
//   TcpClient brimal = desk.Connect();
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/frame/backplane.h"
#include "tests/support/net_peer.h"
#include "tests/support/rig.h"

namespace zor::test {

inline constexpr uint16_t kBrimalPort1 = 3737;
inline constexpr uint16_t kBrimalPort2 = 3738;

// Racks without a system controller, whose serial ports speak Brimal.
sim::RackOptions SlavePair(sim::FrameKind frame = sim::FrameKind::kSingle);
sim::RackOptions LoneSlave(sim::FrameKind frame = sim::FrameKind::kSingle);

// FrameConfig.zeld. With `mixed_references`, outputs from 289 to 576 switch on the 60 Hz reference.
std::string FrameConfig(sim::FrameKind frame, bool mixed_references);

// The last source that the ".UV" tallies in `text` give each destination, as the wire counts.
std::map<int, int> VideoTallies(std::string_view text);

class RouterDesk : Pinned {
 public:
  // One crosspoint of a packet on a card link, counted from 1.
  struct Switch {
    Time time;
    Position link;
    int dest;
    int source;
  };

  explicit RouterDesk(Rig& rig);
  ~RouterDesk();

  // Whether that controller has addressed the cards in the last moments.
  bool IsDriving(Position position) const;
  // Since when it has done so without a pause; nothing while it does not.
  std::optional<Time> DrivingSince(Position position) const;

  // What keeps the cards from having settled since `since`, or nothing if one controller has
  // driven them all the while and set none of them up.
  std::optional<std::string> Unsettled(Time since) const;

  // Runs the rack until a controller drives the cards and has finished setting them up, and then
  // forgets the switches seen so far.
  [[nodiscard]] bool WaitUntilSettled(Time limit = 120s);

  // A connection to a Brimal port that the controller has begun to serve.
  TcpClient Connect(Position position = Position::kTop, uint16_t port = kBrimalPort1);

  // Sends a line, to which it adds the CR, and returns the next line that arrives, without its CR.
  static std::string Ask(TcpClient& client, std::string_view line);

  // The input that an output really shows.
  std::optional<int> Trace(int output) const { return backplane().Trace(output); }

  // Runs the rack until just after the next sync pulse of the 50 Hz reference.
  void RunToStartOfFrame();

  // When a card was last given a setting or a route.
  Time last_set_up() const { return last_set_up_; }

  NetPeer& workstation() { return workstation_; }
  sim::Backplane& backplane() const { return rig_.rack().device<sim::Backplane>(); }
  std::vector<Switch>& switches() { return switches_; }

 private:
  Rig& rig_;
  NetPeer workstation_;
  std::array<std::optional<Time>, 2> last_request_;  // By position.
  std::array<Time, 2> first_request_{};              // Of the requests without a pause.
  Time last_set_up_{};
  std::vector<Switch> switches_;
};

}  // namespace zor::test
