// TCP segment by segment, against a scripted peer.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "kernel/time.h"
#include "kernel/timer.h"
#include "net/mbuf.h"
#include "net/socket.h"
#include "net/tcp/pcb.h"
#include "net/tcp/tcp.h"
#include "net/units.h"
#include "tests/net/stack_rig.h"

namespace zor::test {
namespace {

constexpr uint8_t kSyn = TcpSegment::kSyn;
constexpr uint8_t kAck = TcpSegment::kAck;
constexpr uint8_t kFin = TcpSegment::kFin;
constexpr uint8_t kRst = TcpSegment::kRst;
constexpr uint16_t kPort = 80;
constexpr uint32_t kFirst = 0xfffffff0;  // the peer's data wraps almost at once

std::string MaxSegment(uint16_t size) { return Be16(0x0204) + Be16(size); }

// A peer played by hand against one listener with a backlog of 1. Send and Sent share own_first_,
// which Sent learns from the stack's SYN, so that segment must be read before it can be
// acknowledged; Accept does it in this order.
class Tcp : public testing::Test {
 protected:
  void Run(const std::function<void()>& body, Time limit = 200s) {
    rig_.Run(
        [&] {
          listener_ = socket();
          bind(listener_, {kAnyAddress, kPort});
          listen(listener_, 1);
          body();
        },
        limit);
  }

  // Sequence numbers count from each side's first byte of data.
  void Send(uint8_t flags, int sequence, int ack, const std::string& data = "",
            const std::string& options = "") {
    rig_.Send(TcpSegment{peer_port_, own_port_, kFirst + sequence, own_first_ + ack, flags, window_,
                         options, data}
                  .Encode(peer_, kOwn));
  }

  std::vector<TcpSegment> TakeAll() {
    rig_.Settle();
    std::vector<TcpSegment> segments;
    while (const std::optional<IpPacket> packet = rig_.TakePacket()) {
      segments.push_back(TcpSegment::Decode(*packet).value());
    }
    return segments;
  }

  // What has been sent, each segment as "FLAGS sequence+length ack".
  std::string Sent() {
    std::string text;
    for (const TcpSegment& segment : TakeAll()) {
      // The SYN has the number before the first byte, so it prints as -1. Bits 0 to 2 of the flags
      // are FIN, SYN and RST, and the signed casts turn wrapped differences into small negative
      // numbers. A FIN after ten bytes reads "F 10 ack 0".
      if (segment.flags & kSyn) own_first_ = segment.sequence + 1;
      if (!text.empty()) text += ", ";
      for (int bit = 0; bit < 3; ++bit) {
        if (segment.flags >> bit & 1) text += {"FSR"[bit], ' '};
      }
      text += std::to_string(static_cast<int32_t>(segment.sequence - own_first_));
      if (!segment.data.empty()) text += "+" + std::to_string(segment.data.size());
      if (segment.flags & kAck) {
        text += " ack " + std::to_string(static_cast<int32_t>(segment.acknowledgement - kFirst));
      }
    }
    return text;
  }

  // Returns the descriptor of a new connection from a new port.
  int Accept(const std::string& options = MaxSegment(1000)) {
    // A new port keeps this connection apart from earlier ones that may still be closing.
    ++peer_port_;
    Send(kSyn, -1, 0, "", options);
    EXPECT_EQ(Sent(), "S -1 ack 0");
    Send(kAck, 0, 0);
    return accept(listener_, nullptr);
  }

  static void Write(int fd, size_t size) { send(fd, AsBytes(std::string(size, 'w'))); }

  static std::string Read(int fd, size_t size = 20000) {
    std::string data(size, '\0');
    NetError error{};
    const int count = recv(fd, AsWritableBytes(data), &error);
    // One recv call: an error gives its text, the end of the stream an empty string.
    return count < 0 ? net_strerror(error) : data.substr(0, count);
  }

