// A control system on one Brimal port: it reconnects when it must, asks for the routes each time,
// and believes the last thing that it was told. It never waits, so events may call it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sim/frame/backplane.h"
#include "tests/support/net_peer.h"

namespace zor::test {

class Client : Pinned {
 public:
  static constexpr uint16_t kSerialPort = 0;  // S5, which answers on the standby too.

  Client(sim::Controller& controller, NetPeer& workstation, uint16_t port, int outputs);

  // To be called every few frames.
  void Poll();

  // Hears each value that the client is told of a destination, in a tally or an answer: its source
  // on level 'V', its mode on 'A', its lock on 'B'.
  std::function<void(const Client&, int dest, char level, int value)> told;
  // The same of level 'V', and whether it came in a tally (".U") rather than an answer. Both are
  // called before `sources()` holds the new value, which tells a tally that repeats what the
  // client knew.
  std::function<void(const Client&, int dest, int value, bool tally)> told_source;

  // Adds the CR. Returns false, and sends nothing, while there is no connection.
  bool Send(const std::string& line);
  // Sends "are you there?".
  void Ping();
  bool ping_answered() const { return ping_answered_; }

  // These do nothing to a serial line.
  void Stall(size_t room);
  void Resume();
  // Whether the client may not yet have read all that its controller has sent it, and so may
  // believe a value that a later tally has replaced: it has stopped reading, or read again less
  // than `catch_up` ago, as the controller may wait for a window probe to send the rest.
  bool MayLag(Time catch_up) const;
  // Ends the connection in the middle of `fragment`, by a reset or by opening another over it.
  void Drop(std::string_view fragment, bool reset);
  // Reads that connection to its end: TCP keeps a socket for as long as a stalled peer lives.
  void CloseDropped();

  // The controller is gone, with all that it was sent.
  void NotePowerLoss();

  sim::Controller& controller() const { return controller_; }
  std::string name() const;
  bool is_serial() const { return port_ == kSerialPort; }
  bool on_system_controller() const;
  // Changes whenever lines that were sent may have been lost.
  int session() const { return session_; }
  Time last_tally() const { return last_tally_; }
  // When the controller last answered an interrogation here, which a port of the frame controller
  // refuses until the routes are in step with the peer. Never, on a port of the system controller.
  Time last_route_answer() const { return last_route_answer_; }

  // Whether the port is told of redundancy modes and monitor destinations. The system controller's
  // ports are told only of level V of the outputs, which is all that a new card's router00.zeld
  // maps; the frame controller's ports (3737, 3738 and S5) are told of every level.
  bool tells_every_level() const { return !on_system_controller(); }

  // By destination, as the wire counts: level V of outputs and monitor destinations, level A of
  // outputs (their redundancy modes), and locks.
  const std::map<int, int>& sources() const { return sources_; }
  const std::map<int, int>& modes() const { return modes_; }
  const std::map<int, int>& locks() const { return locks_; }

 private:
  Time now() const { return controller_.scheduler().now(); }
  void Connect();
  void EndSession();
  void Hear(std::string_view text);
  void HearLine(const char* line);
  // Asks for the monitor destinations. A list may run past the outputs of the full frame to its
  // monitor destinations, or end with them; an interrogation of each answers either way.
  std::string AskMonitors();
  // Whether a bare ".A" answers such a list, which has nothing to list, rather than a ping.
  bool HearEmptyList(std::string_view text);

  sim::Controller& controller_;
  NetPeer& workstation_;
  const uint16_t port_;
  const int outputs_;
  TcpClient tcp_;
  TcpClient abandoned_;
  bool open_ = false;
  Time next_attempt_{};
  int session_ = 0;
  std::string line_;
  bool ping_answered_ = false;
  int lists_unanswered_ = 0;
  Time last_tally_{};
  Time last_route_answer_{};
  bool stalled_ = false;
  std::optional<Time> resumed_at_;
  std::map<int, int> sources_;
  std::map<int, int> modes_;
  std::map<int, int> locks_;
};

// Only destinations 1 to this are ever locked.
inline constexpr int kLockable = 16;

}  // namespace zor::test
