// The ports against real peers.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "syscon/ports/port_manager.h"
#include "tests/support/net_peer.h"
#include "tests/syscon/idle_board.h"
#include "tests/syscon/test_protocol.h"

namespace zor::test {
namespace {

// A larger number means a lower priority: the tests put a thread at kPriority + 1 to keep one at
// kPriority + 2 from running.
constexpr int kPriority = CPlatformServices::kThreadPriority;
constexpr in_addr kWorkstation = MakeAddress(10, 20, 0, 254);

class ScPorts : public testing::Test {
 protected:
  void SetUp() override {
    board.Run([&] { ports->Init(); });
  }

  // Echoes what the port receives, in the manner of a protocol thread, with "+" for a new
  // connection.
  void StartEcho(IStreamPortIO& port) {
    // The thread never ends, so the port must stay valid while the board runs. The short timeout
    // lets "+" go out even if the peer stays silent, and asking for the change before echoing puts
    // "+" ahead of the new connection's first byte.
    board.Post(
        [&port] {
          for (std::array<uint8_t, 1> byte;;) {
            const int count = port.ReceiveTimeout(byte, 10);
            if (port.ConnectionChanged()) port.Send(AsBytes("+"));
            if (count > 0) port.Send(byte);
          }
        },
        kPriority);
  }

  CServerSocket& Serve(int tcp_port) {
    CServerSocket* socket = nullptr;
    board.Run([&] {
      socket = static_cast<CServerSocket*>(ports->AllocatePort(EPortKind::kTcpServer, tcp_port));
      socket->Init(tcp_port);
    });
    StartEcho(*socket);
    return *socket;
  }

  CClientSocket& Dial(int tcp_port) {
    CClientSocket* socket = nullptr;
    board.Run([&] {
      socket = static_cast<CClientSocket*>(ports->AllocatePort(EPortKind::kTcpClient));
      socket->Init(kWorkstation, tcp_port);
    });
    StartEcho(*socket);
    return *socket;
  }

  // Sends far more than a stalled peer takes, and waits until the send is stuck.
  void Flood(IStreamPortIO& port) {
    // The flag is shared by all floods of a test, so an earlier one must have ended before the
    // next begins. Callers check it again later, to see that the stuck thread was let go.
    flood_ended = false;
    board.Post(
        [&] {
          port.Send(AsBytes(flood));
          flood_ended = true;
        },
        kPriority);
    board.RunFor(2s);
    ASSERT_FALSE(flood_ended);
  }

  static bool Echoes(TcpClient& client) {
    client.Send("ping");
    return client.WaitFor("ping");
  }