  StackRig rig_;
  int listener_ = -1;
  Ipv4 peer_ = kHost;
  uint16_t peer_port_ = 1000;
  uint16_t own_port_ = kPort;
  uint16_t window_ = 20000;
  uint32_t own_first_ = 0;
};

TEST_F(Tcp, ResetsWhatBelongsToNoConnection) {
  Run([&] {
    Send(kAck, 0, 7);
    EXPECT_EQ(Sent(), "R 7");
    own_port_ = 81;
    // The reset acknowledges the SYN as one number and the three bytes after it: 0 + 1 + 3 = 4.
    // The reset before it took its sequence from the acknowledgement, 7, and the one that the peer
    // sends last gets no answer.
    Send(kSyn, 0, 0, "abc");
    EXPECT_EQ(Sent(), "R 0 ack 4");
    Send(kRst, 0, 0);
    EXPECT_EQ(Sent(), "");
  });
}

TEST_F(Tcp, IgnoresForgedSources) {
  Run([&] {
    peer_port_ = kPort;
    for (const Ipv4 source : {kOwn, Ipv4("0.0.0.0"), Ipv4("127.0.0.1")}) {
      peer_ = source;
      Send(kSyn, -1, 0);
    }
    peer_ = kHost;
    EXPECT_GE(Accept(), 0);  // the backlog is still empty
  });
}

TEST_F(Tcp, AFullBacklogIsSilentAndAHalfOpenConnectionExpires) {
  Run([&] {
    // A backlog of 1 lets two half-open connections in, and the third SYN gets no answer. The FIN
    // sent along with the SYN is not counted, so the acknowledgement stays at 0.
    for (const char* answer : {"S -1 ack 0", "S -1 ack 0", ""}) {
      ++peer_port_;
      Send(kSyn | kFin, -1, 0);
      EXPECT_EQ(Sent(), answer);
    }
    kthread_sleep_s(76);
    rig_.Forget();
    EXPECT_GE(Accept(), 0);
    EXPECT_EQ(m_free_count(), kSpareBuffers);
  });
}

TEST_F(Tcp, SegmentSizeFollowsTheOfferAndTheRoute) {
  Run([&] {
    set_gateway(Address(kHost));
    // 1460 is 1500 less 40 bytes of headers, 32 the lower limit, and 512 the value without a
    // usable offer or for a peer behind the gateway. A malformed option ends the parsing, so the
    // good offer of 900 after an option of length 1 is not seen.
    const struct {
      Ipv4 peer;
      std::string options;
      int size;
    } kCases[] = {
        {kHost, MaxSegment(1000), 1000},
        {kHost, MaxSegment(9000), 1460},
        {kHost, MaxSegment(8), 32},
        {kHost, "", 512},
        {"172.16.0.1", MaxSegment(1460), 512},
        {kHost, Be32(0x01030307) + MaxSegment(900), 900},
        {kHost, Be32(0x09010101) + MaxSegment(900), 512},  // an option of length 1
        {kHost, Be32(0x01010204), 512},                    // one that runs past the header
    };
    for (const auto& test : kCases) {
      peer_ = test.peer;
      int size = 0;
      getsockopt(Accept(test.options), SocketOption::kTcpMaxSegment, &size);
      EXPECT_EQ(size, test.size);
    }
  });
}

TEST_F(Tcp, OrdersOverlappingDataAndHoldsAnEarlyFin) {
  Run([&] {
    const int fd = Accept();
    Send(kAck, 0, 0, "abcdefghij");
    kthread_sleep_ms(105);
    EXPECT_EQ(Sent(), "0 ack 10");
    // The letters w to z take 22 to 25 and the FIN 26. The gap is 10 to 13, and each of these five
    // segments, early, old or outside the window, is answered with 10. The one sent from 8 then
    // fills the gap and overlaps on both sides; 26 letters and the FIN make 27.
    Send(kAck | kFin, 22, 0, "wxyz");
    Send(kAck, 15, 0, "pq");
    Send(kAck, 14, 0, "opqrstuvw");
    Send(kAck, 0, 0, "abc");
    Send(kAck, 20000, 0, "beyond the window");
    EXPECT_EQ(Sent(), "0 ack 10, 0 ack 10, 0 ack 10, 0 ack 10, 0 ack 10");
    Send(kAck, 8, 0, "ijklmnop");
    EXPECT_EQ(Sent(), "0 ack 27");
    EXPECT_EQ(Read(fd), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Read(fd), "");
    EXPECT_EQ(m_free_count(), kSpareBuffers);
  });
}

TEST_F(Tcp, OutOfOrderDataCannotTakeTheLastBuffers) {
  Run([&] {
    const int fd = Accept();
    // Single bytes with a gap between neighbours cannot be joined, so each would need a buffer of
    // its own.
    for (int i = 1; i < 100; ++i) Send(kAck, 2 * i, 0, "x");
    EXPECT_GE(m_free_count(), 16);
    Send(kRst, 0, 0);
    EXPECT_EQ(m_free_count(), kSpareBuffers);
    EXPECT_EQ(Read(fd), "connection reset");
    EXPECT_EQ(Read(fd), "");
  });
}

TEST_F(Tcp, OnlyAResetInsideTheWindowCounts) {
  Run([&] {
    const int fd = Accept();
    // These lie behind the window, beyond it and half the number space away, where a signed
    // comparison is at its edge.
    for (const int sequence : {-5, 17000, INT32_MIN}) Send(kRst, sequence, 0);
    Send(kAck, INT32_MIN, INT32_MIN, "half the space away");
    Send(kAck, 0, 0, "alive");
    EXPECT_EQ(Read(fd), "alive");
    rig_.Forget();
    Send(kSyn, 10, 0);
    EXPECT_TRUE(Sent().starts_with("R "));
    EXPECT_EQ(Read(fd), "connection reset");
  });
}

TEST_F(Tcp, ClosesItsWindowAndReopensItWhenRead) {
  Run([&] {
    const int fd = Accept();
    for (int i = 0; i < 17; ++i) Send(kAck, i * 1000, 0, std::string(1000, 'r'));
    // Of the 17000 bytes only 16383 fit, so the probe starts right at the closed edge; it must be
    // answered, but with a window of 0. The window reopens once 2000 bytes, two full segments
    // here, have been read, and not for 1999.
    Send(kAck, 16383, 0, "probe");
    const TcpSegment answer = TakeAll().back();
    EXPECT_EQ(answer.acknowledgement, kFirst + 16383);
    EXPECT_EQ(answer.window, 0);
    Read(fd, 1999);
    EXPECT_EQ(Sent(), "");
    Read(fd, 1);
    EXPECT_EQ(TakeAll().at(0).window, 2000);
  });
}

TEST_F(Tcp, CoalescesSmallWritesUnlessToldNotTo) {
  Run([&] {
    const int fd = Accept();
    // The first write goes out since nothing is unacknowledged; the other two wait and leave as
    // one segment of 20. With kTcpNoDelay the 5 bytes do not wait for those 20.
    for (int i = 0; i < 3; ++i) Write(fd, 10);
    EXPECT_EQ(Sent(), "0+10 ack 0");
    Send(kAck, 0, 10);
    EXPECT_EQ(Sent(), "10+20 ack 0");
    setsockopt(fd, SocketOption::kTcpNoDelay, 1);
    Write(fd, 5);
    EXPECT_EQ(Sent(), "30+5 ack 0");
  });
}

TEST_F(Tcp, StartsSlowlyAndRetransmitsOnTheThirdDuplicate) {
  Run([&] {
    const int fd = Accept();
    Write(fd, 16000);
    EXPECT_EQ(Sent(), "0+1000 ack 0, 1000+1000 ack 0");
    Send(kAck, 0, 1000);
    Send(kAck, 0, 2000);
    EXPECT_EQ(TakeAll().size(), 4u);
    // Four segments are in flight from 2000. The third duplicate resends the first of them and
    // halves the window to 2000; each duplicate adds a segment's worth, so the fourth makes it
    // 6000 and allows numbers up to 8000, the two segments at 6000 and 7000.
    Send(kAck, 0, 2000);
    Send(kAck, 0, 2000);
    EXPECT_EQ(Sent(), "");
    Send(kAck, 0, 2000);
    EXPECT_EQ(Sent(), "2000+1000 ack 0");
    Send(kAck, 0, 2000);
    EXPECT_EQ(Sent(), "6000+1000 ack 0, 7000+1000 ack 0");
    Send(kAck, 0, 8000);  // back to half the window, and one step on
    EXPECT_EQ(Sent(), "8000+1000 ack 0, 9000+1000 ack 0");
  });
}

TEST_F(Tcp, GivesUpAfterTwelveRetransmissions) {
  Run(
      [&] {
        const int fd = Accept();
        Write(fd, 10);
        EXPECT_EQ(Read(fd), "timeout");
        const std::string sent = Sent();
        EXPECT_EQ(CountOf(sent, "0+10 ack 0"), 13u);
        EXPECT_TRUE(sent.ends_with("R 10 ack 0")) << sent;
      },
      700s);
}

TEST_F(Tcp, ProbesAClosedWindowUntilItOpensOrThePeerIsGone) {
  Run(
      [&] {
        // Set before Accept, so the connection opens with a window of 0. The probe carries one
        // byte of data, and as it is not acknowledged the full 100 go out from 0 once the window
        // opens.
        window_ = 0;
        const int fd = Accept();
        Write(fd, 100);
        kthread_sleep_ms(5600);
        EXPECT_EQ(Sent(), "0+1 ack 0");
        window_ = 5000;
        Send(kAck, 0, 0);
        EXPECT_EQ(Sent(), "0+100 ack 0");

        window_ = 0;
        Send(kAck, 0, 50);
        EXPECT_EQ(Read(fd), "timeout");
      },
      900s);
}

TEST_F(Tcp, KeepAliveProbesAfterTwoHoursAndThenDrops) {
  Run([&] {
    setsockopt(listener_, SocketOption::kKeepAlive, 1);
    const int fd = Accept();
    // TCP's slow timer runs twice a second; calling it directly passes two hours without running
    // them. Probes 75 s apart from about 7200 s on make one by 7210 s and seven more by 7790, and
    // the eighth interval ends in the reset near 7800.
    const auto pass = [](int seconds) {
      for (int tick = 0; tick < 2 * seconds; ++tick) tcp_slowtimo();
    };
    pass(7190);
    EXPECT_EQ(Sent(), "");
    pass(20);
    EXPECT_EQ(Sent(), "-1 ack 0");
    pass(580);
    EXPECT_EQ(TakeAll().size(), 7u);
    pass(20);
    EXPECT_EQ(Sent(), "R 0 ack 0");
    EXPECT_EQ(Read(fd), "timeout");
  });
}

TEST_F(Tcp, AnActiveCloseWaitsAMinute) {
  Run([&] {
    const int fd = Accept();
    Write(fd, 10);
    socket_close(fd);
    EXPECT_EQ(Sent(), "0+10 ack 0, F 10 ack 0");
    Send(kAck, 0, 11);
    Send(kAck | kFin, 0, 11);
    EXPECT_EQ(Sent(), "11 ack 1");
    // The repeated FIN is acknowledged again while the connection waits. The 61 s are counted from
    // it, so they are enough even if it starts the minute anew.
    kthread_sleep_s(58);
    Send(kAck | kFin, 0, 11);
    EXPECT_EQ(Sent(), "11 ack 1");
    kthread_sleep_s(61);
    Send(kAck | kFin, 0, 11);
    EXPECT_EQ(Sent(), "R 11");
  });
}

TEST_F(Tcp, ALaterSynReplacesAConnectionInTimeWait) {
  Run([&] {
    socket_close(Accept());
    Send(kAck | kFin, 0, 0);  // the two FINs cross
    Send(kAck, 1, 1);
    rig_.Forget();
    Send(kSyn, 100000, 0);
    EXPECT_EQ(Sent(), "S -1 ack 100001");
    // kFirst + 1 is the number after the peer's old FIN; the new initial number is 250000 beyond
    // it, and the first data byte comes one after the SYN.
    EXPECT_EQ(own_first_, kFirst + 1 + 250000 + 1);
  });
}

TEST_F(Tcp, WithNoSocketFreeTheOldestClosedConnectionGivesWay) {
  Run([&] {
    // Connections 1 and 5 stay in FIN_WAIT_2, the others reach TIME_WAIT.
    const uint16_t base = peer_port_;
    for (const bool peer_closes : {false, true, true, true, false}) {
      socket_close(Accept());
      Send(peer_closes ? kAck | kFin : kAck, 0, 1);
      rig_.Forget();
      kthread_sleep_s(1);
    }
    const auto connections = [&] {
      std::string numbers;
      for (const Pcb* pcb = pcb_first(); pcb != nullptr; pcb = pcb->next) {
        // The list is newest first, so inserting at the front gives the oldest first. The listener
        // and unconnected sockets have foreign port 0 and are skipped.
        if (pcb->foreign.port != 0) numbers.insert(0, std::to_string(pcb->foreign.port - base));
      }
      return numbers;
    };
    for (int i = 6; i < kMaxSockets; ++i) ASSERT_GE(socket(), 0);
    EXPECT_EQ(connections(), "12345");

    // Connection 6 takes the place of 2, the oldest in TIME_WAIT, although 1 was closed earlier.
    // Then 3 and 4 go, and the two in FIN_WAIT_2 only after them.
    EXPECT_GE(Accept(), 0);
    EXPECT_EQ(connections(), "13456");
    for (const char* left : {"1456", "156", "56", "6"}) {
      EXPECT_GE(socket(), 0);
      EXPECT_EQ(connections(), left);
    }
  });
}

TEST_F(Tcp, DataForAClosedSocketAndAZeroLingerBothReset) {
  Run([&] {
    socket_close(Accept());
    Send(kAck, 0, 1, "too late");
    EXPECT_EQ(Sent(), "F 0 ack 0, R 1");

    const int abrupt = Accept();
    setsockopt(abrupt, SocketOption::kLinger, Linger{true, 0});
    EXPECT_EQ(socket_close(abrupt), 0);
    EXPECT_EQ(Sent(), "R 0 ack 0");

    const int patient = Accept();
    setsockopt(patient, SocketOption::kLinger, Linger{true, 3});
    NetError error{};
    EXPECT_EQ(socket_close(patient, &error), -1);
    EXPECT_EQ(error, NetError::kTimeout);
  });
}

TEST_F(Tcp, AHalfClosedConnectionReceivesAndIsNotKeptForEver) {
  Run([&] {
    const int fd = Accept();
    shutdown(fd, Shutdown::kSend);
    Send(kAck, 0, 1, "still open");
    Send(kAck, 10, 1, "!");
    EXPECT_EQ(Read(fd), "still open!");
    socket_close(fd);
    // 700 s of TCP time at two ticks a second; the reset that answers the next segment shows that
    // the connection is gone.
    for (int tick = 0; tick < 1400; ++tick) tcp_slowtimo();
    rig_.Settle();
    rig_.Forget();
    Send(kAck, 11, 1);
    EXPECT_EQ(Sent(), "R 1");
  });
}

TEST_F(Tcp, ConnectEndsInRefusalOrAfter75Seconds) {
  Run([&] {
    // connect blocks the body, so another thread has to play the peer. It learns the stack's port
    // and first number from the SYN, without which the reset would match no connection.
    KernelRig::Spawn(28, [&] {
      const TcpSegment syn = TakeAll().at(0);
      EXPECT_EQ(syn.options, MaxSegment(1460));
      own_port_ = syn.source_port;
      own_first_ = syn.sequence + 1;
      Send(kRst | kAck, 0, 0);
    });
    NetError error{};
    EXPECT_EQ(connect(socket(), {Address(kHost), peer_port_}, &error), -1);
    EXPECT_EQ(error, NetError::kConnectionRefused);

    const uint32_t start = tb_msec();
    EXPECT_EQ(connect(socket(), {Address(kHost), peer_port_}, &error), -1);
    EXPECT_EQ(error, NetError::kTimeout);
    EXPECT_NEAR(tb_msec() - start, 75000, 600);
  });
}

// A thread that closes a socket while another is copying into it, at each point of the copy in
// turn: the FIN must follow every byte that the connection carries, and the connection must end.
TEST_F(Tcp, AFinSentDuringASendStillEndsTheStream) {
  Run(
      [&] {
        constexpr int kCloser = KernelRig::kTestPriority - 1;
        // How long after a tick a thread that sleeps a millisecond from then is woken.
        const auto after_tick = [] {
          kthread_sleep_ms(1);
          return tb_usec64();
        };
        uint64_t woken_after = 0;
        const uint64_t start = after_tick();
        // Measures once how long after a tick the closer wakes, so that each step can aim the send
        // at that moment.
        KernelRig::Spawn(kCloser, [&] {
          kthread_sleep_ms(1);
          woken_after = tb_usec64() - start;
        });
        kthread_sleep_ms(5);
        ASSERT_GT(woken_after, 0u);

        int refused = 0;
        for (int step = 0; step < 250; ++step) {
          rig_.Forget();
          const int fd = Accept();
          const uint64_t aligned = after_tick();
          KernelRig::Spawn(kCloser, [fd] {
            kthread_sleep_ms(1);
            socket_close(fd);
          });
          // From 3 µs before the close to 2 µs after it, 20 ns a step.
          while (tb_usec64() < aligned + woken_after - 3) {
          }
          // Early steps begin sending before the close and late ones after it, where send fails.
          // The two checks on `refused` at the end prove that the sweep covered both sides.
          for (int read = 0; read < step; ++read) tb_usec64();
          NetError error{};
          if (send(fd, AsBytes(std::string(3000, 'w')), &error) < 0) ++refused;
          kthread_sleep_ms(2);

          std::optional<uint32_t> fin;
          uint32_t end = 0;  // of the data
          const auto take = [&] {
            for (const TcpSegment& segment : TakeAll()) {
              const uint32_t offset = segment.sequence - own_first_;
              if (!segment.data.empty())
                end = std::max<uint32_t>(end, offset + segment.data.size());
              // A FIN takes the number after its segment's data. `end` and `fin` count from the
              // first data byte, and acknowledging `end` each round lets the stack send the rest
              // up to the FIN.
              if ((segment.flags & kFin) && !fin) fin = offset + segment.data.size();
            }
          };
          for (int round = 0; round < 10 && !fin; ++round) {
            take();
            Send(kAck, 0, static_cast<int>(end));
          }
          ASSERT_TRUE(fin) << step;
          Send(kAck | kFin, 0, static_cast<int>(*fin) + 1);
          take();
          ASSERT_LE(end, *fin) << step << ": data after the FIN";
          for (int tick = 0; tick < 130; ++tick) tcp_slowtimo();
          rig_.Settle();
          ASSERT_EQ(pcb_first()->next, nullptr) << step;  // the listener's alone
        }
        EXPECT_GT(refused, 0);
        EXPECT_LT(refused, 250);
      },
      600s);
}

// Segments that are nearly right reach every state, in orders that no sane peer would choose.
TEST_F(Tcp, AnErraticPeerLeaksNeitherBuffersNorSockets) {
  Run(
      [&] {
        std::mt19937 random(1);
        const auto one_of = [&](std::initializer_list<int> values) {
          return values.begin()[random() % values.size()];
        };
        for (int round = 0; round < 150; ++round) {
          window_ = 20000;
          rig_.Forget();
          const int fd = Accept();
          int sequence = 0;
          int ack = 0;
          for (int step = 0, close_at = random() % 30; step < 30; ++step) {
            if (step == close_at) socket_close(fd);
            // At most 5 * 2500 = 12500 bytes are written. The send ring holds that much, so the
            // body does not block here although the peer may acknowledge little.
            if (step < close_at && step < 5) Write(fd, one_of({1, 700, 2500}));
            if (step < close_at && random() % 20 == 0) shutdown(fd, Shutdown{one_of({1, 2})});
            if (random() % 4 == 0) tcp_slowtimo();
            window_ = one_of({0, 1, 1000, 20000, 20000, 20000});
            const int flags = random() % 30 == 0  ? random() | kAck
                              : random() % 8 == 0 ? kAck | kFin
                                                  : kAck;
            Send(flags, sequence + one_of({0, 0, 0, 0, -1, 1, -700, 700, 16383}),
                 ack + one_of({0, 0, 0, -1, 1, -1000}), std::string(one_of({0, 0, 1, 1400}), 'e'));
            for (const TcpSegment& segment : TakeAll()) {
              // Follows the stack's own view: the next number it expects, and the number after
              // what it sent. kFin is bit 0, so masking it adds just 1 for a FIN.
              sequence = segment.acknowledgement - kFirst;
              ack = segment.sequence - own_first_ + segment.data.size() + (segment.flags & kFin);
            }
          }
          // 750 s of TCP time, longer than the 700 after which the half-closed test finds its
          // connection gone.
          for (int tick = 0; tick < 1500; ++tick) tcp_slowtimo();
          rig_.Settle();
          ASSERT_EQ(m_free_count(), kSpareBuffers) << round;
          ASSERT_EQ(pcb_first()->next, nullptr) << round;  // the listener's alone
        }
      },
      600s);
}

}  // namespace
}  // namespace zor::test
