// The stack alone on the kernel, with a host on unit 0's wire that sends and sees raw packets.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "net/address.h"
#include "sim/frame/ethernet_segment.h"
#include "tests/support/bare_stack.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/packets.h"

namespace zor::test {

// Unit n is 10.20.n.201/24, and unit 2 the primary interface.
inline constexpr Ipv4 kOwn = "10.20.0.201";
inline constexpr Ipv4 kHost = "10.20.0.254";
inline constexpr std::string_view kHostMac{"\x02\x00\x00\x00\x00\x99", 6};

// What the three receive rings leave of the pool.
inline constexpr int kSpareBuffers = 64;

constexpr in_addr Address(Ipv4 address) { return {address.value}; }

std::string ArpPacket(uint16_t operation, Ipv4 sender, Ipv4 target);
IpPacket EchoRequest(Ipv4 source, Ipv4 destination, const std::string& data = "ping");
// Encoded packet `bytes` with some header bytes replaced, and the checksum right again.
std::string WithHeaderBytes(std::string bytes, size_t offset, const std::string& replacement);

// Everything but `Run` is for use inside a body.
class StackRig : public KernelRig {
 public:
  explicit StackRig(sim::RackOptions options = OneController());

  // Starts the stack, if this is the first body, and runs `body`.
  void Run(const std::function<void()>& body, Time limit = 120s);

  // Each lets the stack deal with what it sends, unless `settle` is false.
  void SendFrame(const std::string& frame, bool settle = true);
  void SendRaw(uint16_t type, const std::string& payload, bool settle = true);
  void Send(const IpPacket& packet, bool settle = true);
  void SendUdp(uint16_t port, const std::string& data, Ipv4 to = kOwn);
  static void Settle();

  // The oldest frame, or IP packet, that unit 0 has sent and the test has not taken.
  std::optional<std::string> TakeFrame();
  std::optional<IpPacket> TakePacket();
  void Forget() { frames_.clear(); }

  bool AnswersPing();
  bool Printed(std::string_view text) { return Contains(console().Read(), text); }

  // Whether the host answers ARP, for any address. The requests are then not kept.
  bool answer_arp = true;
  MfeParameters driver = kPlainDriver;

 private:
  void Receive(std::string frame);

  sim::EthernetPort port_;
  std::deque<std::string> frames_;
  std::string own_mac_;
};

}  // namespace zor::test
