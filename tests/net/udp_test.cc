// UDP endpoints and their multicast memberships.

#include "net/udp.h"

#include <gtest/gtest.h>

#include "kernel/timer.h"
#include "tests/net/stack_rig.h"

namespace zor::test {
namespace {

// Exercises UDP sockets and multicast membership against a rig that stands in for the wire,
// checking what arrives at a socket and the bytes of what is sent. Each test builds a StackRig and
// runs its body inside rig.Run. Incoming traffic is injected with the rig's send calls and read
// back through Endpoint::Take, while outgoing traffic is fetched with TakeFrame or TakePacket.
// Sending may finish later than the call, so the tests settle the rig or sleep before they look
// for frames.
constexpr uint8_t kIgmpProtocol = 2;
constexpr Ipv4 kGroup = "239.255.1.2";
// The low 23 bits of the group follow the prefix 01:00:5e, so 255.1.2 becomes 7f:01:02. The length
// is explicit because the second byte is zero and would end a C string.
constexpr std::string_view kGroupMac{"\x01\x00\x5e\x7f\x01\x02", 6};

// The socket is open exactly as long as the object's scope unless a test closes it sooner, so an
// inner block is enough to give up a membership.
struct Endpoint : udp_socket_t {
  Endpoint() { udp_socket(this); }
  explicit Endpoint(const sockaddr& address) : Endpoint() { EXPECT_EQ(udp_bind(this, address), 0); }
  ~Endpoint() { udp_close(this); }

