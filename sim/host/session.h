#pragma once

#include <optional>
#include <string>

#include "sim/host/card_link_log.h"
#include "sim/host/control_socket.h"
#include "sim/host/network_bridge.h"
#include "sim/host/start_watch.h"
#include "sim/host/terminals.h"
#include "sim/rack.h"

namespace zor::sim {

// The options of `run` that concern the workstation's side.
struct RunOptions {
  std::string address = "127.0.0.1";
  std::string tap;
  std::string pcap;
  std::string card_log;
  double warm_up_seconds = 60;
  double speed = 1;
};

// A rack that runs for people: bridged to the workstation and paced to its clock.
class Session : Pinned {
 public:
  // Throws Error.
  Session(RackOptions rack_options, RunOptions options);

  // Warms up, says how to reach the rack, and runs until `quit` or a signal.
  void Run();

 private:
  void AddCommands();
  void PollBridges();
  void RunFlatOut(double seconds);
  void RunPaced();
  void PrintDirections();
  void PrintStarts();
  bool stopping() const;

  const RunOptions options_;
  Rack rack_;
  StartWatch starts_;
  std::optional<CardLinkLog> card_log_;
  NetworkBridge network_;
  PseudoTerminals terminals_;
  ControlSocket control_;
  std::optional<AttachedConsole> console_;
  bool quit_ = false;
  bool ready_ = false;
};

}  // namespace zor::sim