  const std::string flood = std::string(200'000, 'x');
  bool flood_ended = false;
  // Declared before the board, and so destroyed after it: threads on the board still use the ports
  // until the board is gone.
  std::shared_ptr<CPortManager> ports = MakeZeroed<CPortManager>();
  IdleBoard board;
  NetPeer peer{board};
};

TEST_F(ScPorts, APeerReplacesItsOwnConnectionAndAStrangerNeedsAFreeSocket) {
  EXPECT_TRUE(peer.ConnectWhenListening(kTopAddress, 4000).WaitForClose());  // Nobody serves it.

  Serve(4000);
  CServerSocket& second_socket = Serve(4000);
  NetPeer second_peer(board, "10.20.0.2");
  NetPeer third_peer(board, "10.20.0.3");
  TcpClient first = peer.Connect(kTopAddress, 4000);
  first.Send("a");
  EXPECT_EQ(first.Read(2), "+a");
  // The same address takes over its own socket even though the other one is free. Had it taken the
  // free one, second_peer would find no socket below.
  TcpClient again = peer.Connect(kTopAddress, 4000);
  again.Send("b");
  EXPECT_EQ(again.Read(2), "+b");
  EXPECT_TRUE(first.WaitForClose());

  TcpClient second = second_peer.Connect(kTopAddress, 4000);
  EXPECT_TRUE(Echoes(second));
  EXPECT_TRUE(third_peer.Connect(kTopAddress, 4000).WaitForClose());
  second.Close();
  EXPECT_TRUE(second.WaitForClose());
  // This shows that the socket is free again before the third peer makes its second attempt.
  EXPECT_FALSE(second_socket.IsConnected());
  TcpClient third = third_peer.Connect(kTopAddress, 4000);
  EXPECT_TRUE(Echoes(third));
  EXPECT_TRUE(Echoes(again));

  board.Run([&] { ports->Shutdown(); });
  EXPECT_TRUE(again.WaitForClose());
  EXPECT_TRUE(third.WaitForClose());
}

TEST_F(ScPorts, AClientThatStopsReadingHoldsUpNeitherItsSuccessorNorAShutdown) {
  CServerSocket& socket = Serve(25);
  TcpClient stalled = peer.ConnectWhenListening(kTopAddress, 25);
  ASSERT_TRUE(Echoes(stalled));
  stalled.Stall(1000);
  Flood(socket);
  // To echo this, the receiving thread must send, and the flood already holds the sender. Both
  // threads are now stuck, and the successor can only get its echo once both are released.
  stalled.Send("the receiver now waits behind the sender");

  TcpClient successor = peer.Connect(kTopAddress, 25);
  EXPECT_TRUE(Echoes(successor));
  EXPECT_TRUE(flood_ended);

  successor.Stall(1000);
  Flood(socket);
  board.Run([&] {
    // After StopSending, even a flood to a peer that does not read must return at once. If it
    // waited, Shutdown would never be reached.
    socket.StopSending();
    socket.Send(AsBytes(flood));
    ports->Shutdown();
  });
  EXPECT_TRUE(flood_ended);
}

TEST_F(ScPorts, AConnectionIsReplacedBeforeTheReceiverHasWokenToIt) {
  CServerSocket* socket = nullptr;
  board.Run([&] {
    socket = static_cast<CServerSocket*>(ports->AllocatePort(EPortKind::kTcpServer, 25));
    socket->Init(25);
  });
  // A receiver below a busy thread is woken by the first connection, but cannot run.
  bool busy = true;
  bool waiting = false;
  board.Post(
      [&] {
        waiting = true;
        socket->ReceiveTimeout({}, kScWaitForever);
        waiting = false;
      },
      kPriority + 2);
  ASSERT_TRUE(board.RunUntil([&] { return waiting; }));
  // The flag is set just before the call, so this gives the thread time to settle inside
  // ReceiveTimeout before the busy thread shuts it out.
  board.RunFor(100ms);
  board.Post(
      [&] {
        while (busy) cpu_delay_loops(10'000);
      },
      kPriority + 1);
  board.RunFor(10ms);
  TcpClient first = peer.Connect(kTopAddress, 25);
  ASSERT_TRUE(board.RunUntil([&] { return socket->IsConnected(); }, 100ms));
  TcpClient second = peer.Connect(kTopAddress, 25);
  EXPECT_TRUE(first.WaitForClose(200ms));
  // Still true, so the receiver has not returned from its wait: the first connection was replaced
  // without its help.
  EXPECT_TRUE(waiting);
  busy = false;
  board.RunFor(10ms);
  StartEcho(*socket);
  EXPECT_TRUE(Echoes(second));
}

TEST_F(ScPorts, TheLastByteOfAConnectionIsNotTakenForTheFirstOfTheNext) {
  CServerSocket* socket = nullptr;
  board.Run([&] {
    socket = static_cast<CServerSocket*>(ports->AllocatePort(EPortKind::kTcpServer, 25));
    socket->Init(25);
  });
  std::string heard;
  board.Post([&] {
    for (std::array<uint8_t, 1> byte;;) {
      const int count = socket->ReceiveTimeout(byte, 10);
      kthread_sleep_ms(200);  // As if preempted.
      if (socket->ConnectionChanged()) heard += '+';
      if (count > 0) heard += static_cast<char>(byte[0]);
    }
  });
  TcpClient first = peer.ConnectWhenListening(kTopAddress, 25);
  first.Send("ab");
  ASSERT_TRUE(board.RunUntil([&] { return heard == "+a"; }));
  // The reader took "b" right after logging "a" and now sleeps for 200 ms before it asks about a
  // change. The second connection arrives within that sleep, and the question must still be
  // answered for "b". Otherwise the log would read "+a+bc".
  board.RunFor(20ms);
  TcpClient second = peer.Connect(kTopAddress, 25);
  second.Send("c");
  board.RunFor(1s);
  EXPECT_EQ(heard, "+ab+c");
}

TEST_F(ScPorts, TheClientSocketKeepsTryingButHoldsEachConnectionTenSeconds) {
  CClientSocket& socket = Dial(99);
  board.RunFor(5s);
  board.Run([&] { EXPECT_FALSE(socket.Send(AsBytes("lost"))); });

  TcpListener& server = peer.Listen(99);
  TcpClient first = server.Accept(30s);
  const Time connected = board.now();
  EXPECT_EQ(first.Read(1), "+");
  EXPECT_TRUE(Echoes(first));
  first.Close();
  TcpClient second = server.Accept(15s);
  // The ten seconds count from the moment of connection, not from the close, which came almost at
  // once.
  EXPECT_NEAR((board.now() - connected) / 1ms, 10'000, 100);
  EXPECT_EQ(second.Read(1), "+");

  second.Stall(1000);
  Flood(socket);
  board.Run([&] { ports->Shutdown(); });
  EXPECT_TRUE(flood_ended);
  // Waits longer than the ten-second hold, so a socket that still redialled after Shutdown would
  // show up.
  EXPECT_FALSE(server.Accept(15s).connected());
}

TEST_F(ScPorts, SerialLinesRunAtTheirConfiguredSettings) {
  Terminal& line = board.serial("S2");
  CSerialPortIO* port = nullptr;
  board.Run([&] {
    port = static_cast<CSerialPortIO*>(ports->AllocatePort(EPortKind::kSerial));
    ASSERT_TRUE(port->Open(EInterface::kCom2, {.baud = 9600, .parity = 'E', .stop_bits = 2}));
    EXPECT_EQ(ports->FindPort(EInterface::kCom2, {}, -1), port);
    EXPECT_EQ(ports->FindPort(EInterface::kVorda2, {}, -1), nullptr);
    // 800 characters of 12 bits (start, eight data, parity, two stop) are 9600 bits, or one second
    // at 9600 baud. They fit into the channel's kilobyte, so Send returns early and the clock
    // below starts with nearly all of them still to go.
    port->Send(AsBytes(std::string(799, 'x') + "."));
  });
  const Time start = board.now();
  ASSERT_TRUE(line.WaitFor("."));
  EXPECT_NEAR((board.now() - start) / 1ms, 1000, 30);  // Twelve bits a character.

  StartEcho(*port);
  line.Send("ping");
  EXPECT_TRUE(line.WaitFor("ping", 1s));
}

// A slow line fills the channel, and a protocol that shuts down must not wait for it: what waits is
// dropped, but no line is cut.
TEST_F(ScPorts, AStopEndsASendThatWaitsOnASlowSerialLineAndCutsNoLine) {
  constexpr int kLines = 1000;
  Terminal& line = board.serial("S1");
  CSerialPortIO* port = nullptr;
  board.Run([&] {
    port = static_cast<CSerialPortIO*>(ports->AllocatePort(EPortKind::kSerial));
    ASSERT_TRUE(port->Open(EInterface::kCom1, {.baud = 1200}));
  });
  flood_ended = false;
  board.Post(
      [&] {
        for (int dest = 1; dest <= kLines; ++dest) {
          port->Send(AsBytes(".UV" + std::to_string(dest) + ",12345\r"));
        }
        flood_ended = true;
      },
      kPriority);
  board.RunFor(2s);
  ASSERT_FALSE(flood_ended);

  board.Run([&] { port->StopSending(); });
  // Too short for 1200 baud to drain more than a few characters, so it is the stop that ends the
  // thread, not room in the channel.
  board.RunFor(20ms);
  EXPECT_TRUE(flood_ended);
  board.RunFor(15s);  // The channel's kilobyte goes out.
  const std::string sent = line.Read();
  std::string expected;
  // Builds whole lines until they are at least as long as what arrived. If the last line had been
  // cut, expected would run past it and the comparison would fail. An empty result would match,
  // hence the check of the size.
  for (int dest = 1; expected.size() < sent.size(); ++dest) {
    expected += ".UV" + std::to_string(dest) + ",12345\r";
  }
  EXPECT_EQ(sent, expected);
  EXPECT_GT(sent.size(), 1000U);

  board.Run([&] {
    // A stopped port reports success and drops the text. The port allocated after Shutdown must
    // send again.
    EXPECT_TRUE(port->Send(AsBytes("dropped\r")));
    ports->Shutdown();
    port = static_cast<CSerialPortIO*>(ports->AllocatePort(EPortKind::kSerial));
    ASSERT_TRUE(port->Open(EInterface::kCom1, {.baud = 1200}));
    port->Send(AsBytes("again\r"));
  });
  EXPECT_TRUE(line.WaitFor("again\r", 1s));
  EXPECT_FALSE(Contains(line.text(), "dropped"));
}

TEST_F(ScPorts, TheUdpPortAnswersWhoeverWrites) {
  ASSERT_TRUE(board.RunUntil([&] { return peer.Ping(kTopAddress); }));
  CUdpPortIO* port = nullptr;
  std::array<uint8_t, 16> buffer;
  // Starts as a real address, to show that RecvFrom overwrites it even when nothing has arrived.
  in_addr sender = kBroadcastAddress;
  board.Run([&] {
    port = static_cast<CUdpPortIO*>(ports->AllocatePort(EPortKind::kUdp));
    ASSERT_TRUE(port->Open(5000, 5001));
    EXPECT_EQ(port->RecvFrom(buffer, sender), 0);
    EXPECT_TRUE(sender.IsAny());
  });
  UdpPort& remote = peer.Udp(5001);
  remote.SendTo(kTopAddress, 5000, "ping");
  board.Run([&] {
    CPlatformServices::SemaphoreWait(port->GetWaitHandle());
    EXPECT_EQ(port->RecvFrom(buffer, sender), 4);
    EXPECT_TRUE(port->SendTo(sender, AsBytes("pong")));
  });
  EXPECT_TRUE(remote.Receive().has_value());
}

}  // namespace
}  // namespace zor::test