  // Shrinks the buffer to the count received. The tests read an empty result as "nothing queued",
  // so they send no empty datagrams.
  std::string Take(size_t size = 2000) {
    std::string data(size, '\0');
    data.resize(udp_recvfrom(this, AsWritableBytes(data)));
    return data;
  }
  int Join(Ipv4 group, Ipv4 interface = kOwn) {
    return udp_setsockopt(this, UdpOption::kAddMembership,
                          MulticastRequest{Address(group), Address(interface)});
  }
};

TEST(Udp, APortBelongsToOneEndpoint) {
  StackRig rig;
  rig.Run([] {
    Endpoint taken({Address(kOwn), 49153});
    // Port 0 asks for a free port: the first gets 49152, and the second skips the taken 49153 and
    // gets 49154.
    Endpoint first(sockaddr{});
    Endpoint second(sockaddr{});
    EXPECT_EQ(udp_getsockname(&first).port, 49152);
    EXPECT_EQ(udp_getsockname(&second).port, 49154);
    // The second endpoint already has a port, but that is not what stops it: the bind below
    // succeeds once 49153 is free.
    EXPECT_EQ(udp_bind(&second, {MakeAddress(10, 20, 1, 201), 49153}), -1);
    udp_close(&taken);
    EXPECT_EQ(udp_bind(&second, {kAnyAddress, 49153}), 0);
    EXPECT_EQ(udp_bind_reserved(&first, {}), 0);
    EXPECT_LT(udp_getsockname(&first).port, 1024);
  });
}

TEST(Udp, SendsWithoutChecksumAndFromPortZeroWhenUnbound) {
  StackRig rig;
  rig.Run([&] {
    Endpoint endpoint;
    EXPECT_EQ(udp_sendto(&endpoint, AsBytes("hi"), {MakeAddress(10, 20, 0, 255), 9}), 2);
    rig.Settle();
    const std::string frame = rig.TakeFrame().value();
    EXPECT_TRUE(frame.starts_with(kBroadcastMac));
    EXPECT_EQ(frame[22], 64);
    EXPECT_EQ(Be32At(frame, 26), kOwn.value);
    // Source port 0 and destination 9 share the first word; length 10 (8 + 2) and checksum 0 share
    // the second. Headers and data make 14 + 20 + 8 + 2 = 44 bytes, and 16 zeros pad them to
    // Ethernet's minimum of 60.
    EXPECT_EQ(frame.substr(34), Be32(9) + Be32(10 << 16) + "hi" + std::string(16, '\0'));

    EXPECT_EQ(udp_sendto(&endpoint, AsBytes(std::string(1973, 'x')), {Address(kHost), 9}), -1);
    // A refused datagram must not keep a buffer.
    EXPECT_EQ(m_free_count(), kSpareBuffers);
  });
}

TEST(Udp, ReceivesItsAddressAndBroadcastsUpToItsLimit) {
  StackRig rig;
  rig.Run([&] {
    Endpoint endpoint({Address(kOwn), 5000});
    rig.SendUdp(5000, "other unit", "10.20.1.201");
    rig.SendUdp(5000, "everyone", "10.20.0.255");
    rig.SendUdp(5000, "cut short");
    EXPECT_EQ(endpoint.Take(), "everyone");
    // A short read discards the rest of the datagram, so the next Take finds nothing.
    EXPECT_EQ(endpoint.Take(3), "cut");
    EXPECT_EQ(endpoint.Take(), "");

    for (int i = 0; i < 20; ++i) rig.SendUdp(5000, std::string(972, 'x'));
    int queued = 0;
    while (!endpoint.Take().empty()) ++queued;
    EXPECT_EQ(queued, 16);
  });
}

TEST(Udp, ReachesItsOwnHost) {
  StackRig rig;
  rig.Run([&] {
    Endpoint endpoint({kAnyAddress, 5000});
    for (const in_addr address : {kLoopbackAddress, Address(kOwn)}) {
      udp_sendto(&endpoint, AsBytes("self"), {address, 5000});
      uint8_t buffer[8];
      sockaddr from;
      EXPECT_EQ(udp_recv(&endpoint, buffer, &from), 4);
      EXPECT_EQ(from, (sockaddr{address, 5000}));
    }
    rig.Settle();
    // Settling first gives a frame sent by mistake the time to show up.
    EXPECT_FALSE(rig.TakeFrame());
  });
}

TEST(Multicast, AMembershipOpensTheFilterAndIsLimitedToEight) {
  StackRig rig;
  rig.Run([&] {
    Endpoint endpoint({kAnyAddress, 5000});
    // Builds the frame by hand, so it reaches the stack whether or not the group is joined. Take
    // also empties the queue for the next call.
    const auto arrives = [&] {
      const IpPacket packet = UdpDatagram{kHost, 7, kGroup, 5000, "group"}.Encode();
      rig.SendFrame(EthernetFrame(kGroupMac, kHostMac, kIpv4EtherType, packet.Encode()));
      return endpoint.Take() == "group";
    };
    EXPECT_FALSE(arrives());
    EXPECT_EQ(endpoint.Join(kGroup, "10.20.0.7"), -1);
    EXPECT_EQ(endpoint.Join(kGroup), 0);
    EXPECT_TRUE(arrives());

    // Joining sends a report, and TakeFrame below must return the datagram instead.
    rig.Forget();
    udp_setsockopt(&endpoint, UdpOption::kMulticastInterface, Address(kOwn));
    udp_setsockopt(&endpoint, UdpOption::kMulticastTimeToLive, 3);
    udp_sendto(&endpoint, AsBytes("x"), {Address(kGroup), 9});
    rig.Settle();
    const std::string frame = rig.TakeFrame().value();
    EXPECT_TRUE(frame.starts_with(kGroupMac));
    EXPECT_EQ(frame[22], 3);

    udp_setsockopt(&endpoint, UdpOption::kDropMembership, MulticastRequest{Address(kGroup), {}});
    EXPECT_FALSE(arrives());
    // Counts from 224.0.1.0. Eight joins fit only because kGroup was dropped before.
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(endpoint.Join(Ipv4(0xe0000100 + i)), i < 8 ? 0 : -1);
  });
}

TEST(Multicast, ReportsUnlessAnotherHostHas) {
  StackRig rig;
  rig.Run([&] {
    // The types of the messages that are sent in the next 11 s.
    const auto sent = [&] {
      // Outlasts the 10 s within which IGMP lets a host answer a query.
      kthread_sleep_s(11);
      std::string types;
      while (const std::optional<IpPacket> packet = rig.TakePacket()) {
        EXPECT_EQ(InternetChecksum(packet->payload), 0);
        EXPECT_EQ(Be32At(packet->payload, 4), kGroup.value);
        // A leave (0x17) goes to all routers, a report (0x16) to the group itself.
        EXPECT_EQ(packet->destination, packet->payload[0] == 0x17 ? Ipv4("224.0.0.2") : kGroup);
        types += packet->payload[0];
      }
      return types;
    };
    const IpPacket query{kHost, kOwn, kIgmpProtocol, Be32(0x11000000) + Be32(0)};
    const IpPacket report{kHost, kGroup, kIgmpProtocol, Be32(0x16000000) + Be32(kGroup.value)};
    {
      Endpoint endpoint;
      endpoint.Join(kGroup);
      // A join is reported twice, in case the first report is lost.
      EXPECT_EQ(sent(), "\x16\x16");
      rig.Send(query);
      EXPECT_EQ(sent(), "\x16");
    }
    EXPECT_EQ(sent(), "\x17");
    {
      Endpoint endpoint;
      endpoint.Join(kGroup);
      // Another host's report cancels our second one. It also makes that host the last reporter,
      // so closing the endpoint sends no leave and one 0x16 remains.
      rig.Send(report);
    }
    EXPECT_EQ(sent(), "\x16");
  });
}

}  // namespace
}  // namespace zor::test
