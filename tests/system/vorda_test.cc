// Vorda masters and KPC devices against whole racks. Frames count from 0; Trace and Brimal from 1.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/net_peer.h"
#include "tests/support/random_bytes.h"
#include "tests/support/router_desk.h"
#include "tests/support/snmp_manager.h"
#include "tests/support/vorda_peers.h"

namespace zor::test {
namespace {

using News = std::vector<VordaData>;

constexpr uint8_t kRequest = 1;
constexpr uint8_t kRequestList = 2;
constexpr uint8_t kOffPoll = 6;
constexpr uint8_t kOnPoll = 7;
constexpr uint8_t kTallyBlock = 9;
constexpr uint8_t kLargeSetup = 0x22;
constexpr uint8_t kCombo = 0x31;
constexpr uint8_t kRead = 0x46;
// Frames to this address reach whichever slave hears them and are carried out, but get no answer,
// so the tests expect nullopt after sending one.
constexpr uint8_t kEveryone = 239;

// The fields are command, address and data, in that order. kStatus reports on earlier takes, and
// four zero bytes mean that none of them failed.
const VordaFrame kYes = {4, 0};
const VordaFrame kNo = {5, 0};
const VordaFrame kStatus = {0x34, 0, {0, 0, 0, 0}};
const VordaData kZeros(260);  // Ends whatever frame was begun.

// Noise, and then every frame that a flipped bit or a lost byte makes of `take`.
void SendDamage(VordaWire& wire, const VordaData& take) {
  // The caller must pass a whole encoded frame: take[1] is read below without a length check.
  const std::string noise = RandomBytes(3000, 12);
  wire.SendBytes({noise.begin(), noise.end()});
  for (const VordaData& runt : News{{0xfd, 0}, {0xfd, 1}, {0xfd, 2, take[1], 2}}) {
    wire.SendBytes(kZeros);
    wire.SendBytes(runt);
  }
  // Each byte gets two damaged copies, one with bit 4 flipped and one with the byte gone, so a
  // frame of n bytes yields 2n of them. The zeros before each copy finish what the previous one
  // left open; without them the receiver could swallow the new copy as the rest of the old one.
  for (size_t at = 0; at < take.size(); ++at) {
    VordaData flipped = take;
    flipped[at] ^= 0x10;
    VordaData cut = take;
    cut.erase(cut.begin() + static_cast<long>(at));
    for (const VordaData& bytes : {kZeros, flipped, kZeros, cut}) wire.SendBytes(bytes);
  }
  // The last copy is a byte short and may still be waiting for its end. Without these zeros the
  // caller's next question would be read as part of it.
  wire.SendBytes(kZeros);
  wire.Drain();
}

// ---- The frame controller in slave mode ----

VordaData Configuration(int dests, uint8_t reporting) {
  // The destination count goes high byte first: 576 is 0x240 and becomes 2, 0x40, while 1728 is
  // 0x6c0 and becomes 6, 0xc0. The count matters to the expected tallies: entries of four bytes
  // starting with 0x81 after the first, entries of six starting with 0x82 after the second.
  return {0,
          uint8_t(dests >> 8),
          uint8_t(dests),
          4,
          0x80,
          0xff,
          0xff,
          0xff,
          0xff,  // sizes
          2,
          'Z',
          'R',
          reporting,
          1,
          2,
          0};
}

TEST(VordaFrameController, TakesOnceAcceptedAndTalliesOneChangeAPoll) {
  Rig rig(LoneSlave());
  RouterDesk desk(rig);
  VordaMaster master(rig, "V1");
  ASSERT_TRUE(desk.WaitUntilSettled());
  EXPECT_TRUE(Contains(rig.console().text(), "FC Vorda Address: 0x0"));

  // Until an off poll has been answered with kYes the host is not accepted, and polls and takes
  // alike are refused. The take of destination 5 below must therefore leave no trace, which the
  // check of Trace(6) confirms.
  EXPECT_EQ(master.Ask(kOnPoll), kNo);
  EXPECT_EQ(master.Ask(kCombo, {0, 5, 3, 0, 0xff}), kNo);
  EXPECT_EQ(master.Ask(kCombo), kNo);
  EXPECT_EQ(master.Ask(kOffPoll), kYes);
  EXPECT_EQ(master.Ask(kCombo), kStatus) << "no take, so every take succeeded";
  // A take is one byte of high bits, then destination, source and level; 0xff ends the list. Here
  // destination 6 gets source 8, which Trace, counting from 1, shows as 7 and 9.
  EXPECT_EQ(master.Ask(kCombo, {0, 6, 8, 0, 0xff}), kStatus);
  EXPECT_EQ(master.PollFor(200ms), News{}) << "tallies are off until configured";
  EXPECT_EQ(desk.Trace(7), 9);
  EXPECT_NE(desk.Trace(6), 4);

  EXPECT_EQ(master.Ask(kLargeSetup, Configuration(576, 0x8b)), kYes);
  EXPECT_EQ(master.Ask(kOnPoll), kStatus) << "the first poll empties the queue";
  // In the first byte the low half extends the destination and the high half the source. 0x21,
  // 0x2c, 0x10 is thus destination 0x12c = 300 and source 0x210 = 528, or 301 and 529 for Trace.
  EXPECT_EQ(master.Ask(kCombo, {0, 5, 3, 0, 0x21, 0x2c, 0x10, 0}), kStatus);  // No end mark.
  EXPECT_EQ(master.PollFor(200ms), (News{{0x81, 5, 3, 0}, {0x81, 0x2c, 0x10, 0x60}}));
  EXPECT_EQ(desk.Trace(6), 4);
  EXPECT_EQ(desk.Trace(301), 529);

  // The link state is one for all ports, and what another protocol takes is tallied too.
  VordaMaster second(rig, "V4");
  // V4 has sent no off poll of its own. It is obeyed because V1's off poll has already had the
  // host accepted.
  EXPECT_EQ(second.Ask(kLargeSetup, Configuration(1728, 0x8b)), kYes);
  EXPECT_EQ(second.Ask(kOnPoll), kStatus);
  // Destination 0x100 and source 0x102, on level 0. The broadcast brings no answer, so only the
  // tally shows that the take was made.
  EXPECT_EQ(second.AskBytes(VordaFrame{kCombo, kEveryone, {0x11, 0, 2, 0}}.Encode()), std::nullopt);
  rig.serial("S1").Send(".SA010,002\r");
  // After 0x82 come the low destination byte, the high bits, the low source byte and the level.
  // The Brimal take of 10 and 2 on level A therefore reads 9, 0, 1, 1.
  EXPECT_EQ(second.PollFor(300ms), (News{{0x82, 0, 0x11, 2, 0, 0}, {0x82, 9, 0, 1, 1, 0}}));

  // A nullopt stands for silence, as for the broadcast and for the poll to address 2, since this
  // slave answers at address 0.
  const std::pair<VordaFrame, std::optional<VordaFrame>> kExchanges[] = {
      {{0x42, 0}, kNo},
      {{kRead, 0, {0, 0, 1, 0}}, kYes},
      {{0x39, 0}, kStatus},
      {{0x45, kEveryone}, std::nullopt},
      {{0xef, 0, {0, 1, 0, 0}}, VordaFrame{0xef, 0, {0xd1, 0x30, 1, 0}}},
      {{0xef, 0, {0, 0x81, 0, 0}}, std::nullopt},
      {{0xef, 0, {0, 9, 0, 0}}, kNo},
      {{kOnPoll, 2}, std::nullopt},
  };
  for (const auto& [request, answer] : kExchanges) {
    EXPECT_EQ(master.AskBytes(request.Encode()), answer) << request;
  }
  EXPECT_EQ(master.wire().bad_bytes(), 0U);
}

TEST(VordaFrameController, DamagedAndOutOfRangeFramesSwitchNothing) {
  Rig rig(LoneSlave());
  RouterDesk desk(rig);
  VordaMaster master(rig, "V2");
  ASSERT_TRUE(desk.WaitUntilSettled());
  // The host must be accepted first. Otherwise every take below would be refused for that reason,
  // and the kNo answers would say nothing about ranges.
  ASSERT_EQ(master.Ask(kOffPoll), kYes);

  SendDamage(master.wire(), VordaFrame{kCombo, 0, {0, 5, 3, 0, 0xff}}.Encode());
  // The high half of 0x40 and the low byte 0x80 make source 0x480. Two lines down, 0x0f and 0xff
  // make destination 4095.
  EXPECT_EQ(master.Ask(kCombo, {0x40, 5, 0x80, 0}), kNo) << "source 1152";
  EXPECT_EQ(master.Ask(kCombo, {0, 5, 3, 32}), kNo) << "a level that a shift would wrap to 0";
  EXPECT_EQ(master.Ask(kCombo, {0x0f, 0xff, 3, 0}), kNo);
  // The checksum of this one is 0: as a fourth byte it would be the video level.
  EXPECT_EQ(master.Ask(kCombo, {0, 100, 101}), std::nullopt);
  EXPECT_EQ(master.Ask(kLargeSetup), std::nullopt);
  EXPECT_EQ(master.Ask(0xef), std::nullopt);
  // Leaves time for a late switch to show up before the count is read.
  rig.RunFor(200ms);
  EXPECT_EQ(desk.switches().size(), 0U);
  EXPECT_EQ(master.Ask(kOnPoll), kStatus) << "still accepted, so never reset";
}

TEST(VordaFrameController, AfterATakeOverTheHostMustBeAcceptedAgain) {
  Rig rig(SlavePair());
  RouterDesk desk(rig);
  VordaMaster master(rig, "V1", Position::kBottom, /*slave_address=*/1);
  ASSERT_TRUE(desk.WaitUntilSettled());
  ASSERT_TRUE(desk.IsDriving(Position::kTop));
  // This off poll reaches the standby before it has control. Its effect must not outlast the
  // take-over, which the kNo after the power-off checks.
  EXPECT_EQ(master.Ask(kOffPoll), std::nullopt) << "the standby accepts, but does not speak";

  rig.Control("power off top");
  ASSERT_TRUE(rig.RunUntil([&] { return desk.IsDriving(Position::kBottom); }, 30s, 50ms));
  EXPECT_EQ(master.Ask(kOnPoll), kNo);
  // The new controller may need a while before it accepts, so the off poll is repeated until it is
  // answered with kYes.
  EXPECT_TRUE(rig.RunUntil([&] { return master.Ask(kOffPoll) == kYes; }, 30s));
  EXPECT_EQ(master.Ask(kOnPoll), kStatus);
}

// The agent shows whether the host is accepted. A controller that hands over control forgets the
// host as one that takes over does.
TEST(VordaFrameController, AControllerThatHandsOverForgetsTheHost) {
  Rig rig(SlavePair());
  RouterDesk desk(rig);
  VordaMaster master(rig, "V1");
  NetPeer peer(rig);
  SnmpManager agent(peer);
  const std::string accepted = "1.3.6.1.4.1.99917.50.58.3.3.0";
  ASSERT_TRUE(desk.WaitUntilSettled());
  ASSERT_TRUE(desk.IsDriving(Position::kTop));
  ASSERT_EQ(master.Ask(kOffPoll), kYes);
  EXPECT_EQ(agent.Get(accepted), SnmpData(1));

  // The button is held until control has moved and released only then.
  rig.Control("button control press bottom");
  ASSERT_TRUE(rig.RunUntil([&] { return desk.IsDriving(Position::kBottom); }, 30s, 50ms));
  rig.Control("button control release bottom");
  EXPECT_EQ(agent.Get(accepted), SnmpData(0));
}

// ---- The system controller ----

// V1 serves a master, V2 two KPC devices, and V3 drives a router that has level A.
constexpr char kSystemFile[] = R"(
object Port(1) { Interface = TCP  TcpPort = 4000  Protocol = BRIMAL }
object Port(2) { Interface = VORDA1  Protocol = IVORDA_SLAVE  ValidLevels = V }
object Port(3) { Interface = VORDA2  Protocol = VORDA_KPC_ROUTER }
object Port(4) { Interface = VORDA3  Protocol = IVORDA_SLAVE  ValidLevels = AG
                 ControllingProtocol = 1  ControllingLevels = AG }
object Device(1) { deviceType = Kpc  deviceVorda = 3 }
object Device(2) { deviceType = Kpc  deviceVorda = 4 }
object Salvo(1) { object SalvoXpt(1) { salvoXptDest = 40  salvoXptSrc = 41  salvoXptLevels = V } }
)";

sim::RackOptions VordaSystem(int controllers = 1, sim::FrameKind frame = sim::FrameKind::kSingle) {
  sim::RackOptions options;
  options.controllers = controllers;
  options.frame = frame;
  options.card_files["system00.zeld"] = kSystemFile;
  return options;
}

// Waits for the router link's first refresh too.
class System {
 public:
  explicit System(sim::RackOptions options = VordaSystem()) : rig(std::move(options)) {}

