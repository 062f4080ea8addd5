// The socket calls: their errors, their waits, and whole transfers.

#include "net/socket.h"

#include <gtest/gtest.h>

#include "kernel/timer.h"
#include "net/mbuf.h"
#include "tests/net/stack_rig.h"
#include "tests/support/net_peer.h"
#include "tests/support/random_bytes.h"

namespace zor::test {
namespace {

constexpr uint16_t kPort = 80;

// Needs a listener on kPort. The connection is complete when connect returns, before anyone
// accepts it; until then it waits in the listener's backlog.
int ConnectToSelf(in_addr address = Address(kOwn)) {
  const int fd = socket();
  EXPECT_EQ(connect(fd, {address, kPort}), 0);
  return fd;
}

// The error of a call that must fail.
NetError ErrorOf(const std::function<int(NetError*)>& call) {
  NetError error{};
  EXPECT_EQ(call(&error), -1);
  return error;
}

TEST(Socket, ReportsMisuse) {
  StackRig rig;
  rig.Run([&] {
    using enum NetError;
    const int listener = ListenOn(kPort);
    const int fd = socket();
    uint8_t byte[1] = {};
    sockaddr address;
    int value;
    EXPECT_EQ(ErrorOf([&](auto* e) { return bind(fd, {Address(kOwn), kPort}, e); }), kAddressInUse);
    EXPECT_EQ(ErrorOf([&](auto* e) { return bind(listener, {}, e); }), kInvalidParameter);
    EXPECT_EQ(ErrorOf([&](auto* e) { return accept(fd, nullptr, e); }), kInvalidParameter);
    EXPECT_EQ(ErrorOf([&](auto* e) { return send(fd, byte, e); }), kNotConnected);
    EXPECT_EQ(ErrorOf([&](auto* e) { return recv(fd, byte, e); }), kNotConnected);
    EXPECT_EQ(ErrorOf([&](auto* e) { return getpeername(fd, &address, e); }), kNotConnected);
    EXPECT_EQ(ErrorOf([&](auto* e) { return shutdown(fd, Shutdown{0}, e); }), kInvalidParameter);
    EXPECT_EQ(ErrorOf([&](auto* e) {
                return connect(fd, {Address(kOwn), 0}, e);
              }),
              kAddressNotAvailable);
    EXPECT_EQ(ErrorOf([&](auto* e) {
                return connect(fd, {MakeAddress(172, 16, 0, 1), 1}, e);
              }),
              kNetworkUnreachable);
    EXPECT_EQ(ErrorOf([&](auto* e) { return getsockopt(fd, SocketOption::kKeepAlive, &value, e); }),
              kNoProtocolOption);
    const int client = ConnectToSelf();
    EXPECT_EQ(ErrorOf([&](auto* e) {
                return connect(client, {Address(kOwn), 1}, e);
              }),
              kIsConnected);
    shutdown(client, Shutdown::kSend);
    EXPECT_EQ(ErrorOf([&](auto* e) { return send(client, byte, e); }), kBrokenPipe);

    // Drops earlier output, as the text below is compared in full. The descriptors -1 and
    // kMaxSockets lie just outside the range on either side, and the two calls produce one getsock
    // line between them.
    rig.console().Read();
    listen(-1, 0);
    listen(kMaxSockets, 0, nullptr);
    accept(fd, nullptr, nullptr);
    rig.Settle();
    EXPECT_EQ(rig.console().Read(), "getsock: errno = 12\r\naccept: errno = 12\r\n");
  });
}

TEST(Socket, TheMoreExactListenerGetsTheConnection) {
  StackRig rig;
  rig.Run([] {
    const int exact = socket();
    const int general = ListenOn(kPort);
    // Must come before bind: the general listener already has the port, and without this option
    // bind fails with kAddressInUse, as in the test above.
    setsockopt(exact, SocketOption::kExactBind, 1);
    ASSERT_EQ(bind(exact, {Address(kOwn), kPort}), 0);
    listen(exact, 0);
    for (const auto& [address, listener] :
         {std::pair{Address(kOwn), exact}, {MakeAddress(10, 20, 1, 201), general}}) {
      sockaddr local, peer;
      getsockname(ConnectToSelf(address), &local);
      EXPECT_GE(accept(listener, &peer), 0);
      EXPECT_EQ(peer, local);
    }
  });
}

TEST(Socket, WaitsForAClosingSocketButNotForADescriptor) {
  StackRig rig;
  rig.Run([] {
    const int listener = ListenOn(kPort);
    const int client = ConnectToSelf();
    const int server = accept(listener, nullptr);
    send(client, AsBytes(std::string(20000, 'x')));  // more than the server's window
    socket_close(client);
    // Listener, client and server hold three sockets, and the loop takes the rest. The closed
    // client keeps its own while it has undelivered data, so the socket call below has to wait
    // until the server's reader starts after 10 s.
    for (int i = 3; i < kMaxSockets; ++i) ASSERT_GE(socket(), 0);
    KernelRig::Spawn(28, [&] {
      kthread_sleep_s(10);
      uint8_t buffer[1000];
      int total = 0;
      for (int count; (count = recv(server, buffer)) > 0;) total += count;
      EXPECT_EQ(total, 20000);
    });
    const uint32_t start = tb_msec();
    EXPECT_GE(socket(), 0);
    EXPECT_NEAR(tb_msec() - start, 10000, 1000);
    kthread_sleep_s(1);
    EXPECT_EQ(ErrorOf([](auto* e) { return socket(e); }), NetError::kTooManyFiles);
  });
}

TEST(Socket, AWithdrawnWaitLeavesNoWakeUpBehind) {
  StackRig rig;
  rig.Run([] {
    const int listener = ListenOn(kPort);
    semaphore* connection = accept_begin(listener, nullptr);
    EXPECT_FALSE(sema_wait_for(*connection, 5ms, "test"));
    const int client = ConnectToSelf();
    // The connection has already raised the semaphore; withdrawing the wait must take that back,
    // while the connection itself stays queued for the next accept_begin.
    so_sleepcan(listener);
    EXPECT_FALSE(sema_try_wait(*connection));
    EXPECT_TRUE(sema_try_wait(*accept_begin(listener, nullptr)));
    const int server = accept_complete(listener, nullptr, nullptr);

    semaphore* data = recv_begin(server, nullptr);
    // The wait is cancelled twice: once before the data comes, so its arrival must not signal, and
    // once after, where the cancel must undo a signal already given. The byte stays readable all
    // the while, since recv_complete only ends the wait.
    recv_cancel(server);
    send(client, AsBytes("x"));
    EXPECT_FALSE(sema_try_wait(*data));
    recv_begin(server, nullptr);
    recv_cancel(server);
    EXPECT_FALSE(sema_try_wait(*data));
    EXPECT_TRUE(sema_try_wait(*recv_begin(server, nullptr)));
    recv_complete(server);
    uint8_t buffer[4];
    EXPECT_EQ(recv(server, buffer), 1);

    socket_close(client);
    EXPECT_EQ(recv_begin(server, nullptr), nullptr);
  });
}

TEST(Socket, TellsWhatASendTakesWithoutWaiting) {
  StackRig rig;
  rig.Run([] {
    const int listener = ListenOn(kPort);
    const int client = ConnectToSelf();
    const int server = accept(listener, nullptr);
    EXPECT_EQ(send_room(client), kSendRingSize);

    // The server reads nothing, so its window and then the send ring fill up. Each pause lets
    // the acknowledgements come, which may leave room again.
    int sent = 0;
    // The comma runs the pause before each look at the room. Each round sends just what fits, so
    // send does not block this thread, which is also the one that would have to read.
    for (int room; kthread_sleep_ms(500), (room = send_room(client)) > 0; sent += room) {
      ASSERT_EQ(send(client, AsBytes(std::string(room, 'x'))), room);
    }
    EXPECT_GT(sent, kSendRingSize);
    semaphore* room = send_begin(client, nullptr);
    EXPECT_FALSE(sema_wait_for(*room, 500ms, "test"));

    std::array<uint8_t, 8000> buffer;
    int received = recv(server, buffer);
    // Reading opens the window, the acknowledgements free part of the ring, and that wakes the
    // waiter. send_complete then ends the wait begun by send_begin.
    EXPECT_TRUE(sema_wait_for(*room, 500ms, "test"));
    send_complete(client);
    EXPECT_GT(send_room(client), 0);
    while (received < sent) received += recv(server, buffer);
    kthread_sleep_ms(10);
    EXPECT_EQ(send_room(client), kSendRingSize);

    shutdown(client, Shutdown::kSend);
    EXPECT_EQ(send_begin(client, nullptr), nullptr);
    EXPECT_EQ(send_room(client), -1);
  });
}

TEST(Socket, ClosingWakesOtherThreadsEvenIfTheSocketIsWantedAgain) {
  StackRig rig;
  rig.Run([] {
    const int listener = ListenOn(kPort);
    const int client = ConnectToSelf();
    const int server = accept(listener, nullptr);
    // A linger time of 0 makes the close a reset, so the bytes that the third thread has not yet
    // got across do not keep the socket.
    setsockopt(client, SocketOption::kLinger, Linger{true, 0});
    int finished = 0;
    uint8_t buffer[4];
    KernelRig::Spawn(28, [&] { finished += accept(listener, nullptr) == -1; });
    KernelRig::Spawn(28, [&] { finished += recv(client, buffer) == 0; });
    KernelRig::Spawn(28, [&] { finished += send(client, AsBytes(std::string(50000, 'x'))) == -1; });
    kthread_sleep_ms(500);
    for (const int fd : {listener, client, server}) socket_close(fd);
    // Asks for sockets directly after the closes, when the woken threads may not yet have run;
    // each must still see the end of its own old socket. These three listeners are all that may
    // remain, which the last loop checks.
    for (const uint16_t port : {1, 2, 3}) ListenOn(port);
    kthread_sleep_ms(10);
    EXPECT_EQ(finished, 3);
    for (int i = 3; i < kMaxSockets; ++i) ASSERT_GE(socket(), 0);
  });
}

TEST(Socket, ClosingAListenerResetsWhatWaitsOnIt) {
  StackRig rig;
  rig.Run([] {
    const int listener = ListenOn(kPort);
    const int gone = ConnectToSelf();
    setsockopt(gone, SocketOption::kLinger, Linger{true, 0});
    socket_close(gone);
    const int waiting = ConnectToSelf();
    socket_close(listener);
    uint8_t buffer[4];
    EXPECT_EQ(ErrorOf([&](auto* e) { return recv(waiting, buffer, e); }),
              NetError::kConnectionReset);
    // Only the socket of `waiting` is left. The two connections that were never accepted must have
    // given theirs back along with the listener.
    for (int i = 1; i < kMaxSockets; ++i) ASSERT_GE(socket(), 0);
  });
}

TEST(Socket, CarriesDataOverTheLoopbackAddress) {
  const std::string data = RandomBytes(100000);
  StackRig rig;
  rig.Run([&] {
    const int listener = ListenOn(kPort);
    for (const in_addr local : {kAnyAddress, kLoopbackAddress}) {
      KernelRig::Spawn(20, [&] { EchoStream(accept(listener, nullptr)); });
      const int fd = socket();
      bind(fd, {local, 0});
      ASSERT_EQ(connect(fd, {kLoopbackAddress, kPort}), 0);
      // Sending needs its own thread: the echo fills the buffers of both directions, and with
      // nobody reading it the send of 100000 bytes could stall for good.
      KernelRig::Spawn(28, [&] {
        send(fd, AsBytes(data));
        shutdown(fd, Shutdown::kSend);
      });
      std::string echoed;
      uint8_t buffer[5000];
      for (int count; (count = recv(fd, buffer)) > 0;) echoed += AsText(std::span(buffer, count));
      EXPECT_TRUE(echoed == data);
    }
  });
}

TEST(Socket, CarriesDataIntactOverABadLink) {
  const std::string data = RandomBytes(400000);
  StackRig rig;
  rig.answer_arp = false;
  rig.Run([] {
    // The capture calls ListenOn when the lambda is made, so the port is open before Run returns
    // and the peer connects, whether or not the thread has run.
    KernelRig::Spawn(20, [listener = ListenOn(kPort)] { EchoStream(accept(listener, nullptr)); });
  });
  NetPeer peer(rig);
  TcpClient client = peer.Connect(kOwn, kPort);
  // Set after Connect, so the handshake is undisturbed. The count of lost frames further down
  // proves that the faults struck.
  rig.rack().device<sim::EthernetSegment>(0).SetFaults({.loss = 0.05, .reorder = 0.05});
  client.Send(data);
  client.Close();
  EXPECT_TRUE(client.ReadToEnd(600s) == data);
  EXPECT_GT(rig.rack().device<sim::EthernetSegment>(0).counters().lost, 20u);
  rig.RunFor(10ms);
  rig.Run([] { EXPECT_EQ(m_free_count(), kSpareBuffers); });
}

}  // namespace
}  // namespace zor::test
