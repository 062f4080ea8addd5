#include "app/redundancy/redundancy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/redundancy/control_status.h"
#include "app/redundancy/fc_control.h"
#include "app/redundancy/heartbeat.h"
#include "app/redundancy/net_scan.h"
#include "kernel/timer.h"
#include "kernel/trace.h"
#include "router/control/control_requests.h"
#include "router/control/control_state.h"
#include "router/entry_points.h"
#include "router/model/zor_router.h"
#include "services/network_settings.h"
#include "sim/board/fpga.h"
#include "storage/nv_store.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

using Words = std::vector<uint32_t>;

constexpr Ipv4 kTopOnLink = "10.20.1.1";
constexpr Ipv4 kBottomOnLink = "10.20.1.2";
constexpr auto kCheckPeriod = 6200ms;
constexpr uint32_t kStatus = 85;
constexpr uint32_t kRelease = 86;
constexpr uint32_t kHeartbeat = 87;

Words Call(uint32_t procedure, const Words& arguments, uint32_t program = 0x20000000,
           uint32_t version = 2) {
  Words words = {7, 0, 2, program, version, procedure, 0, 0, 0, 0};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// The in-control output.
bool Drives(sim::Controller& controller) {
  return controller.powered() && (controller.device<sim::Fpga>().Register(0xc70) & 1) != 0;
}

class PairTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.RunUntil([&] { return Drives(rig.top()) || Drives(rig.bottom()); }));
    ExpectOnly(rig.top());
  }

  // Throughout two checks.
  void ExpectOnly(sim::Controller& controller) {
    sim::Controller& other = &controller == &rig.top() ? rig.bottom() : rig.top();
    EXPECT_FALSE(rig.RunUntil([&] { return !Drives(controller) || Drives(other); },
                              2 * kCheckPeriod + 1s, 20ms));
    EXPECT_TRUE(controller.device<sim::Fpga>().led(2));
  }

  Rig rig{SlavePair()};
};

TEST_F(PairTest, TheStandbyTakesOverWithTheTakesOfTheGapAndKeepsControl) {
  NetPeer workstation(rig);
  TcpClient client = workstation.Connect(kBottomAddress, 3737);
  rig.Control("power off top");
  client.Send(".SV5,9\r");
  ASSERT_TRUE(rig.RunUntil([&] { return Drives(rig.bottom()); }, 12500ms));
  EXPECT_TRUE(rig.RunUntil([&] { return Contains(rig.Control("trace 5"), "input 9"); }, 10s, 50ms));

  rig.console().Read();
  rig.Control("power on top");
  ASSERT_TRUE(rig.console().WaitFor("Init HwControl"));
  ExpectOnly(rig.bottom());
}

// The one whose button is held takes control as soon as it hears that its peer has let go, not at
// its next check: until then nobody drives the cards, and a take made meanwhile is not on air.
TEST_F(PairTest, TheButtonMovesControlEitherWay) {
  NetPeer workstation(rig);
  TcpClient client = workstation.Connect(kTopAddress, 3737);
  int input = 10;
  for (sim::Controller* standby : {&rig.bottom(), &rig.top()}) {
    rig.Control("button control press " + standby->name());
    ASSERT_TRUE(rig.RunUntil([&] { return !Drives(rig.top()) && !Drives(rig.bottom()); }, 3s, 1ms));
    rig.Control("button control release " + standby->name());
    client.Send(".SV5," + std::to_string(++input) + "\r");
    ASSERT_TRUE(rig.RunUntil([&] { return Drives(*standby); }, 400ms, 1ms));
    ExpectOnly(*standby);
    EXPECT_TRUE(Contains(rig.Control("trace 5"), "input " + std::to_string(input)));
  }
}

// The top controller, in control, with the test in the place of the bottom one.
class ArbiterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.RunUntil([&] { return Drives(rig.top()); }));
  }

  void Tell(uint32_t procedure, const Words& arguments) {
    port.SendTo(kTopOnLink, 17753, PackWords(Call(procedure, arguments)));
    rig.RunFor(50ms);
  }

  // For two checks, reports every second as a peer in control, beside some system controllers.
  // Returns the procedure and the arguments of each message of the controller.
  std::vector<Words> Compete(const Words& status, uint32_t system_controllers) {
    port.TakeAll();
    for (int second = 0; second < 13; ++second) {
      for (uint32_t id = 1; id <= system_controllers; ++id) {
        workstation.Udp(4000).SendTo(kTopAddress, 17665, PackWords(Call(kHeartbeat, {0, id, 0})));
      }
      Tell(kStatus, status);
      rig.RunFor(950ms);
    }
    std::vector<Words> messages;
    for (const UdpDatagram& datagram : port.TakeAll()) {
      const Words words = UnpackWords(datagram.data);
      messages.push_back({words.at(5)});
      messages.back().insert(messages.back().end(), words.begin() + 12, words.end());
    }
    return messages;
  }

  KernelRig rig{Firmware::kWhole, LoneSlave()};
  NetPeer workstation{rig};
  NetPeer peer{rig, kBottomOnLink, 1};
  UdpPort& port = peer.Udp(17753);
};

