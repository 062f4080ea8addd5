/*
 * Checks the SNTP query and the DHCP client against a peer that plays the server on the simulated
 * network. Client code runs inside `rig.Run`, while the peer's handlers answer its datagrams. The
 * DHCP fixture records what goes to port 67, and an answer is built from the newest recorded
 * request, so `NextRequest` has to succeed before `Answer` is called.
 */
#include "net/ifmgr.h"
#include "net/units.h"
#include "services/dhcp/dhcp_client.h"
#include "services/sntp.h"
#include "tests/services/service_rig.h"

namespace zor::test {
namespace {

using namespace std::string_literals;

// Seconds from 1900, where NTP time starts, to 1970, where Unix time starts.
constexpr uint32_t kEpoch = 2208988800;

// The time stands at offset 40 of the 48 bytes, and the filler before it is nonzero.
std::string TimeReply(uint32_t seconds, uint32_t fraction) {
  return std::string(40, '\1') + Be32(seconds) + Be32(fraction);
}

using Sntp = ServiceTest;

TEST_F(Sntp, TakesTheFirstUsableReplyOfTheServerWithinASecond) {
  UdpPort& server = peer.Udp(kSntpPort);
  UdpPort& stranger = peer.Udp();
  // The handler captures this by reference, so the later change to 1500 ms applies to the second
  // query.
  Timeout delay = 200ms;
  server.OnDatagram([&](const UdpDatagram& request) {
    EXPECT_EQ(request.data.substr(0, 40), "\x1b" + std::string(39, '\0'));
    EXPECT_EQ(request.data.size(), 48u);
    EXPECT_NEAR(Be32At(request.data, 40), kEpoch + 1000, 1);
    // Copies the request, because the delayed reply runs after the handler has returned.
    const auto reply = [&server, request](const std::string& data) {
      server.SendTo(request.source, request.source_port, data);
    };
    // Three replies to pass over: from another port, one byte short, and with a time of zero.
    // Taking the first would give 1 s and the second 2 s, not the expected 0.
    stranger.SendTo(request.source, request.source_port, TimeReply(kEpoch + 1, 0));
    reply(TimeReply(kEpoch + 2, 0).substr(0, 47));
    reply(TimeReply(0, 0));
    // The fraction counts in units of 2^-32 s, so 0x80000000 is half a second, or 500000 us.
    peer.After(delay, [reply] { reply(TimeReply(kEpoch, 0x80000000)); });
  });
  rig.Run([&] {
    clock_set_timeval({1000, 0});
    const sockaddr address{{kWorkstationAddress.value}, kSntpPort};
    timeval time{7, 7};
    EXPECT_EQ(sntp_query(time, address), 0);
    EXPECT_EQ(time.tv_sec, 0u);
    EXPECT_EQ(time.tv_usec, 500000u);

    delay = 1500ms;
    const uint32_t start = tb_msec();
    EXPECT_EQ(sntp_query(time, address), -1);
    EXPECT_NEAR(tb_msec() - start, 1000, 3);
  });
  rig.RunFor(1s);  // The late reply finds no endpoint.
  EXPECT_TRUE(peer.Ping(kTopAddress));
}

class Dhcp : public ServiceTest {
 protected:
  static constexpr Ipv4 kLeased = "10.20.0.77";

  Dhcp() {
    peer.OnFrame([this](std::string_view frame) {
      const auto datagram = UdpDatagram::FromFrame(frame);
      if (datagram && datagram->destination_port == 67) requests.push_back(*datagram);
    });
  }

  static ether_softc* Unit() { return Ifmgr::Instance().Get_ethif_softc(0); }

  // Forgets earlier requests, so only one sent after the call counts. On a timeout it returns 300
  // zero bytes, which lets the callers' `substr` and `at` fail an expectation instead of throwing.
  UdpDatagram NextRequest(Timeout timeout = 5s) {
    requests.clear();
    EXPECT_TRUE(peer.WaitUntil([&] { return !requests.empty(); }, timeout));
    return requests.empty() ? UdpDatagram{.data = std::string(300, '\0')} : requests[0];
  }

  // Answers the last request.
  void Answer(char type, const std::string& options) {
    // The first 240 bytes, up to and including the magic cookie, are echoed so that the
    // transaction id matches. Option 53 with the message type follows.
    std::string message = requests.back().data.substr(0, 240) + "\x35\x01" + type + options;
    message[0] = 2;
    // Offset 16 holds the address offered to the client.
    peer.Udp(67).SendTo("255.255.255.255", 68, message.replace(16, 4, Be32(kLeased.value)));
  }

  const std::string server_id = "\x36\x04" + Be32(kWorkstationAddress.value);
  std::vector<UdpDatagram> requests;
};

TEST_F(Dhcp, IsSilentUntilEnabledAndThenBacksOff) {
  rig.RunFor(3s);
  EXPECT_TRUE(requests.empty());
  rig.Run([] { dhcp_enable(Unit(), true, 0); });
  NextRequest();
  // A tick is half a second here: 8 ticks should take 4 s, give or take 1.05 s.
  for (const int ticks : {4, 8, 16}) {
    const Time start = rig.now();
    NextRequest(10s);
    // The countdown is the back-off, less 3 to plus 1 ticks, and the sending takes one more.
    EXPECT_NEAR((rig.now() - start) / 1.0s, ticks / 2.0, 1.05);
  }
}

TEST_F(Dhcp, LeasesRenewsAndStartsOverAfterARefusal) {
  rig.Run([] {
    dhcp_add_option(Unit(), 12, AsBytes("zor"));
    static const std::string too_long(200, 'x');
    dhcp_add_option(Unit(), 60, AsBytes(too_long));
    dhcp_enable(Unit(), true, 0);
  });
  const UdpDatagram discover = NextRequest();
  EXPECT_EQ(discover.data.size(), 300u);
  // Message type 1, the host name and the end mark take 3 + 5 + 1 bytes, so the 200-byte option
  // was left out.
  EXPECT_EQ(discover.data.substr(240, 9), "\x35\x01\x01\x0c\x03zor\xff");

  Answer(2, "\xff");                  // No server id,
  Answer(2, server_id.substr(0, 4));  // one cut short,
  Answer(2, "\x01\xfa" + server_id);  // one inside an option that runs off the end.
  EXPECT_EQ(NextRequest().data.at(242), 1);

  // The pad byte needs the `s` suffix, since a plain "\0" would add nothing.
  Answer(2, "\0"s + server_id + "\xff");
  EXPECT_EQ(NextRequest().data.substr(240, 15),
            "\x32\x04" + Be32(kLeased.value) + "\x35\x01\x03" + server_id);
  // Option 58 sets the renewal time to 10 s, which the next request is measured against.
  Answer(5, "\x01\x04" + Be32(0xffffff00) + "\x3a\x04" + Be32(10));
  const Time bound_at = rig.now();
  EXPECT_TRUE(rig.console().WaitFor("move dhcp interface 0 to bound state (ip 10.20.0.77)"));
  EXPECT_TRUE(peer.Ping(kLeased));

  // A renewal goes straight to the server, not to the broadcast address.
  EXPECT_EQ(NextRequest(20s).destination, kWorkstationAddress);
  EXPECT_NEAR((rig.now() - bound_at) / 1.0s, 10.25, 0.3);
  Answer(6, "");
  EXPECT_TRUE(rig.console().WaitFor("move dhcp interface 0 to init state"));
}

}  // namespace
}  // namespace zor::test
