/*
 * Drives the RPC server and client with hand-made messages, written as lists of 32-bit words, so
 * that each header field can be wrong on its own. For the server, a workstation sends calls and
 * compares the raw answers, where an empty list means silence. For the client the roles are
 * swapped: the workstation answers with prepared replies, and the status and result of each call
 * are checked. The last test measures how long the client waits when nobody answers.
 */
#include <vector>

#include "kernel/time.h"
#include "services/rpc/rpc_client.h"
#include "services/rpc/rpc_server.h"
#include "tests/services/service_rig.h"

namespace zor::test {
namespace {

using Words = std::vector<uint32_t>;

constexpr uint16_t kPort = 17000;
constexpr uint32_t kXid = 77;

// Procedure 1 sums a counted list; procedure 2 answers with more than fits.
class SumServer final : public CRtxRpcServer {
  bool Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                const sockaddr& sender) override {
    RpcMessage reply;
    SuccessReply(reply);
    if (procedure == 1) {
      uint32_t sum = 0;
      // Require(n) checks that n words are left before one is read. A count of 0xffffffff with one
      // word behind it therefore ends the loop at once and clears ok(), instead of running four
      // billion rounds.
      for (uint32_t n = arguments.Word(); n > 0 && arguments.Require(n); --n) {
        sum += arguments.Word();
      }
      reply.Put(sum);
      // The error takes the place of the sum already put: the "huge count" case expects six words
      // ending in the status 4.
      if (!arguments.ok()) ErrorReply(reply, RpcAcceptStatus::kGarbageArgs);
    } else {
      // The header is already in the reply, so kRpcMaxWords more cannot fit. SendReply then sends
      // the system error, status 5, in place of the cut results.
      for (size_t i = 0; i < kRpcMaxWords; ++i) reply.Put(i);
    }
    SendReply(xid, reply, sender);
    return true;
  }
};

class WorkstationClient final : public CRtxRpcClient {
  // Makes the first argument of Call the server's address itself.
  in_addr GetServerAddress(uint32_t a, uint32_t) override { return {a}; }
};

using Rpc = ServiceTest;

TEST_F(Rpc, ServerChecksTheHeaderAndBoundsTheArguments) {
  constexpr uint32_t P = kRpcProgram;
  // A call is xid, 0, RPC version, program, version, procedure, then credential and verifier, each
  // a kind, a length and a body, then the arguments. The lengths count words: in "credential" the
  // bodies are 9 and 9, 9, which leaves the count 1 and the number 5. A message without a
  // procedure, or one that is itself a reply, gets no answer.
  const struct {
    const char* what;
    Words call;
    Words reply;
  } cases[] = {
      {"success", {kXid, 0, 2, P, 2, 1, 0, 0, 0, 0, 2, 30, 12}, {kXid, 1, 0, 0, 0, 0, 42}},
      {"credential", {kXid, 0, 2, P, 2, 1, 1, 1, 9, 1, 2, 9, 9, 1, 5}, {kXid, 1, 0, 0, 0, 0, 5}},
      {"a reply", {kXid, 1, 2, P, 2, 1, 0, 0, 0, 0, 0}, {}},
      {"five words", {kXid, 0, 2, P, 2}, {}},
      {"rpc version", {kXid, 0, 3, P, 2, 1}, {kXid, 1, 1, 0, 2, 2}},
      {"program", {kXid, 0, 2, P + 1, 2, 1}, {kXid, 1, 0, 0, 0, 1}},
      {"version", {kXid, 0, 2, P, 3, 1}, {kXid, 1, 0, 0, 0, 2, 2, 2}},
      {"seven words", {kXid, 0, 2, P, 2, 1, 0}, {kXid, 1, 0, 0, 0, 4}},
      {"huge credential", {kXid, 0, 2, P, 2, 2, 0, 0xfffffffe, 0, 0}, {kXid, 1, 0, 0, 0, 4}},
      {"huge verifier", {kXid, 0, 2, P, 2, 2, 0, 0, 0, 0x40000000}, {kXid, 1, 0, 0, 0, 4}},
      {"huge count", {kXid, 0, 2, P, 2, 1, 0, 0, 0, 0, ~0u, 1}, {kXid, 1, 0, 0, 0, 4}},
      {"results overflow", {kXid, 0, 2, P, 2, 2, 0, 0, 0, 0}, {kXid, 1, 0, 0, 0, 5}},
  };
  std::optional<SumServer> server;
  rig.Run([&] {
    EXPECT_TRUE(server.emplace().Init("SUM", kAnyAddress, kPort, 17, 32768));
    // The port is already bound by the first server, so this Init has to fail and leave the first
    // one working.
    EXPECT_FALSE(SumServer().Init("TWIN", kAnyAddress, kPort, 17, 32768));
  });
  EXPECT_TRUE(rig.console().WaitFor("CRtxRpcServer: udp_bind: error -1"));

  UdpPort& udp = peer.Udp();
  for (const auto& [what, call, reply] : cases) {
    udp.SendTo(kTopAddress, kPort, PackWords(call));
    const auto answer = udp.Receive(50ms);
    EXPECT_EQ(answer ? UnpackWords(answer->data) : Words(), reply) << what;
  }
}

TEST_F(Rpc, ClientTakesOnlyAWellFormedReplyToItsCall) {
  // Word 0 of each answer is added to the call's xid.
  const struct {
    // The client must pass over unusable answers and go on waiting. In the first case these are a
    // wrong xid, a call instead of a reply, and a reply cut after two words; the fourth answer
    // gives 7. The last case holds only unusable ones, so it ends in a timeout.
    std::vector<Words> answers;
    const char* status;
    uint32_t result = 0;
  } cases[] = {
      {{{1, 1, 0, 0, 0, 0, 5}, {0, 0, 0, 0, 0, 0, 6}, {0, 1}, {0, 1, 0, 0, 0, 0, 7}}, "okay", 7},
      {{{0, 1, 0, 1, 2, 9, 9, 0, 8}}, "okay", 8},
      {{{0, 1, 0, 0, 0, 1}}, "program not available"},
      {{{0, 1, 0, 0, 0, 2, 1, 1}}, "program version not available"},
      {{{0, 1, 0, 0, 0, 3}}, "procedure not available"},
      {{{0, 1, 0, 0, 0, 4}}, "invalid arguments"},
      {{{0, 1, 0, 0, 0, 5}}, "system error"},
      {{{0, 1, 1, 0, 2, 2}}, "rpc version not available"},
      {{{0, 1, 1, 1, 1}}, "authentication error"},
      {{{0, 1, 0, 0, ~0u, 0}, {0, 1, 0, 0, 0, 6}, {0, 1, 1, 2}, {0, 1, 2, 0}}, "timeout"},
  };
  UdpPort& udp = peer.Udp(kPort);
  uint32_t calls = 0;
  udp.OnDatagram([&](const UdpDatagram& call) {
    // The client numbers its calls from 1 in steps of one, so the xid also selects the case.
    const uint32_t xid = ++calls;
    EXPECT_EQ(UnpackWords(call.data), (Words{xid, 0, 2, kRpcProgram, 2, 64, 0, 0, 0, 0, 11, 12}));
    for (Words answer : cases[xid - 1].answers) {
      answer[0] += xid;
      udp.SendTo(call.source, call.source_port, PackWords(answer));
    }
  });
  WorkstationClient client;
  rig.Run([&] {
    client.Open(kPort, kPort + 1, 0);
    for (const auto& expected : cases) {
      RpcCall call(11, 12);
      RpcReply reply;
      EXPECT_STREQ(client.StatusText(client.Call(kWorkstationAddress.value, 0, 64, call, &reply)),
                   expected.status);
      EXPECT_EQ(reply.results.Word(), expected.result);
    }
  });
  // One datagram for each case, even the one that times out, shows that the client does not send a
  // call again.
  EXPECT_EQ(calls, std::size(cases));
}

TEST_F(Rpc, ClientWaitsOnlyAsLongAsTheCallDeserves) {
  WorkstationClient client;
  rig.Run([&] {
    client.Open(kPort);
    RpcCall call;
    RpcReply reply;
    const auto milliseconds = [&](uint32_t procedure, RpcReply* wanted, RpcStatus status) {
      const uint32_t start = tb_msec();
      EXPECT_EQ(client.Call(kWorkstationAddress.value, 0, procedure, call, wanted), status);
      return tb_msec() - start;
    };
    // Without a place for the reply, Call returns as soon as the message is sent.
    EXPECT_LE(milliseconds(2, nullptr, RpcStatus::kSuccess), 1u);
    // Nobody listens on the workstation's port, so the whole wait is measured: 20 ms for procedure
    // 1 and 250 ms for procedure 2.
    EXPECT_NEAR(milliseconds(1, &reply, RpcStatus::kTimeout), 20, 2);
    EXPECT_NEAR(milliseconds(2, &reply, RpcStatus::kTimeout), 250, 2);
    // There is no route to this address, so the send itself fails and is reported at once as a
    // system error, not as a timeout.
    EXPECT_EQ(client.Call(Ipv4("10.99.0.1").value, 0, 2, call), RpcStatus::kSystemError);
  });
  EXPECT_TRUE(rig.console().WaitFor("Warning: Send to 10.99.0.1 failed"));
}

}  // namespace
}  // namespace zor::test
