// For tests of the signal path: a rack in slave mode, a control system connected to it,
// and the backplane as the witness. Numbers count from 1, as on the wire.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/frame/backplane.h"
#include "tests/support/net_peer.h"
#include "tests/support/rig.h"

namespace zor::test {

// Options for a rack in slave mode.
sim::RackOptions SlaveRack(int controllers = 1, sim::FrameKind frame = sim::FrameKind::kSingle);

// The same with a configuration of 36 outputs, which starts sooner, and no monitor card unless
// `extra` objects say otherwise. Outputs 1 and 2 share redundant port 1.
sim::RackOptions SmallRouter(const std::string& extra = "");

class FrameBench {
 public:
  static constexpr int kDark = 0;
  static constexpr int kNoSource = 10000;

  // Runs the rack until the top controller has set up every card, then connects to it.
  explicit FrameBench(Rig& rig);

  // Runs the rack until the controller in control has no card left to set up.
  void AwaitCards();
  // Runs it until that controller has begun to watch redundant outputs.
  void AwaitRedundancyChecks();
  void Connect(Ipv4 controller);
  // Gives the top controller a new FrameConfig.zeld by FTP, and has it loaded.
  void Reconfigure(const std::string& file);

  // Each takes a level ('V' or 'A') and waits for the tally; a test failure if none comes.
  void Take(int dest, int source, char level = 'V');
  // Source i for destination i + 1.
  void TakeAll(const std::vector<int>& sources);
  [[nodiscard]] bool Tallies(int dest, int source, char level = 'V', Time limit = 5s);
  int Interrogate(int dest, char level = 'V');

  // The input that an output shows, or kDark.
  int Trace(int output) const { return backplane.Trace(output).value_or(kDark); }
  std::vector<int> TraceAll(size_t outputs) const;

  Rig& rig;
  sim::Backplane& backplane;
  NetPeer peer;
  TcpClient client;

 private:
  // Sweeps of the first frame since a card was last identified.
  std::shared_ptr<int> quiet_sweeps_ = std::make_shared<int>(0);
};

}  // namespace zor::test
