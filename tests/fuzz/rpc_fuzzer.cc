// Calls to every RPC service of a running controller, from the workstation and from its peer.

#include "app/redundancy/status_link.h"
#include "app/redundancy/switch_server.h"
#include "router/cards/dorn_rpc_protocol.h"
#include "router/takes/peer_exchange.h"
#include "tests/fuzz/watched_rig.h"
#include "tests/support/frame_bench.h"

namespace zor::test {
namespace {

constexpr Ipv4 kOwnOnPeerLink = "10.20.1.1";

struct Service {
  Ipv4 address;
  uint16_t port;
  uint32_t program = kRpcProgram;
  uint32_t version = kRpcProgramVersion;
};

enum ServiceIndex { kTakes, kConfig, kPeerStatus, kOperatorStatus, kCards, kSwitch };
constexpr Service kServices[] = {
    {"10.20.1.255", kMultiMasterPort},
    {kOwnOnPeerLink, 17764},
    {kOwnOnPeerLink, kPeerStatusPort},
    {kTopAddress, 17665},
    {kTopAddress, kDornRpcServerPort},
    {kTopAddress, CSwitchServer::kPort, CSwitchServer::kProgram, CSwitchServer::kVersion},
};
constexpr uint8_t kOwnHeader = 0xff;  // In place of a procedure: the message has the header too.

std::string Header(const Service& service, uint32_t procedure) {
  return PackWords({1, 0, kRpcVersion, service.program, service.version, procedure, 0, 0, 0, 0});
}

class RpcFuzzer : public RackFuzzer {
 public:
  RpcFuzzer() : RackFuzzer(SmallRouter()) {}

  void Run(Input input) override {
    for (Input& message : input.Messages()) {
      const Service& service = message.OneOf(kServices);
      const uint8_t procedure = message.Byte();
      const std::string header = procedure == kOwnHeader ? "" : Header(service, procedure);
      (service.address == kTopAddress ? from_workstation_ : from_partner_)
          .SendTo(service.address, service.port, header + message.Rest());
      rig.RunFor(500us);
    }
    RequireBrimal(kFrameBrimalPort);
    from_workstation_.TakeAll();
    from_partner_.TakeAll();
  }

 private:
  NetPeer partner_{rig, "10.20.1.2", 1};
  UdpPort& from_workstation_ = peer.Udp();
  UdpPort& from_partner_ = partner_.Udp();
};

Strings Seeds() {
  const auto call = [](int service, int procedure, const std::vector<uint32_t>& arguments) {
    return Script({Bytes({service, procedure}) + PackWords(arguments)});
  };
  Strings seeds = {
      call(kTakes, 23, {1, 3, 4, 2, 0, 0x10002, 0x20003}),
      call(kTakes, 23, {1, 3, 4, 1, 1, 0x10004}),
      call(kTakes, 69, {1, 3, 4}),
      call(kTakes, 72, {1, 3, 4}),
      call(kTakes, 73, {1, 3, 4, 0, 4, 0, 0x10002, 0x30004}),
      call(kConfig, 80, {2, 0, 0, 0, 0, 9, 1}),
      call(kConfig, 81, {7, 7, 2, 0, 0, 0, 0, 9, 3, 2, 0, 0, 0, 0, 9, 1}),
      call(kConfig, 82, {1, 0, 2, 0, 0, 0, 0, 9, 1}),
      call(kConfig, 83, {1, 0, 7, 7, 3, 2, 0, 0, 0, 0, 9, 1}),
      call(kPeerStatus, RPC_PROC_FC_STATUS, {1, 2, 1, 1}),
      call(kPeerStatus, RPC_PROC_FC_RELEASE_CONTROL, {1, 2}),
      call(kOperatorStatus, RPC_PROC_CONTROLLER_HEARTBEAT, {1, 2, 1}),
      call(kSwitch, 1, {6, 0x02000000, 0x00010000}),
      call(kSwitch, 2, {2, 1, 2}),
      Bytes({kSwitch, kOwnHeader}) + Header(kServices[kSwitch], 0),
  };
  for (const int procedure : {0, 1, 18, 34, 48, 64, 68, 70}) {
    seeds.push_back(call(kCards, procedure, {0, 0, 1, 2, 3, 4, 5}));
  }
  seeds.push_back(call(kCards, 19, {0, 0, 0, 1, 4, 0x10002}));
  seeds.push_back(call(kCards, 49, {0, 127, 1, 0, 2, 4, 0x10002}));
  return seeds;
}

const bool kRegistered = Register<RpcFuzzer>({"rpc", 1600, 20000, Seeds});

}  // namespace
}  // namespace zor::test
