// A stranger on the control network must not disturb what is on air.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/router_desk.h"
#include "tests/support/snmp_manager.h"

namespace zor::test {
namespace {

constexpr Time kFrame = 40ms;
constexpr Time kGap = 500us;
constexpr Ipv4 kStranger = "10.20.0.9";

// Sends `make(0)`, `make(1)`, ... to the top controller, for as long as it lives.
class Flood {
 public:
  using Maker = std::function<std::string(uint32_t count)>;

  Flood(Rig& rig, uint16_t type, Maker make)
      : peer_(rig, kStranger),
        target_(peer_.Resolve(kTopAddress)),
        type_(type),
        make_(std::move(make)) {
    Send(0);
  }

 private:
  // Each packet schedules the next after kGap, so 80 go out in each kFrame. The callback holds
  // `this`: a Flood has to stay where it was built.
  void Send(uint32_t count) {
    peer_.SendFrame(EthernetFrame(target_, peer_.mac(), type_, make_(count)));
    peer_.After(kGap, [this, count] { Send(count + 1); });
  }

  // Declared first, since `target_` is resolved through it while the object is built.
  NetPeer peer_;
  std::string target_;
  uint16_t type_;
  Maker make_;
};

std::string Ping(Ipv4 source) {
  // The checksum 0xf7ff and the type word 0x0800 add up to 0xffff, and the rest is 0, so this ping
  // is valid.
  return IpPacket{source, kTopAddress, kIcmpProtocol, Be32(0x0800f7ff) + Be32(0)}.Encode();
}

// With a 20-byte IP header, a change at byte 8 spoils the IP checksum, and one at byte 24, four
// bytes into the ICMP part, spoils only that of ICMP.
std::string DamagedPing(size_t at) {
  std::string bytes = Ping(kStranger);
  bytes[at] ^= 1;
  return bytes;
}

std::string PingFromAbsentHost(uint32_t count) {
  // Cycles through 150 senders, .10 to .159 on the stranger's network, which do not answer when
  // the controller looks for them.
  return Ping(Ipv4(kStranger.value + 1 + count % 150));
}

std::string FirstFragment(uint32_t count) {
  const auto id = static_cast<uint16_t>(count);
  // 0x2000 is the flag for more fragments, at offset 0. The rest never follows, and the changing
  // id makes each one a new datagram to hold, until the id wraps after 65536.
  return IpPacket{kStranger, kTopAddress, kUdpProtocol, "12345678", id, 0x2000}.Encode();
}

std::string ShortConfigurationCall(uint32_t) {
  const std::string call = PackWords({1, 0, 2, 0x20000000, 2, 80, 0, 0, 0, 0});
  return UdpDatagram{kStranger, 1, "255.255.255.255", 17764, call}.Encode().Encode();
}

// As many bindings as a request may have, each for a cell of the controller's subtree.
Flood::Maker SnmpRequests(SnmpVerb verb, const std::string& cell, const SnmpData& value = {}) {
  const std::vector<SnmpBinding> bindings(16, {"1.3.6.1.4.1.99917.50.58." + cell, value});
  // Encoded once and copied into the lambda, so the same request goes out whatever the count.
  const std::string request = MakeSnmpRequest(verb, "granite", bindings);
  return [=](uint32_t) {
    return UdpDatagram{kStranger, 1, kTopAddress, 161, request}.Encode().Encode();
  };
}

TEST(Flood, TakesKeepTheirFrame) {
  const struct {
    const char* name;
    Flood::Maker make;
    const char* report = "";
    uint16_t type = kIpv4EtherType;
  } kFloods[] = {
      {"IP checksum", [](uint32_t) { return DamagedPing(8); }, "ip_input: checksum failed"},
      {"ICMP checksum", [](uint32_t) { return DamagedPing(24); }, "icmp_input: checksum error"},
      {"ARP hardware", [](uint32_t) { return Be16(6); }, "is wrong 6/0", kArpEtherType},
      {"configuration call", ShortConfigurationCall, "Invalid msg len 0"},
      {"absent hosts", PingFromAbsentHost},
      {"SNMP reads over the card link", SnmpRequests(SnmpVerb::kGet, "3.10.1.3.1")},
      {"SNMP writes of a mode", SnmpRequests(SnmpVerb::kSet, "3.13.1.3.9", 1)},
      {"SNMP writes to the NV store", SnmpRequests(SnmpVerb::kSet, "4.1.1.2.1", 0)},
      {"fragments", FirstFragment},
      {"absent hosts, while the fragments are held", PingFromAbsentHost},
  };
  Rig rig(SlavePair());
  RouterDesk desk(rig);
  ASSERT_TRUE(desk.WaitUntilSettled());
  // By the standby, so that each take also has to cross the link between the controllers.
  TcpClient client = desk.Connect(Position::kBottom);
  // Raised before each take, so the ten floods of ten takes use sources 2 to 101, and none repeats
  // what is already routed.
  int source = 1;
  for (const auto& [name, make, report, type] : kFloods) {
    SCOPED_TRACE(name);
    const Flood flood(rig, type, make);
    for (int take = 0; take < 10; ++take) {
      const Time sent = rig.now();
      client.Send(".SV1," + std::to_string(++source) + "\r");
      rig.RunFor(3 * kFrame + 7ms);  // Each take finds the frame in another phase.
      ASSERT_EQ(desk.switches().size(), 1u);
      // Emptied for the next take, whose check for exactly one switch must not see this one.
      const RouterDesk::Switch seen = std::exchange(desk.switches(), {}).front();
      EXPECT_EQ(seen.link, Position::kTop);
      EXPECT_EQ(seen.source, source);
      EXPECT_LE(seen.time - sent, 2 * kFrame + 5ms);
    }
    EXPECT_TRUE(Contains(rig.console().Read(), report));
  }
}

}  // namespace
}  // namespace zor::test
