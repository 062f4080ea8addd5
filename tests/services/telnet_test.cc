#include "board/console_device.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "net/socket/socket_record.h"
#include "services/telnet_console.h"
#include "tests/services/service_rig.h"

namespace zor::test {
namespace {

constexpr std::string_view kGreeting =
    "\xff\xfd\x03\xff\xfb\x01\xff\xfb\x03"
    "--------------------------\r\nHit Ctrl-D to end session.\r\n--------------------------\r\n";

class Telnet : public ServiceTest {
 protected:
  TcpClient Connect() {
    TcpClient client = peer.Connect(kTopAddress, 23);
    EXPECT_EQ(client.Read(kGreeting.size()), kGreeting);
    return client;
  }

  // Sends `keys` and returns what waits for the console.
  std::string Typed(TcpClient& client, const std::string& keys) {
    client.Send(keys);
    rig.RunFor(50ms);
    std::string typed;
    rig.Run([&] {
      while (serIOdKbhit()) typed += static_cast<char>(serIOdGetc());
    });
    return typed;
  }

  void PrintALongReport(int lines) {
    rig.Run([&] {
      for (int line = 0; line < lines; ++line) printf("line %d of a long report\n", line);
    });
  }

  int FreeSockets() {
    int count = 0;
    rig.Run([&] { count = so_free_count(); });
    return count;
  }
};

TEST_F(Telnet, OutputArrivesWholeAndOnlyWhileConnected) {
  rig.Run([] { puts("before"); });
  TcpClient client = Connect();
  EXPECT_FALSE(Contains(client.ReadFor(1s), "before"));

  // From a thread that leaves the relay no turn, with interrupts masked.
  std::string expected;
  rig.Run(
      [&] {
        for (int line = 0; line < 200; ++line) {
          CriticalSection masked;
          printf("line %d of a long report\n", line);
          expected += "line " + std::to_string(line) + " of a long report\r\n";
        }
      },
      10s, 17);
  EXPECT_EQ(client.ReadFor(1s), expected);
}

TEST_F(Telnet, InputReachesTheConsoleUnchangedUpToTheRingsSize) {
  condev_set_kbhit_hook(nullptr);  // Keeps the menu from taking the keys.
  TcpClient client = Connect();
  EXPECT_EQ(Typed(client, "ab\xff\xfd\x01"), "\rab\xff\xfd\x01");
  EXPECT_EQ(Typed(client, std::string(300, 'x')), std::string(256, 'x'));
  EXPECT_EQ(Typed(client, "lost\x04"), "");
  EXPECT_TRUE(client.WaitForClose());
}

TEST_F(Telnet, SessionsEndByReplacementRequestResetAndSilence) {
  TcpClient first = Connect();
  TcpClient second = Connect();
  EXPECT_TRUE(first.WaitForClose());

  rig.Run(serIOdNotify);
  EXPECT_TRUE(second.WaitForClose());

  Connect().Abort();
  rig.RunFor(10ms);

  TcpClient last = Connect();
  EXPECT_FALSE(last.WaitForClose(20s));
  rig.Run([] { puts("output counts as life"); });
  EXPECT_FALSE(last.WaitForClose(44s));
  EXPECT_TRUE(last.WaitForClose(2s));
}

// A client that is alive but never reads, like a suspended program.
TEST_F(Telnet, AClientThatStopsReadingHoldsUpNeitherTheConsoleNorTheNextClient) {
  const int free_sockets = FreeSockets();
  struct Case {
    size_t room;  // what the client still takes
    int lines;    // of console output
  };
  // A line that the client never takes, and far more than the relay, the socket and the
  // client's window hold.
  for (const auto [room, lines] : {Case{0, 1}, Case{1000, 3000}}) {
    SCOPED_TRACE(lines);
    TcpClient stalled = Connect();
    stalled.Stall(room);
    PrintALongReport(lines);

    rig.Run([] { puts("the serial console goes on"); });
    EXPECT_TRUE(rig.console().WaitFor("the serial console goes on"));
    rig.console().Send("?\r");
    EXPECT_TRUE(rig.console().WaitFor("Invalid entry!!"));

    TcpClient next = Connect();
    EXPECT_TRUE(stalled.WaitForClose());

    // Nothing taken for 45 s counts as silence.
    next.Stall(room);
    PrintALongReport(lines);
    EXPECT_TRUE(next.WaitForClose(50s));

    TcpClient reading = Connect();
    rig.Run([] { puts("served again"); });
    EXPECT_TRUE(reading.WaitFor("served again\r\n"));
    // The stalled connections were reset: they would hold their sockets for as long as they live.
    reading.Abort();
    EXPECT_TRUE(rig.RunUntil([&] { return FreeSockets() == free_sockets; }, 5s, 100ms));
  }
}

}  // namespace
}  // namespace zor::test