  [[nodiscard]] bool Settle() {
    if (!desk.WaitUntilSettled()) return false;
    // Port 4000 is the TcpPort that kSystemFile gives to the Brimal port.
    brimal.emplace(desk.Connect(Position::kTop, 4000));
    return true;
  }
  // Needs a successful Settle first, as brimal is empty until then. It uses up the text up to and
  // including the line, so a later read carries on right behind it; a read that ends without the
  // line gives false.
  bool Hears(std::string_view line) { return brimal->ReadUntil(line).ends_with(line); }

  // The tests unpack a System into exactly these four names, in this order, so adding or moving a
  // member breaks their structured bindings. The rig comes first because the desk and the master
  // are built on it and must be destroyed before it.
  Rig rig;
  RouterDesk desk{rig};
  VordaMaster master{rig, "V1"};
  std::optional<TcpClient> brimal;
};

VordaData Joined(const News& parts) {
  VordaData all;
  for (const VordaData& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(VordaSlave, AMasterTakesLocksAndIsTallied) {
  System system;
  auto& [rig, desk, master, brimal] = system;
  ASSERT_TRUE(system.Settle());
  EXPECT_EQ(master.Ask(kOffPoll), kYes);
  EXPECT_EQ(master.Ask(kOnPoll), kYes);
  EXPECT_EQ(master.AskBytes(VordaFrame{kOnPoll, 2}.Encode()), std::nullopt);

  // A request is obeyed whatever its address, and a repeated one is tallied again.
  for (int round = 0; round < 2; ++round) {
    master.wire().Send({kRequest, 9, VordaCrosspoint(300, 520)});
    EXPECT_EQ(master.PollFor(200ms), News{VordaCrosspoint(300, 520)});
  }
  EXPECT_EQ(desk.Trace(301), 521);
  brimal->Send(".SV002,007\r");
  EXPECT_EQ(master.PollFor(200ms), News{VordaCrosspoint(1, 6)});

  // Destination 300 is 256 + 44: the 256 is bit 0x10 of the first byte, and Brimal calls it 301.
  // The salvo entry names salvo 1 of kSystemFile, whose destination 40 and source 41 are 39 and 40
  // on the wire.
  const VordaData lock = {0x93, 0, 44, 0};
  const VordaData salvo = {4, 0, 0, 1};
  master.wire().Send({kRequestList, 0, Joined({lock, salvo, {0xff, 1, 9, 9}})});
  EXPECT_EQ(master.PollFor(200ms), News{VordaCrosspoint(39, 40)});
  EXPECT_TRUE(system.Hears(".BA301,255\r"));
  // The destination is locked now, so this take must bring no tally and leave source 521 in place.
  master.wire().Send({kRequest, 0, VordaCrosspoint(300, 1)});
  EXPECT_EQ(master.PollFor(200ms), News{});
  EXPECT_EQ(desk.Trace(301), 521);

  EXPECT_EQ(master.Ask(0xef, {13, 0x82, 7, 0}), (VordaFrame{0xef, 0, {0xd2, 7, 0, 0}}));
  EXPECT_EQ(master.Ask(0xef, {12, 1, 0, 0}), kNo);
  EXPECT_EQ(master.Ask(0x35), std::nullopt);
  EXPECT_EQ(master.Ask(0x77), kNo);
}

TEST(VordaSlave, AMasterSetsItUpAsItsRouter) {
  System system;
  auto& [rig, desk, master, brimal] = system;
  ASSERT_TRUE(system.Settle());
  EXPECT_EQ(master.Ask(kCombo, {0, 5, 3, 0}), kNo);
  EXPECT_EQ(master.Ask(kRead, {0, 0, 1, 0}), kNo);

  // 512 by 400, without destinations 7 and 8.
  EXPECT_EQ(master.Ask(kLargeSetup, {0, 2, 0, 1, 0x90, 0, 7, 0, 8, 0, 1, 0}), kYes);
  // Only the first entry is valid: destination 0x104 = 260 from source 0x105 = 261. The others
  // name a left-out destination, destination 512 or source 400, each one past the end, level 32,
  // or stop a byte short. The answer is still kStatus, so the switch count is what proves that
  // they were skipped.
  EXPECT_EQ(master.Ask(kCombo, Joined({{0x11, 4, 5, 0},
                                       {0, 7, 1, 0},
                                       {0, 8, 1, 0},
                                       {2, 0, 1, 0},
                                       {0x10, 9, 0x90, 0},
                                       {0, 10, 1, 32},
                                       {0, 11, 1}})),
            kStatus);
  EXPECT_EQ(master.PollFor(200ms), News{});
  ASSERT_EQ(desk.switches().size(), 1U);
  EXPECT_EQ(desk.Trace(261), 262);
  // The destination goes low byte first here, so 4, 1 is 260. Under the large set-up each source
  // comes back as two bytes, high byte first: 126 sources fill 252 bytes, and 127 are refused.
  EXPECT_EQ(master.Ask(kRead, {4, 1, 1, 0}), (VordaFrame{kRead, 0, {1, 5}}));
  EXPECT_EQ(master.Ask(kRead, {0, 0, 126, 0}).value().data.size(), 252U);
  EXPECT_EQ(master.Ask(kRead, {0, 0, 127, 0}), kNo);

  EXPECT_EQ(master.Ask(0x21, {0, 100, 100, 3}), kYes);
  brimal->Send(".#12\r");
  ASSERT_TRUE(rig.console().WaitFor("STARTUP: Configuration Manager Shutdown"));
  ASSERT_TRUE(rig.console().WaitFor("Vorda (Slave) on"));
  rig.RunFor(3s);
  // After the small set-up an entry has three bytes: destination, source, level. Destination 0
  // takes source 20, but destination 3, the last byte of the set-up, must not take source 21.
  EXPECT_EQ(master.Ask(kCombo, {0, 20, 0, 3, 21, 0, 0xff}), kStatus) << "the set-up has survived";
  rig.RunFor(200ms);
  EXPECT_EQ(master.Ask(kRead, {0, 0, 1, 0}), (VordaFrame{kRead, 0, {20}}));
  EXPECT_NE(desk.Trace(4), 22);

  // While set up as a router the port answers an on poll with a status. The off poll ends that,
  // and the next on poll gets the plain kYes again.
  EXPECT_EQ(master.Ask(kOnPoll), kStatus);
  EXPECT_EQ(master.Ask(kOffPoll), kYes);
  EXPECT_EQ(master.Ask(kOnPoll), kYes);
}

TEST(VordaSlave, DrivesARouterAndFollowsItsTallies) {
  System system;
  auto& [rig, desk, master, brimal] = system;
  VordaMaster router(rig, "V3");
  ASSERT_TRUE(system.Settle());
  EXPECT_EQ(router.Ask(kOnPoll), kYes);

  // The wire has ten bits: cut short, the first two would switch destination 1 and source 1.
  brimal->Send(".SA1025,005\r.SA002,1025\r.SA1024,1024\r");
  // Only 1023 to 1023 fits into ten bits. Both pairs of high bits are set in 0xf0, and 2 is the
  // mask for level A.
  EXPECT_EQ(router.PollFor(200ms), (News{{0xf0, 2, 0xff, 0xff}}));
  router.wire().Send({kRequest, kEveryone, VordaCrosspoint(1023, 1023, 2)});
  EXPECT_TRUE(system.Hears(".UA1024,1024\r"));

  // Block 1 holds level A's first 244 destinations, from its seventh cell on.
  VordaData block(252, 9);
  block[0] = 2;
  // The blocks arrive in descending order, and the state is queried before each one. It must still
  // be empty after block 1 has come.
  for (const uint8_t number : {1, 0}) {
    brimal->Send(".#01\r");
    EXPECT_EQ(brimal->ReadUntil("\r"), ".A\r") << "nothing is applied before block 0";
    block[1] = number;
    EXPECT_EQ(router.Ask(kTallyBlock, block, 0xfe), kYes);
  }
  rig.RunFor(500ms);
  brimal->Send(".#01\r");
  const std::string tallies = brimal->ReadUntil(".A\r");
  // Two bytes of the block are header, which leaves 250 cells. Six of them belong to the level
  // before, so 244 remain for level A. Each holds source 9, hence 010 in the last tally.
  EXPECT_EQ(CountOf(tallies, ".U"), 244U) << "cells never received are no tallies";
  EXPECT_TRUE(Contains(tallies, ".UA244,010\r"));
}

TEST(VordaSlave, AMappedRoutersTallyNamesTheSourceThatWasAskedFor) {
  sim::RackOptions options = VordaSystem();
  *options.card_files["system00.zeld"] +=
      "object Device(3) { deviceType = Router  deviceVorda = 0  deviceInterface = VORDA3 }";
  // Both sources share input 33, so a tally from the router cannot tell them apart. Output 17 and
  // input 33 are 16 and 32 on the wire, and level 8 is mask 0x80.
  options.card_files["router00.zeld"] = R"(
      object Dst(1) { object LevelOutput(8) { OutputNumber = 17 } }
      object Src(1) { object LevelInput(8) { InputNumber = 33 } }
      object Src(2) { object LevelInput(8) { InputNumber = 33 } })";
  System system(options);
  VordaMaster router(system.rig, "V3");
  ASSERT_TRUE(system.Settle());
  EXPECT_EQ(router.Ask(kOnPoll), kYes);

  const VordaData wired = VordaCrosspoint(16, 32, 0x80);
  system.brimal->Send(".SG001,002\r");
  EXPECT_EQ(router.PollFor(200ms), News{wired});
  // The request for source 2 explains one tally only. The same frame a second time is unasked and
  // is reported as source 1.
  for (const char* tally : {".UG001,002\r", ".UG001,001\r"}) {  // Unasked, it is the first.
    router.wire().Send({kRequest, kEveryone, wired});
    EXPECT_TRUE(system.Hears(tally));
  }
}

TEST(VordaSlave, DamagedAndShortFramesSwitchNothing) {
  System system;
  auto& [rig, desk, master, brimal] = system;
  ASSERT_TRUE(rig.console().WaitFor("Starting ZOR-SC"));
  master.wire().Send({kRequest, 0, VordaCrosspoint(2, 7)});
  ASSERT_TRUE(system.Settle());
  EXPECT_NE(desk.Trace(3), 8) << "sent before the port was served";
  SendDamage(master.wire(), VordaFrame{kRequest, 0, VordaCrosspoint(5, 3)}.Encode());

  // Each short frame follows one that leaves a whole request in the receiver.
  for (const uint8_t command : VordaData{kRequest, kTallyBlock, 0x21, kLargeSetup, 0x4f, 0xef}) {
    EXPECT_EQ(master.Ask(0x35, VordaCrosspoint(5, 3)), std::nullopt);
    EXPECT_EQ(master.Ask(command), kNo) << int{command};
  }
  EXPECT_EQ(master.Ask(kOnPoll), kYes);
  EXPECT_EQ(desk.switches().size(), 0U);
  EXPECT_EQ(CountOf(rig.console().text(), "Starting ZOR-SC"), 1U);
}

TEST(VordaSlave, WhatTheStandbyHeardIsNotTakenAtTheTakeOver) {
  System system(VordaSystem(2));
  auto& [rig, desk, top_master, brimal] = system;
  VordaMaster master(rig, "V1", Position::kBottom);
  ASSERT_TRUE(system.Settle());
  master.wire().Send({kRequest, 0, VordaCrosspoint(5, 3)});
  EXPECT_EQ(master.Ask(kOnPoll), std::nullopt);

  rig.Control("power off top");
  // desk is a structured binding, which a C++17 lambda cannot capture by name, so the lambda makes
  // a reference of its own.
  ASSERT_TRUE(
      rig.RunUntil([&desk = desk] { return desk.IsDriving(Position::kBottom); }, 30s, 50ms));
  ASSERT_TRUE(desk.WaitUntilSettled());
  EXPECT_EQ(master.Ask(kOnPoll), kYes);
  // Shows that the port now obeys requests, so the check on destination 6 below really means that
  // the earlier request was dropped.
  master.wire().Send({kRequest, 0, VordaCrosspoint(6, 3)});
  EXPECT_EQ(master.PollFor(200ms), News{VordaCrosspoint(6, 3)});
  EXPECT_NE(desk.Trace(6), 4);
}

TEST(VordaKpc, DevicesTakeAreTalliedAndComeAndGo) {
  System system;
  auto& [rig, desk, master, brimal] = system;
  VordaWire wire(rig, "V2");
  KpcDevice device(wire, 3);
  KpcDevice other(wire, 4);
  ASSERT_TRUE(system.Settle());
  const auto status = [&] {
    system.brimal->Send(".#45,03\r");
    EXPECT_TRUE(system.Hears(".A03,"));
    return system.brimal->ReadUntil("\r");
  };
  EXPECT_EQ(status(), "01\r");

  // Each try empties the list, so this ends only once a whole 200ms step has brought no tally.
  // Tallies left from the start would otherwise spoil the exact comparison below.
  ASSERT_TRUE(rig.RunUntil([&] { return std::exchange(other.tallies, {}).empty(); }, 60s, 200ms));
  device.Request(VordaCrosspoint(300, 520));
  rig.RunFor(400ms);
  EXPECT_EQ(desk.Trace(301), 521);
  brimal->Send(".SV002,007\r");
  rig.RunFor(300ms);
  // Bit 0x10 and 44 again mean destination 300. The reply is the third tally expected below, and
  // the other device sees it too.
  device.Request({0x15, 0xff, 44, 0});  // An interrogate.
  device.Request({0x83, 0, 1, 0});      // A lock, which devices may not ask for.
  rig.RunFor(300ms);
  EXPECT_EQ(other.tallies,
            (News{VordaCrosspoint(300, 520), VordaCrosspoint(1, 6), VordaCrosspoint(300, 520)}));

  desk.switches().clear();
  const int off_polls = device.off_polls;
  // Six refusals are tolerated and the seventh brings an off poll. The count runs from before the
  // loop, so 0 is expected after the first round and 1 after the second.
  for (const int naks : {6, 7}) {
    device.naks_to_send = naks;
    rig.RunFor(1500ms);
    EXPECT_EQ(device.off_polls - off_polls, naks - 6);
  }
  device.silent = true;
  wire.Send({8, 9, VordaCrosspoint(5, 3)});  // No such device.
  SendDamage(wire, VordaFrame{8, 3, VordaCrosspoint(5, 3)}.Encode());
  EXPECT_EQ(status(), "02\r");
  device.silent = false;
  rig.RunFor(1500ms);
  EXPECT_EQ(status(), "01\r");
  EXPECT_EQ(desk.switches().size(), 0U);
  EXPECT_EQ(wire.bad_bytes(), 0U);
}

TEST(VordaKpc, OfMoreTalliesThanCanWaitTheOldestAreDropped) {
  System system;
  VordaWire wire(system.rig, "V2");
  KpcDevice device(wire, 3);
  ASSERT_TRUE(system.Settle());
  // Three rounds of 576 make 1728 changes, more than the roughly 1023 that can wait. Hearing the
  // last tally of each round keeps the rounds apart.
  for (const std::string source : {"007", "008", "009"}) {
    system.brimal->Send(".MV001-576," + source + "\r");
    EXPECT_TRUE(system.Hears(".UV576," + source + "\r"));
  }
  device.tallies.clear();
  system.rig.RunFor(30s);
  ASSERT_FALSE(device.tallies.empty());
  EXPECT_NEAR(device.tallies.size(), 1023, 2);
  // The newest change, destination 576 from source 009, must be among those kept.
  EXPECT_EQ(device.tallies.back(), VordaCrosspoint(575, 8));
}

// More changes than any queue between the router and those two ports can hold.
TEST(VordaSystem, SilentPeersHoldUpNoOtherPort) {
  System system(VordaSystem(1, sim::FrameKind::kFull));
  auto& [rig, desk, master, brimal] = system;
  VordaWire wire(rig, "V2");
  KpcDevice device(wire, 3);
  ASSERT_TRUE(system.Settle());
  // One poll brings the master on line. It then stays quiet until the end, so its port has a queue
  // that nobody empties, just like that of the silent device.
  ASSERT_TRUE(master.Ask(kOnPoll));
  device.silent = true;
  const int on_polls = device.on_polls;

  brimal->Send(".MV001-1700,009\r");
  EXPECT_TRUE(system.Hears(".UV1700,009\r"));
  rig.RunFor(3s);
  brimal->Send(".SV1701,010\r");
  EXPECT_TRUE(system.Hears(".UV1701,010\r"));
  EXPECT_EQ(desk.Trace(1701), 10);
  // A silent device may be polled only now and then, or waiting for it would take up the port's
  // time.
  EXPECT_LE(device.on_polls - on_polls, 11);

  const News survivors = master.PollFor(1s);
  EXPECT_EQ(survivors.size(), 31U) << "what was queued survives going offline";
}

}  // namespace
}  // namespace zor::test