TEST_F(ArbiterTest, ControlGoesToWhoeverHearsMoreSystemControllers) {
  // A fifth does not count, and of equals the top card stays.
  EXPECT_EQ(Compete({0, 1, 1, 4}, 5).back(), (Words{kStatus, 1, 4}));
  EXPECT_TRUE(Drives(rig.top()));

  // A status without a count leaves the last one standing.
  EXPECT_EQ(Compete({0, 1, 1}, 3).back(), (Words{kStatus, 0, 3}));
  EXPECT_FALSE(Drives(rig.top()));

  const std::vector<Words> messages = Compete({0, 1, 1, 2}, 3);
  EXPECT_NE(std::ranges::find(messages, Words{kRelease}), messages.end());
  EXPECT_FALSE(Drives(rig.top()));
}

TEST_F(ArbiterTest, OnlyThePeerCanTakeControlAwayAndItsCheckComesFirst) {
  NetPeer stranger(rig, "10.20.1.3", 1);
  stranger.Udp().SendTo(kTopOnLink, 17753, PackWords(Call(kRelease, {0, 1})));
  workstation.Udp().SendTo(kTopAddress, 17665, PackWords(Call(kRelease, {0, 1})));
  rig.RunFor(kCheckPeriod - 500ms);
  EXPECT_TRUE(Drives(rig.top()));

  Tell(kRelease, {0, 1});
  EXPECT_FALSE(rig.RunUntil([&] { return Drives(rig.top()); }, kCheckPeriod + 1s));
  EXPECT_TRUE(rig.RunUntil([&] { return Drives(rig.top()); }, 2s));
}

// A peer that nobody heard may have taken control and driven the cards, and given control up
// before any of its statuses got through. Once it is heard out of control, the cards are set up
// again from this controller's table. The silence counts from status to status: one long enough
// for that can span two checks of this controller without filling either. A peer that stays heard,
// or one status of which is lost, causes nothing.
TEST_F(ArbiterTest, APeerThatWasNotHeardIsFollowedBySettingUpTheCardsAgain) {
  RouterDesk desk(rig);
  ASSERT_TRUE(desk.WaitUntilSettled());
  const struct {
    std::chrono::milliseconds silence;  // Since the status before, where statuses come every 2 s.
    bool set_up_again;
  } kCases[] = {
      {2s, true},  // Never heard before since the controller started.
      {2s, false}, {4s, false}, {6s, true}, {2s, false},
  };
  for (const auto& [silence, set_up_again] : kCases) {
    rig.RunFor(silence - 2s);
    desk.switches().clear();
    for (int status = 0; status < 10; ++status) {
      Tell(kStatus, {0, 1, 0, 0});
      rig.RunFor(2s);
    }
    if (set_up_again) {
      EXPECT_GE(desk.switches().size(), 576u) << "after " << silence / 1s << " s";
    } else {
      EXPECT_TRUE(desk.switches().empty()) << "after " << silence / 1s << " s";
    }
  }
}

TEST_F(ArbiterTest, ALoneBottomCardWithoutALinkKeepsControl) {
  rig.Run([] {
    NetworkSettings settings = CurrentNetworkSettings();
    settings.SetNetworkEnabled(kPeerLinkUnit, false);
    nv_delete(kNvPeerAddress, 0ms, 0ms);
    ApplyNetworkSettings(settings);
  });
  rig.top().device<sim::ParallelPorts>().a.SetInput(0x01000000, true);  // The position strap.
  rig.PowerCycle();
  ASSERT_TRUE(rig.RunUntil([&] { return Drives(rig.top()); }));
  ASSERT_EQ(rig.top().device<sim::Fpga>().Register(0x004), 1u);
  EXPECT_FALSE(rig.RunUntil([&] { return !Drives(rig.top()); }, 3 * kCheckPeriod, 20ms));
}

