// Addresses, buffers, the driver, ARP, IP, ICMP and routes.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernel/rationed_print.h"
#include "kernel/timer.h"
#include "net/ether/fcc_driver.h"
#include "net/ifmgr.h"
#include "net/ip/route_manager.h"
#include "net/socket.h"
#include "net/udp.h"
#include "net/units.h"
#include "sim/board/fcc.h"
#include "tests/net/stack_rig.h"

namespace zor::test {
namespace {

constexpr uint16_t kMoreFragments = 0x2000;

// Sends from an endpoint that was never bound.
int SendTo(Ipv4 destination, std::string_view data = "x") {
  // Returns the byte count, 1 for the default data, or a negative number when there is no route,
  // which the route test relies on. The endpoint is closed at once, so a datagram held for ARP has
  // to outlive it.
  udp_socket_t endpoint;
  udp_socket(&endpoint);
  const int result = udp_sendto(&endpoint, AsBytes(data), {Address(destination), 9});
  udp_close(&endpoint);
  StackRig::Settle();
  return result;
}

// The strict parser takes the whole text or leaves its output alone, which the starting value 1
// reveals. The lenient one makes do with anything: missing parts become 0, other separators pass,
// and 256 comes out as 0.
TEST(AddressText, StrictAndLenientForms) {
  const struct {
    const char* text;
    bool strict;
    Ipv4 lenient;
  } kCases[] = {
      {"192.168.1.1", true, "192.168.1.1"},
      {"192.168.1.1:80", true, "192.168.1.1"},
      {"192.168.1", false, "192.168.1.0"},
      {"1..2.3", false, "1.0.2.3"},
      {"1-2-3-4", false, "1.2.3.4"},
      {"10", false, "10.0.0.0"},
      {"", false, "0.0.0.0"},
      {"256.1.1.1", false, "0.1.1.1"},
  };
  for (const auto& test : kCases) {
    in_addr address{1};
    EXPECT_EQ(inet_aton_strict(test.text, &address), test.strict) << test.text;
    EXPECT_EQ(address.s_addr, test.strict ? test.lenient.value : 1) << test.text;
    EXPECT_EQ(inet_addr(test.text).s_addr, test.lenient.value) << test.text;
  }
  EXPECT_EQ(inet_ntoa(kBroadcastAddress).view(), "255.255.255.255");
  EXPECT_EQ(ether_aton("00:11:22:aa:BB:5"), (MacAddress{0, 0x11, 0x22, 0xaa, 0xbb, 5}));
  for (const char* bad : {"00:11:22:33:44", "00-11-22-33-44-55", "00:11:22:33:44:100"}) {
    EXPECT_FALSE(ether_aton(bad)) << bad;
  }
}

TEST(PacketBuffers, AreReusedInTheOrderOfTheirReturn) {
  KernelRig rig;
  rig.Run([] {
    m_init(3, 0, 0);
    mbuf* const buffers[] = {m_get(), m_get(), m_get()};
    EXPECT_EQ(m_get(), nullptr);
    EXPECT_EQ(m_from_ptr(buffers[1]->data + kPacketDataSize - 1), buffers[1]);
    m_append_chain(buffers[2], buffers[0]);
    // The chain 2, 0 goes back head first and buffer 1 after it, so a free list that works as a
    // queue hands out 2, 0, 1; a stack would begin with 1.
    m_free_chain(buffers[2]);
    m_free_chain(buffers[1]);
    for (const int expected : {2, 0, 1}) EXPECT_EQ(m_get(), buffers[expected]);
  });
}

TEST(EthernetDriver, AUnitNeedsAValidAddress) {
  sim::RackOptions options = OneController();
  // An entry without a value leaves that variable unset. Unit 0 thus falls back to MAC, unit 1 has
  // no address, and unit 2 has one that is refused for its dashes. Such units are left out with a
  // message while unit 0 still starts.
  options.environment = {"MAC0", "MAC=2:0:0:0:0:1f", "MAC1", "MAC2=02-00-00-00-00-03"};
  StackRig rig(options);
  rig.Run([&] {
    EXPECT_TRUE(rig.AnswersPing());
    EXPECT_EQ(get_unit_count(), 1);
    EXPECT_EQ(get_mac_address(1), MacAddress{});
  });
  for (const char* line : {"MAC0 is 2.0.0.0.0.1f", "MAC1 not set, not initializing unit 1",
                           "error parsing MAC2 address, not initializing unit 2"}) {
    EXPECT_TRUE(Contains(rig.console().text(), line)) << line;
  }
}

TEST(EthernetDriver, QueuesBehindAFullRingAndDropsDamagedFrames) {
  sim::RackOptions options = OneController();
  options.environment = {"MAC2"};  // leaves buffers for more than a ring
  StackRig rig(options);
  rig.Run([&] {
    ASSERT_TRUE(rig.AnswersPing());
    const int spare = m_free_count();
    udp_socket_t endpoint;
    udp_socket(&endpoint);
    // Each datagram is filled with its own number, so the last byte of a frame tells which one it
    // is and the loop below can check that queueing kept the order.
    for (char i = 0; i < 110; ++i) {
      ASSERT_EQ(udp_sendto(&endpoint, AsBytes(std::string(1900, i)), {Address(kHost), 9}), 1900);
    }
    EXPECT_LT(m_free_count(), spare - 64);
    kthread_sleep_ms(30);
    for (char i = 0; i < 110; ++i) ASSERT_EQ(rig.TakeFrame().value_or("?").back(), i);
    udp_close(&endpoint);

    rig.top().device<sim::Fcc>(0).SpoilNextFrame();
    EXPECT_FALSE(rig.AnswersPing());
    // 1473 bytes of data with 8 of ICMP header and 20 of IP header make 1501, where an Ethernet
    // frame carries 1500.
    rig.Send(EchoRequest(kHost, kOwn, std::string(1473, 'x')));  // one byte too long
    rig.Send(EchoRequest(kHost, kOwn, std::string(9000, 'x')));
    EXPECT_FALSE(rig.TakeFrame());
    EXPECT_TRUE(rig.AnswersPing());
    EXPECT_EQ(m_free_count(), spare);
  });
}

TEST(EthernetDriver, AnnouncesItsAddressWhenAPhyReportsALink) {
  // A fake management bus with one PHY at address 16, the high byte of 0x1001. Register 1 is the
  // status register of the MII standard, and its bit 2, the 4 returned here, is the link state.
  // The request is completed inside Submit.
  struct Phy : MIIMBus {
    void Submit(MiimRequest* request) override {
      request->data = request->address == 0x1001 && up ? 4 : 0;
      request->done(request);
    }
    bool up = false;
  } phy;
  StackRig rig;
  rig.answer_arp = false;
  rig.driver = {.interrupt_level = 15, .phy_bus = &phy, .phy_address = 16};
  rig.Run([&] {
    kthread_sleep_ms(600);
    EXPECT_FALSE(rig.TakeFrame());
    phy.up = true;
    kthread_sleep_ms(600);
    EXPECT_TRUE(rig.Printed("mfe0 link up"));
    // The address is announced as an ARP request and then as a reply, both with the unit's own
    // address as the target. In a frame the operation is at 14 + 6 = 20 and the target address at
    // 14 + 24 = 38.
    for (const int operation : {1, 2}) {
      const std::string frame = rig.TakeFrame().value();
      EXPECT_EQ(Be16At(frame, 20), operation);
      EXPECT_EQ(Be32At(frame, 38), kOwn.value);
    }
  });
}

TEST(Arp, HoldsTheLatestPacketUntilTheAnswerAndForgetsInTime) {
  StackRig rig;
  rig.answer_arp = false;
  rig.Run(
      [&] {
        const auto takes_request = [&] {
          const std::string frame = rig.TakeFrame().value_or("");
          return frame.starts_with(kBroadcastMac) && Be32At(frame, 38) == kHost.value;
        };
        SendTo(kHost, "lost");
        EXPECT_TRUE(takes_request());
        kthread_sleep_ms(1100);
        EXPECT_EQ(m_free_count(), kSpareBuffers);

        // The newest packet replaces the one that was held, and it brings no second request, since
        // the address has only just been asked for.
        SendTo(kHost, "first");
        SendTo(kHost, "second");
        EXPECT_TRUE(takes_request());
        EXPECT_FALSE(rig.TakeFrame());
        rig.SendRaw(kArpEtherType, ArpPacket(1, kHost, kOwn));  // a question tells as much
        EXPECT_EQ(Be16At(rig.TakeFrame().value(), 20), 2);
        const std::string frame = rig.TakeFrame().value();
        EXPECT_TRUE(frame.starts_with(kHostMac));
        EXPECT_EQ(UdpDatagram::FromFrame(frame)->data, "second");

        // The entry still works after 895 s and is gone after 905, so its use at 895 s does not
        // renew it. This is why the run needs a limit of 1000 s.
        kthread_sleep_s(895);
        SendTo(kHost);
        EXPECT_TRUE(rig.TakePacket());
        kthread_sleep_s(10);
        // A question put to another address must not bring the expired entry back; if it did, the
        // datagram would go straight out instead of a request.
        rig.SendRaw(kArpEtherType, ArpPacket(1, kHost, "10.20.0.7"));  // teaches nothing
        SendTo(kHost);
        EXPECT_TRUE(takes_request());
      },
      1000s);
}

TEST(Arp, AFullTableGivesUpItsOldestEntry) {
  StackRig rig;
  rig.Run([&] {
    for (uint32_t i = 0; i < 1100; ++i) {
      rig.SendRaw(kArpEtherType, ArpPacket(2, Ipv4(0x0b000000 + i), kOwn), i % 16 == 0);
    }
    EXPECT_TRUE(rig.AnswersPing());
  });
}

TEST(Icmp, EchoesWithoutOptionsAndOnlyToItsOwnAddress) {
  StackRig rig;
  rig.Run([&] {
    const IpPacket request = EchoRequest(kHost, kOwn, std::string(1467, 'p'));
    std::string bytes = request.Encode().insert(20, "\x01\x01\x01\x01");
    // 0x46 says six words of header, 24 bytes, to make room for the four option bytes; 0x10 is a
    // type of service that the reply has to repeat. The reply has 0x45 and is 4 bytes shorter, so
    // the options are gone.
    rig.SendRaw(kIpv4EtherType, WithHeaderBytes(bytes, 0, "\x46\x10" + Be16(bytes.size())));
    const std::string frame = rig.TakeFrame().value();
    EXPECT_EQ(frame.substr(14, 4), "\x45\x10" + Be16(bytes.size() - 4));
    const IpPacket reply = IpPacket::Decode(frame.substr(14)).value();
    EXPECT_EQ(reply.destination, kHost);
    EXPECT_EQ(InternetChecksum(reply.payload), 0);
    EXPECT_EQ(reply.payload[0], 0);
    EXPECT_EQ(reply.payload.substr(4), request.payload.substr(4));

    for (const Ipv4 other : {Ipv4("10.20.0.255"), Ipv4("10.20.0.7"), Ipv4("127.0.0.1")}) {
      rig.Send(EchoRequest(kHost, other));
      EXPECT_FALSE(rig.TakeFrame()) << other;
    }
  });
}

TEST(Ip, DropsMalformedPacketsWithoutALeak) {
  const std::string ping = EchoRequest(kHost, kOwn).Encode();
  // Flips one bit and leaves the checksums as they were. WithHeaderBytes makes the header's right
  // again, so that its packets get past that check to the one meant.
  const auto damaged = [](std::string bytes, size_t offset) { return bytes[offset] ^= 1, bytes; };
  const std::string arp = ArpPacket(1, kHost, kOwn);
  // Many cases sit just past a limit. The ping is 32 bytes long: a total of 19 is less than the
  // 20-byte header, 47 is more than the 46 bytes to which Ethernet pads a short payload, and 27
  // leaves 7 for an ICMP header of 8. Offset 0x1fff is 8191 * 8 = 65528, and the 12 bytes after
  // the header would end at 65540. A length nibble of 15 asks for 60 bytes of header. Type 0x05dc
  // is 1500, still a length in 802.3 terms.
  const struct {
    const char* what;
    uint16_t type;
    std::string payload;
    const char* message = "";
  } kCases[] = {
      {"802.3", 0x05dc, ping},
      {"IPv6", 0x86dd, ping},
      {"version", kIpv4EtherType, WithHeaderBytes(ping, 0, "\x65")},
      {"short header", kIpv4EtherType, WithHeaderBytes(ping, 0, "\x44")},
      {"long header", kIpv4EtherType, WithHeaderBytes(ping, 0, "\x4f"), "headers incomplete"},
      {"total under header", kIpv4EtherType, WithHeaderBytes(ping, 2, Be16(19))},
      {"total past frame", kIpv4EtherType, WithHeaderBytes(ping, 2, Be16(47))},
      {"checksum", kIpv4EtherType, damaged(ping, 8), "ip_input: checksum failed: "},
      {"loopback source", kIpv4EtherType, EchoRequest("127.0.0.1", kOwn).Encode()},
      {"past 65535", kIpv4EtherType, WithHeaderBytes(ping, 6, Be16(0x1fff))},
      {"protocol", kIpv4EtherType, WithHeaderBytes(ping, 9, "\x2f")},
      {"short ICMP", kIpv4EtherType, WithHeaderBytes(ping, 2, Be16(27)), "icmp_input: too short"},
      {"ICMP checksum", kIpv4EtherType, damaged(ping, 30), "icmp_input: checksum error"},
      {"short IGMP", kIpv4EtherType, IpPacket{kHost, kOwn, 2, "\x11"}.Encode()},
      {"short UDP", kIpv4EtherType, IpPacket{kHost, kOwn, kUdpProtocol, "1234567"}.Encode()},
      {"short TCP", kIpv4EtherType, IpPacket{kHost, kOwn, kTcpProtocol, "1234567"}.Encode()},
      {"ARP hardware", kArpEtherType, Be16(6) + arp.substr(2), "is wrong 6/6"},
      {"ARP protocol", kArpEtherType, damaged(arp, 3), "protocol type/length is wrong"},
      {"ARP lengths", kArpEtherType, std::string(arp).replace(4, 2, "\xff\xff")},
  };
  StackRig rig;
  rig.Run([&] {
    for (const auto& test : kCases) {
      // Messages are rationed, so a case that expects one first lets the interval pass; otherwise
      // the print of an earlier case could suppress it.
      if (*test.message != '\0') kthread_sleep_for(kRationedPrintInterval);
      rig.SendRaw(test.type, test.payload);
      rig.Settle();
      EXPECT_FALSE(rig.TakeFrame()) << test.what;
      EXPECT_TRUE(rig.Printed(test.message)) << test.what;
      EXPECT_EQ(m_free_count(), kSpareBuffers) << test.what;
    }
    EXPECT_TRUE(rig.AnswersPing());
  });
}

TEST(Ip, ReassemblesInAnyOrderAndDropsWhatStaysIncomplete) {
  std::string data(4000, '\0');
  // The first term alone repeats after 256 bytes; the second shifts each block of 256 by one, so a
  // fragment put in the wrong place changes the data.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 256);
  const IpPacket whole = UdpDatagram{kHost, 7, kOwn, 5000, data}.Encode();
  using Pieces = std::vector<std::pair<size_t, size_t>>;
  const Pieces kOrders[] = {
      {{2800, 4008}, {1400, 2800}, {0, 1400}},
      {{0, 1400}, {0, 1400}, {2800, 4008}, {2800, 4008}, {1400, 2800}},
      {{1504, 1600}, {1704, 1800}, {1400, 2800}, {2704, 4008}, {0, 1464}},
      {{0, 3}, {0, 1400}, {1400, 2800}, {2800, 4008}},  // the UDP header in two buffers
  };
  StackRig rig;
  rig.Run([&] {
    udp_socket_t endpoint;
    udp_socket(&endpoint);
    udp_bind(&endpoint, {kAnyAddress, 5000});
    const auto send_pieces = [&](const Pieces& pieces) {
      for (const auto& [start, end] : pieces) {
        IpPacket fragment = whole;
        fragment.payload = whole.payload.substr(start, end - start);
        // The offset counts units of 8 bytes, so pieces start on multiples of 8. The piece from
        // 1400 to 2800 gets 175 and the flag, 0x20af; one that ends at 4008 goes without the flag
        // and so fixes the total length.
        fragment.fragment = start / 8 | (end < whole.payload.size() ? kMoreFragments : 0);
        rig.Send(fragment);
      }
    };
    std::string buffer(5000, '\0');
    for (const Pieces& order : kOrders) {
      send_pieces(order);
      sockaddr from;
      EXPECT_EQ(buffer.substr(0, udp_recvfrom(&endpoint, AsWritableBytes(buffer), &from)), data);
      EXPECT_EQ(from, (sockaddr{Address(kHost), 7}));
      // The orders share one IP identifier, so a fragment left over from one would mix with the
      // next; duplicates and overlapped pieces must be freed by now.
      EXPECT_EQ(m_free_count(), kSpareBuffers);
    }
    // The middle is missing. After 9 s the two pieces are still held; after 10.1 s they have been
    // given up.
    send_pieces({{0, 1400}, {2800, 4008}});
    kthread_sleep_ms(9000);
    EXPECT_EQ(m_free_count(), kSpareBuffers - 2);
    kthread_sleep_ms(1100);
    EXPECT_EQ(m_free_count(), kSpareBuffers);
    udp_close(&endpoint);
  });
}

TEST(Ip, NoQueueCanTakeTheLastBuffers) {
  StackRig rig;
  rig.Run([&] {
    udp_socket_t unread[3];
    for (uint16_t port = 1; udp_socket_t & endpoint : unread) {
      udp_socket(&endpoint);
      udp_bind(&endpoint, {kAnyAddress, port});
      // 210 datagrams for three sockets that read nothing, then 70 first fragments whose packets
      // are never finished, all against 64 spare buffers. The queues must stop early enough to
      // leave some for the ping and for the fourth socket's datagram.
      for (int i = 0; i < 70; ++i) rig.SendUdp(port, "x");
      ++port;
    }
    for (uint16_t id = 0; id < 70; ++id) {
      rig.Send({kHost, kOwn, kUdpProtocol, "fragment", id, kMoreFragments});
    }
    EXPECT_GE(m_free_count(), 8);
    EXPECT_TRUE(rig.AnswersPing());

    udp_socket_t attentive;
    udp_socket(&attentive);
    udp_bind(&attentive, {kAnyAddress, 100});
    rig.SendUdp(100, "take");
    uint8_t buffer[8];
    EXPECT_EQ(udp_recvfrom(&attentive, buffer), 4);
    udp_close(&attentive);
    for (udp_socket_t& endpoint : unread) udp_close(&endpoint);
  });
}

// Sound packets of every kind, damaged at random but with checksums that let them in.
TEST(Ip, SurvivesAFloodOfDamagedPackets) {
  StackRig rig;
  rig.Run(
      [&] {
        const int listener = socket();
        bind(listener, {kAnyAddress, 80});
        listen(listener, 5);
        udp_socket_t endpoint;
        udp_socket(&endpoint);
        udp_bind(&endpoint, {kAnyAddress, 80});

        std::mt19937 random(1);
        for (int i = 0; i < 6000; ++i) {
          TcpSegment syn{static_cast<uint16_t>(random() % 8), 80, 1, 1, TcpSegment::kSyn, 100};
          syn.options = Be32(0x020405b4) + Be32(0x01030307);
          const IpPacket kinds[] = {syn.Encode(kHost, kOwn), EchoRequest(kHost, kOwn),
                                    UdpDatagram{kHost, 7, kOwn, 80, "datagram"}.Encode(),
                                    IpPacket{kHost, kOwn, 2, Be32(0x11000000) + Be32(0)}};
          IpPacket packet = kinds[random() % std::size(kinds)];
          if (packet.protocol != kIcmpProtocol) {
            packet.payload[random() % packet.payload.size()] = static_cast<char>(random());
            if (random() % 4 == 0) packet.payload.resize(random() % 64);
          }
          if (packet.protocol == kTcpProtocol && packet.payload.size() >= 18) {
            // The sum covers its own field, which must be 0 while it is taken. Below 18 bytes the
            // field at 16 does not fit, and the segment goes out as it is.
            packet.payload.replace(16, 2, Be16(0));
            packet.payload.replace(
                16, 2, Be16(TransportChecksum(kHost, kOwn, kTcpProtocol, packet.payload)));
          }
          // Offsets of 0 to 24 bytes and just four identifiers let pieces of unrelated packets
          // meet in one reassembly.
          if (random() % 4 == 0) packet.fragment = random() & (kMoreFragments | 3);
          packet.id = random() % 4;
          rig.Send(packet, i % 100 == 0);
        }
        kthread_sleep_ms(500);
        EXPECT_TRUE(rig.AnswersPing());
        socket_close(listener);
        udp_close(&endpoint);
        // Longer than the ten seconds or so for which unfinished packets keep their fragments, so
        // no buffer may be held any more.
        kthread_sleep_s(11);
        EXPECT_EQ(m_free_count(), kSpareBuffers);
      },
      300s);
}

TEST(Ip, AUnitWithoutAnAddressMatchesNothingButAcceptsEverything) {
  StackRig rig;
  rig.Run([&] {
    udp_socket_t endpoint;
    udp_socket(&endpoint);
    udp_bind(&endpoint, {kAnyAddress, 9});
    uint8_t buffer[8];
    const auto accepts = [&](Ipv4 destination) {
      rig.SendUdp(9, "x", destination);
      return udp_recvfrom(&endpoint, buffer) == 1;
    };
    for (const char* own : {"10.20.1.201", "10.20.0.255", "10.20.0.0", "10.255.255.255",
                            "255.255.255.255", "0.0.0.0", "127.0.0.1"}) {
      EXPECT_TRUE(accepts(own)) << own;
    }
    EXPECT_FALSE(accepts("10.20.0.7"));
    EXPECT_FALSE(accepts("239.1.1.1"));

    set_address(kAnyAddress, kAnyAddress, 1);
    EXPECT_TRUE(accepts("10.20.0.7"));
    EXPECT_EQ(SendTo("0.0.0.0"), 1);
    EXPECT_EQ(udp_recvfrom(&endpoint, buffer), 0);
    EXPECT_FALSE(rig.TakeFrame());
    EXPECT_EQ(Ifmgr::Instance().Lookup_gateway_if(MakeAddress(10, 20, 2, 1))->index, 2);
    udp_close(&endpoint);
  });
}

TEST(Routes, MatchInSlotOrderAndThenTheDefault) {
  StackRig rig;
  rig.answer_arp = false;
  rig.Run([&] {
    // The gateway that is asked for; 0 when there is no route.
    const auto next_hop = [&](Ipv4 destination) {
      // A repeated ARP request for the same gateway is held back for about a second, so without
      // this pause there might be no frame to take and value() would throw.
      kthread_sleep_ms(1100);
      return SendTo(destination) < 0 ? Ipv4() : Ipv4(Be32At(rig.TakeFrame().value(), 38));
    };
    Routemgr& routes = Routemgr::Instance();
    const auto add = [&](Ipv4 gateway, Ipv4 destination, Ipv4 mask) {
      return routes.Add(Address(gateway), Address(destination), Address(mask),
                        Routemgr::kFirstFreeSlot);
    };
    EXPECT_EQ(add("10.20.0.1", "172.16.0.0", {}), RouteResult::kOk);
    EXPECT_EQ(add("10.20.0.2", "172.16.5.0", "255.255.255.0"), RouteResult::kOk);
    EXPECT_EQ(add("10.99.0.1", "172.17.0.0", {}), RouteResult::kRefused);
    EXPECT_EQ(add({}, "172.17.0.0", {}), RouteResult::kRefused);
    EXPECT_EQ(next_hop("172.16.5.5"), Ipv4("10.20.0.1"));
    EXPECT_EQ(next_hop("172.17.0.1"), Ipv4());

    set_gateway(MakeAddress(10, 20, 0, 3));
    set_gateway(MakeAddress(10, 99, 0, 3));
    EXPECT_TRUE(rig.Printed("Routemgr: add gw, no matching interface"));
    EXPECT_EQ(next_hop("172.17.0.1"), Ipv4("10.20.0.3"));
    routes.Delete(0);
    EXPECT_EQ(next_hop("172.16.5.5"), Ipv4("10.20.0.2"));

    // One add fewer than there are slots, for the route still in slot 1. Equal routes are not
    // merged, or the table would have room for the last one.
    for (int i = 1; i < MAX_ROUTE_NUMBER; ++i) add("10.20.0.1", "172.18.0.0", {});
    EXPECT_EQ(add("10.20.0.1", "172.19.0.0", {}), RouteResult::kTableFull);
  });
}

}  // namespace
}  // namespace zor::test
