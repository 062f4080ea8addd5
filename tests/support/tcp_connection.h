// The TCP behind TcpClient: every segment acknowledged at once, out-of-order data kept,
// a fixed retransmission time and no congestion control. Tests use TcpClient instead.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/packets.h"

namespace zor::test {

// The peer is held by plain pointer, so a declaration is enough here. Orphan() clears that pointer
// when the peer goes away.
class NetPeer;

class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
 public:
  enum class Event { kNone, kAccepted };

  // Makes a connection with no peer: reset_ is true from the start, so finished() is true and
  // established() is false.
  TcpConnection() : reset_(true) {}
  TcpConnection(NetPeer& peer, uint16_t local_port, Ipv4 remote, uint16_t remote_port,
                uint32_t initial_sequence);

  void Open();
  void Answer(const TcpSegment& syn);
  Event Receive(const TcpSegment& segment);

  void Send(std::string_view data);
  void Close();
  void Abort();
  void Stall(size_t room) { room_ = room; }
  void Resume();
  void OnReceive(std::function<void()> handler) { handler_ = std::move(handler); }
  // The peer is going away.
  void Orphan() { peer_ = nullptr; }

  NetPeer* peer() const { return peer_; }
  std::string& received() { return received_; }
  size_t unacknowledged() const;
  // The SYN takes position 0, so acknowledged_ rises above 0 once it is acknowledged. This does
  // not look at reset_.
  bool established() const { return acknowledged_ > 0; }
  bool remote_closed() const { return remote_closed_; }
  bool reset() const { return reset_; }
  // A reset ends both directions at once; otherwise both sides must have closed. It does not look
  // at acknowledged_, so sent data may still be waiting for its acknowledgement.
  bool finished() const { return reset_ || (remote_closed_ && closing_); }
  uint16_t local_port() const { return local_port_; }
  Ipv4 remote() const { return remote_; }
  uint16_t remote_port() const { return remote_port_; }

 private:
  // Positions in either stream count from its SYN, at 0, and do not wrap.
  using Position = int64_t;

  // queue_ begins at position queue_start_, which is 1 at first because the SYN holds 0. Three
  // queued bytes then fill 1 to 3, and data_end() is 4.
  Position data_end() const { return queue_start_ + std::ssize(queue_); }
  // The FIN takes one position after the data, so in the same case stream_end() is 5 once closing_
  // is set.
  Position stream_end() const { return data_end() + (closing_ ? 1 : 0); }

  void TakeSyn(const TcpSegment& syn);
  void TakeAcknowledgement(const TcpSegment& segment);
  void TakeData(const TcpSegment& segment);
  void Transmit();
  Position SendFrom(Position position, Position limit);
  void Emit(Position position, uint8_t flags, std::string_view data = {});
  void RestartTimer();
  void Notify();

  NetPeer* peer_ = nullptr;
  uint16_t local_port_ = 0;
  Ipv4 remote_;
  uint16_t remote_port_ = 0;
  bool passive_ = false;
  bool reset_ = false;

  uint32_t initial_sequence_ = 0;
  std::string queue_;
  Position queue_start_ = 1;
  Position acknowledged_ = 0;
  Position next_ = 0;
  Position highest_sent_ = 0;
  Position recovering_until_ = 0;
  Position send_window_ = 0;
  Position segment_size_ = 536;
  int duplicate_acks_ = 0;
  bool closing_ = false;
  uint64_t timer_generation_ = 0;
  bool timer_running_ = false;

  // Empty rather than 0 before it is set, since 0 is a valid sequence number.
  std::optional<uint32_t> remote_sequence_;
  Position expected_ = 1;
  std::map<Position, std::string> early_;
  std::optional<Position> remote_fin_;
  bool remote_closed_ = false;
  std::optional<size_t> room_;  // While stalled.
  std::string received_;
  std::function<void()> handler_;
};

}  // namespace zor::test