TEST_F(ArbiterTest, SwitchServerAnswersOrRefuses) {
  const auto cards = [](uint32_t count, uint32_t address) {
    Words words(count + 1, address);
    words[0] = count;
    return words;
  };
  const auto success = [](Words results) {
    results.insert(results.begin(), 0);
    return results;
  };
  const struct {
    uint32_t procedure;
    Words arguments;
    Words answer;  // The status, then the results.
  } cases[] = {
      {0, {}, {0}},
      {3, {}, {3}},
      {1, {6, 0x01020304, 0x05060000}, {0, 0xffffffff}},
      {1, {6, 0x2300524f, 0x5a020000}, {0, 0x23}},  // The card in slot 4, last byte first.
      {1, {7, 0, 0}, {4}},
      {1, {6, 0}, {4}},
      {2, {0}, {0, 0}},
      {2, cards(93, 0xffffffff), success(cards(93, 0))},
      {2, cards(94, 0), {4}},
      {2, {3, 0, 0}, {4}},
      {2, {}, {4}},
  };
  UdpPort& client = workstation.Udp();
  for (const auto& [procedure, arguments, answer] : cases) {
    client.SendTo(kTopAddress, 17747, PackWords(Call(procedure, arguments, 0x2000000a, 1)));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(UnpackWords(reply->data.substr(20)), answer) << testing::PrintToString(arguments);
  }
}

TEST_F(ArbiterTest, TheScanFallsBackOnThePeerAndTheTunnelRelaysForIt) {
  rig.Run([] {
    TraceMask = kTraceEthernetPort;
    StartNetScan(0, pRouter->card_rpc_client());
  });
  const Words own_card_call = Call(1, {42});
  Words wrapped = own_card_call;
  UdpPort& card = workstation.Udp(17748);
  for (const Ipv4 target : {kWorkstationAddress, Ipv4("10.20.0.255")}) {
    wrapped.push_back(target.value);
    port.SendTo(kTopOnLink, 17761, PackWords(wrapped));
    wrapped.pop_back();
  }
  rig.RunFor(100ms);
  const std::vector<UdpDatagram> relayed = card.TakeAll();
  ASSERT_EQ(relayed.size(), 1u);  // The workstation is not a card of this frame.
  EXPECT_EQ(UnpackWords(relayed[0].data), own_card_call);
  port.TakeAll();
  card.SendTo(kTopAddress, relayed[0].source_port, "answer");
  EXPECT_EQ(port.Receive(100ms).value_or(UdpDatagram{}).data, "answer");

  Compete({0, 1, 0, 0}, 0);
  EXPECT_TRUE(rig.console().WaitFor("NET: Local B-NET direct [1]", 0s));
  EXPECT_TRUE(rig.console().WaitFor("NET: Remote B-NET via proxy [1]", 0s));
  card.SendTo(kTopAddress, 17760, PackWords(Call(84, {3, 1})));
  EXPECT_TRUE(rig.console().WaitFor("NET: Remote B-NET direct", 2s));
}

// In upgrade mode the arbiter never starts, which leaves the field to the other mechanism.
class HandshakeTest : public testing::Test {
 protected:
  static sim::RackOptions Upgrade() {
    sim::RackOptions options = LoneSlave();
    options.arguments = {"upgrade"};
    return options;
  }
  void SetUp() override { ASSERT_TRUE(rig.RunUntil(isInitDone)); }

  KernelRig rig{Firmware::kWhole, Upgrade()};
};

TEST_F(HandshakeTest, TakesVacantControlAndHandsItOverOnRequest) {
  constexpr uint32_t kOtherStandsBy = 0x48;
  constexpr uint32_t kOtherRequests = 0x4a;
  uint32_t lines = kOtherStandsBy;
  rig.top().device<sim::Fpga>().OnRead(0xc74, [&] { return lines; });
  rig.top().device<sim::Fpga>().OnRead(0xc68, [] { return 0x20; });
  rig.Run([&] {
    const auto run = [](int seconds) {
      for (int step = 0; step < 2 * seconds; ++step, kthread_sleep_ms(500)) FcControlTask();
    };
    EXPECT_FALSE(IsOtherControllerAvailable());
    SetAutoFailoverEnabled(false);
    run(2);
    EXPECT_FALSE(IsInControl());
    run(2);
    EXPECT_TRUE(IsInControl());

    lines = 0;  // No reading, so nobody to hand over to.
    HandleControlRequest(ControlUrgency::kNormal);
    run(1);
    EXPECT_TRUE(IsInControl());

    lines = kOtherRequests;
    FcControlTask();
    EXPECT_FALSE(IsInControl());
    lines = kOtherStandsBy | 1;
    run(9);
    EXPECT_FALSE(RequestTakeControl());
    run(2);
    EXPECT_TRUE(RequestTakeControl());
  });
}

TEST_F(HandshakeTest, ASilentHeartbeatAsksForControl) {
  NetPeer peer(rig, kBottomOnLink, 1);
  UdpPort& port = peer.Udp(17753);
  rig.Run([] { StartHeartbeat(0); });
  for (int second = 0; second < 7; ++second) {
    port.SendTo(kTopOnLink, 17753, PackWords(Call(84, {1})));
    rig.RunFor(1s);
  }
  EXPECT_GE(port.TakeAll().size(), 6u);
  EXPECT_FALSE(control_requests.take);
  rig.RunFor(6s);
  EXPECT_TRUE(control_requests.take);
}

}  // namespace
}  // namespace zor::test
