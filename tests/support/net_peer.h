// A computer on one of the rack's Ethernet segments, in virtual time, with an address and
// a small TCP/IP stack of its own.
//
//   NetPeer peer(rig);
//   TcpClient console = peer.Connect(kTopAddress, 23);
//   console.Send("1\r");
//   EXPECT_TRUE(console.ReadUntil("> ").ends_with("> "));
//
// Calls that take a timeout run the rack until they can answer, so they belong in the
// test's own flow. Handlers (On...) run from the event loop and must not wait; use them
// to serve firmware code that the test is running.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/frame/ethernet_segment.h"
#include "tests/support/packets.h"
#include "tests/support/rig.h"
#include "tests/support/tcp_client.h"

namespace zor::test {

// Unit 0 of a rack as it leaves the factory.
inline constexpr Ipv4 kTopAddress = "10.20.0.201";
inline constexpr Ipv4 kBottomAddress = "10.20.0.202";
inline constexpr Ipv4 kWorkstationAddress = "10.20.0.254";

class NetPeer;

// A UDP port of a peer, which also takes broadcasts and multicasts.
class UdpPort {
 public:
  void SendTo(Ipv4 address, uint16_t port, std::string_view data);
  // The next datagram, or nothing after `timeout`.
  std::optional<UdpDatagram> Receive(Timeout timeout = kDefaultTimeout);
  // Everything that has arrived, without waiting.
  std::vector<UdpDatagram> TakeAll();
  // Hands datagrams to `handler` in place of queueing them.
  void OnDatagram(std::function<void(const UdpDatagram&)> handler);
  uint16_t port() const { return port_; }

 private:
  friend class NetPeer;
  UdpPort(NetPeer& peer, uint16_t port) : peer_(peer), port_(port) {}

  NetPeer& peer_;
  uint16_t port_;
  std::deque<UdpDatagram> queue_;
  std::function<void(const UdpDatagram&)> handler_;
};

class TcpListener {
 public:
  // The next connection; after `timeout`, one that is not connected().
  TcpClient Accept(Timeout timeout = kDefaultTimeout);
  // Hands connections to `handler` in place of queueing them.
  void OnAccept(std::function<void(TcpClient)> handler) { handler_ = std::move(handler); }
  uint16_t port() const { return port_; }

 private:
  friend class NetPeer;
  TcpListener(NetPeer& peer, uint16_t port) : peer_(peer), port_(port) {}

  NetPeer& peer_;
  uint16_t port_;
  std::deque<TcpClient> queue_;
  std::function<void(TcpClient)> handler_;
};

class NetPeer {
 public:
  // The netmask is 255.255.255.0, but every address is asked for by ARP.
  explicit NetPeer(sim::EthernetSegment& segment, Ipv4 address = kWorkstationAddress);
  // On the segment of network unit `unit` of a rig.
  explicit NetPeer(Rig& rig, Ipv4 address = kWorkstationAddress, int unit = 0)
      : NetPeer(rig.rack().device<sim::EthernetSegment>(unit), address) {}
  // Vanishes without a word to those it is connected to.
  ~NetPeer();

  // The result is connected(), or not if it was refused or `timeout` passed.
  TcpClient Connect(Ipv4 address, uint16_t port, Timeout timeout = kDefaultTimeout);
  // Starts to connect and returns at once; what is sent meanwhile is queued.
  TcpClient BeginConnect(Ipv4 address, uint16_t port);
  // Tries again while it is refused: for a server that is still starting.
  TcpClient ConnectWhenListening(Ipv4 address, uint16_t port,
                                 Timeout timeout = std::chrono::seconds(60));
  // Port 0 picks a free one. Both last as long as the peer, or until StopListening.
  TcpListener& Listen(uint16_t port = 0);
  UdpPort& Udp(uint16_t port = 0);
  void StopListening(uint16_t port) { listeners_.erase(port); }

  // Whether an echo request with `size` bytes of data comes back intact.
  bool Ping(Ipv4 address, size_t size = 56, Timeout timeout = std::chrono::seconds(2));

  // Sends a packet as it is, to the station that has its destination address. One too
  // long for a frame leaves in fragments.
  void SendIp(IpPacket packet);
  void SendFrame(std::string_view frame);
  // Shows `handler` every frame on the segment, whoever it is for.
  void OnFrame(std::function<void(std::string_view frame)> handler);
  // The six bytes of a station's Ethernet address; empty if it does not answer ARP.
  std::string Resolve(Ipv4 address, Timeout timeout = kDefaultTimeout);

  // Runs the rack, in steps of 250 us, until `done` holds or `timeout` has passed.
  bool WaitUntil(const std::function<bool()>& done, Timeout timeout = kDefaultTimeout);
  // Calls `action` from the event loop after `delay`, if the peer still exists.
  void After(Timeout delay, std::function<void()> action);

  void SetLinkUp(bool up) { port_.SetLinkUp(up); }
  Ipv4 address() const { return address_; }
  const std::string& mac() const { return mac_; }

 private:
  struct ConnectionKey {
    uint16_t local_port;
    Ipv4 remote;
    uint16_t remote_port;
    auto operator<=>(const ConnectionKey&) const = default;
  };

  void Receive(std::string_view frame);
  void ReceiveArp(std::string_view message);
  void ReceiveIcmp(const IpPacket& packet);
  void ReceiveUdp(const IpPacket& packet);
  void ReceiveTcp(const IpPacket& packet);
  void RefuseTcp(Ipv4 sender, const TcpSegment& segment);
  void OfferToListener(const std::shared_ptr<TcpConnection>& connection);
  std::shared_ptr<TcpConnection> NewConnection(const ConnectionKey& key);
  void SendArp(uint16_t operation, std::string_view to_mac, Ipv4 to_address);
  void AskFor(Ipv4 address, int tries);
  void Route(const IpPacket& packet);
  bool IsBroadcast(Ipv4 address) const;
  uint16_t FreePort();

  sim::Scheduler& scheduler_;
  Ipv4 address_;
  std::string mac_;
  sim::EthernetPort port_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::function<void(std::string_view)> frame_handler_;
  std::map<Ipv4, std::string> neighbours_;
  std::map<Ipv4, std::vector<std::string>> unresolved_;
  uint16_t next_id_ = 1;
  uint16_t next_port_;
  std::string last_echo_reply_;
  std::map<ConnectionKey, std::shared_ptr<TcpConnection>> connections_;
  std::map<uint16_t, std::unique_ptr<TcpListener>> listeners_;
  std::map<uint16_t, std::unique_ptr<UdpPort>> udp_ports_;
};

}  // namespace zor::test
