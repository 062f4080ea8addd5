// The road of a take through whole racks: from a port, by both controllers, to the cards and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string_view>

#include "sim/board/fpga.h"
#include "sim/frame/video_references.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

using enum sim::Position;

constexpr Time kFrame = 40ms;
constexpr uint16_t kPeerPort = 17750;
constexpr Ipv4 kPeerBroadcast = "10.20.1.255";
constexpr auto Ask = RouterDesk::Ask;

// A multi-master call as another controller would send it.
std::string PeerCall(uint32_t procedure, const std::vector<uint32_t>& arguments) {
  return PackWords({1, 0, 2, 0x20000000, 2, procedure, 0, 0, 0, 0}) + PackWords(arguments);
}

class TakesTest : public testing::Test {
 protected:
  explicit TakesTest(sim::RackOptions options = SlavePair()) : rig_(std::move(options)) {}

  void SetUp() override { ASSERT_TRUE(desk_.WaitUntilSettled()); }

  // Unsets every monitor destination, so that none is stopped by the ones a test takes.
  void IdleMonitors(TcpClient& client) {
    client.Send(".MV577-592,0\r");
    rig_.RunFor(2s);
  }

  // Each start of a controller sets up its ports once.
  size_t Starts(Position position) {
    return CountOf(rig_.console(position).text(), "Initialize the protocol task");
  }

  Rig rig_;
  RouterDesk desk_{rig_};
};

TEST_F(TakesTest, TakeReachesTheCardsAndEveryPortOfBothControllers) {
  std::vector<TcpClient> clients;
  for (const Position position : {kTop, kBottom}) {
    for (const uint16_t port : {kBrimalPort1, kBrimalPort2}) {
      clients.push_back(desk_.Connect(position, port));
    }
  }
  rig_.RunFor(40s);  // The tallies of the start take long on a serial line.
  for (TcpClient& client : clients) client.TakeAll();
  std::vector<Terminal*> speaking = {&rig_.serial("S5", kBottom)};
  for (const char* port : {"S1", "S2", "S3", "S4", "S5"}) speaking.push_back(&rig_.serial(port));
  Terminal& standby_s1 = rig_.serial("S1", kBottom);

  int source = 1;
  const auto expect_take = [&](const char* from, const auto& send, Time line_time) {
    SCOPED_TRACE(from);
    const std::string number = std::to_string(++source);
    const Time sent = rig_.now();
    send(".SV1," + number + "\r");
    rig_.RunFor(5 * kFrame + 7ms);  // Each take finds the frame in another phase.

    ASSERT_EQ(desk_.switches().size(), 1u);
    const RouterDesk::Switch seen = std::exchange(desk_.switches(), {}).front();
    EXPECT_EQ(seen.link, kTop);
    EXPECT_GE(seen.time - sent, kFrame);
    EXPECT_LE(seen.time - sent, 2 * kFrame + line_time + 5ms);
    EXPECT_EQ(desk_.Trace(1), source);

    const std::string tally = ".UV001,00" + number + "\r";
    for (TcpClient& client : clients) EXPECT_EQ(client.TakeAll(), tally);
    for (Terminal* terminal : speaking) EXPECT_EQ(terminal->Read(), tally);
    EXPECT_EQ(standby_s1.Read(), "");
  };
  for (TcpClient& client : clients) {
    expect_take(
        "TCP", [&](const std::string& line) { client.Send(line); }, 0ms);
  }
  expect_take(
      "S1", [&](const std::string& line) { rig_.serial("S1").Send(line); }, 10ms);
  expect_take(
      "standby's S1", [&](const std::string& line) { standby_s1.Send(line); }, 10ms);
}

TEST_F(TakesTest, ConflictingTakesEndAlikeOnBothControllers) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);

  desk_.RunToStartOfFrame();
  top.Send(".SV7,10\r");
  rig_.RunFor(10ms);
  bottom.Send(".SV7,20\r");
  rig_.RunFor(4 * kFrame);
  EXPECT_EQ(top.TakeAll(), ".UV007,010\r") << "within a frame the lower address wins";
  EXPECT_EQ(bottom.TakeAll(), ".UV007,010\r");

  // Whatever the timing, both make the same switches in the same order.
  for (int i = 0; i < 200; ++i) {
    top.Send(".SV7," + std::to_string(100 + i) + "\r");
    rig_.RunFor(i % 7 * 3100us);
    bottom.Send(".SV7," + std::to_string(300 + i) + "\r");
    rig_.RunFor(i % 11 * 4300us);
  }
  rig_.RunFor(30 * kFrame);
  const std::string tallies = top.TakeAll();
  EXPECT_EQ(bottom.TakeAll(), tallies);
  EXPECT_EQ(desk_.Trace(7), VideoTallies(tallies).at(7));
}

// The partners of a monitor pair, each taken on one controller in the same frame. Both write the
// two out in the same order, the lower address's last, and so end alike, and the cards with them.
// The route that the other stops reaches neither the cards nor any port, and each of the pair is
// told at most once, and only what it ends with.
TEST_F(TakesTest, PartnerMonitorsTakenOnBothInOneFrameEndAlike) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  IdleMonitors(top);
  const struct {
    const char* on_top;
    const char* on_bottom;
    int lost_source;  // Of the bottom's route, which the top's stops.
    std::map<int, int> end;
    const char* answers;  // To .IV577 and .IV578.
    std::optional<int> shown;
  } rounds[] = {
      {".SV577,200\r",
       ".SV578,5\r",
       5,
       {{577, 200}, {578, 10000}},
       ".AV577,200 .AV578,10000",
       desk_.Trace(200)},
      {".SV578,6\r", ".SV577,201\r", 201, {{577, 10000}, {578, 6}}, ".AV577,10000 .AV578,006", 6},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.on_top);
    for (TcpClient* client : {&top, &bottom}) client->TakeAll();
    desk_.switches().clear();
    desk_.RunToStartOfFrame();
    rig_.RunFor(2ms);
    top.Send(round.on_top);
    bottom.Send(round.on_bottom);
    rig_.RunFor(1s);
    for (TcpClient* client : {&top, &bottom}) {
      const std::string text = client->TakeAll();
      const std::map<int, int> told = VideoTallies(text);
      for (const auto& [dest, source] : round.end) {
        EXPECT_LE(CountOf(text, ".UV" + std::to_string(dest) + ","), 1u) << text;
        if (told.contains(dest)) {
          EXPECT_EQ(told.at(dest), source) << text;
        }
      }
      EXPECT_EQ(Ask(*client, ".IV577") + " " + Ask(*client, ".IV578"), round.answers);
    }
    for (const RouterDesk::Switch& seen : desk_.switches()) {
      EXPECT_NE(seen.source, round.lost_source) << "to " << seen.dest;
    }
    EXPECT_EQ(desk_.Trace(577), round.shown);
  }
}

// The bottom routes one of a pair; in the same frame the top routes the other and then a rival of
// the bottom's, on one line. The bottom scheduled its own route before it heard of the top's, which
// outranks it and takes over its place; still both controllers write the top's two routes in the
// order in which the top accepted them, so that the first prevails on both, as on the cards.
TEST_F(TakesTest, APeersMonitorRouteThatOutranksAnOwnOneKeepsItsPlaceInThePeersOrder) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  IdleMonitors(top);
  desk_.RunToStartOfFrame();
  rig_.RunFor(2ms);
  bottom.Send(".SV579,150\r");
  top.Send(".SV580,7\r.SV579,120\r");
  rig_.RunFor(1s);
  for (TcpClient* client : {&top, &bottom}) {
    client->TakeAll();
    EXPECT_EQ(Ask(*client, ".IV579") + " " + Ask(*client, ".IV580"), ".AV579,10000 .AV580,007");
  }
  EXPECT_EQ(desk_.Trace(579), 7);
}

TEST_F(TakesTest, LockHoldsWhileThePeerLaysItAgain) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  ASSERT_EQ(Ask(top, ".BL3"), ".BA003,255");
  desk_.RunToStartOfFrame();
  bottom.Send(".BL3\r");
  desk_.RunToStartOfFrame();
  rig_.RunFor(5ms);
  EXPECT_EQ(Ask(top, ".SV3,9"), ".E");
}

TEST_F(TakesTest, BottomTakesOverAndTopReturnsAsStandbyWithTheRunningTable) {
  TcpClient bottom = desk_.Connect(kBottom);
  ASSERT_EQ(Ask(bottom, ".SV1,11"), ".UV001,011");

  rig_.Control("power off top");
  const Time failed = rig_.now();
  ASSERT_EQ(Ask(bottom, ".SV2,12"), ".UV002,012") << "taken while nobody is in control";
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(kBottom); }));
  EXPECT_LE(rig_.now() - failed, 12500ms);

  // The first take must not wait for the standby's listening to end.
  bottom.Send(".SV3,13\r");
  rig_.RunFor(3 * kFrame);
  EXPECT_TRUE(std::ranges::any_of(desk_.switches(), [](const RouterDesk::Switch& seen) {
    return seen.link == kBottom && seen.dest == 3 && seen.source == 13;
  }));
  ASSERT_TRUE(desk_.WaitUntilSettled());
  for (const int output : {1, 2, 3}) EXPECT_EQ(desk_.Trace(output), 10 + output);
  bottom.Send(".SV1,21\r.SA4,2\r.BL2\r");

  // The top one starts with an old route memory, while takes go on.
  rig_.Control("power on top");
  TcpClient top = desk_.Connect(kTop);
  int source = 100;
  while (!Contains(top.received(), ".BA592") && source < 576) {
    bottom.Send(".SV5," + std::to_string(++source) + "\r");
    rig_.RunFor(70ms);
  }
  rig_.RunFor(20s);
  const std::map<int, int> adopted = VideoTallies(top.TakeAll());
  EXPECT_EQ(adopted.size(), 592u);
  EXPECT_EQ(Ask(top, ".LV-,21"), ".AV001,021");
  EXPECT_EQ(Ask(top, ".IV2"), ".AV002,012");
  EXPECT_EQ(Ask(top, ".IA4"), ".AA004,002");
  EXPECT_EQ(Ask(top, ".IV5"), ".AV005," + std::to_string(source));
  EXPECT_EQ(Ask(top, ".BI2"), ".BA002,255");
  EXPECT_EQ(Ask(top, ".SV2,1"), ".E");
  EXPECT_TRUE(desk_.IsDriving(kBottom));
  EXPECT_FALSE(desk_.IsDriving(kTop));
  EXPECT_EQ(Ask(top, ".SV6,16"), ".UV006,016");
  rig_.RunFor(kFrame);
  EXPECT_EQ(desk_.Trace(6), 16);
}

// With the peer link cut, both take control and each makes only its own takes. When the link is
// back, the bottom gives control up, and takes over the table of the top.
TEST_F(TakesTest, OfTwoThatTookControlTheOneThatGivesItUpTakesTheTableOfTheOther) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  rig_.Control("ethernet 1 down bottom");
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(kBottom) && desk_.IsDriving(kTop); }));
  rig_.RunFor(20s);  // The bottom sets up every card, and tallies every route.
  top.TakeAll();
  bottom.TakeAll();
  ASSERT_EQ(Ask(top, ".SV5,10"), ".UV005,010");
  ASSERT_EQ(Ask(bottom, ".SV5,20"), ".UV005,020");
  ASSERT_EQ(Ask(bottom, ".BL6"), ".BA006,255");

  rig_.Control("ethernet 1 up bottom");
  ASSERT_TRUE(rig_.RunUntil([&] { return !desk_.IsDriving(kBottom); }, 30s));
  rig_.RunFor(5s);
  EXPECT_EQ(VideoTallies(bottom.TakeAll()).at(5), 10);
  EXPECT_EQ(desk_.Trace(5), 10) << "the top sets up the cards again";
  EXPECT_EQ(Ask(bottom, ".IV5"), ".AV005,010");
  EXPECT_EQ(Ask(bottom, ".BI6"), ".BA006,000");
  EXPECT_EQ(Ask(bottom, ".SV6,7"), ".UV006,007");
}

// While both were in control, the bottom put a picture on a monitor that the top never heard of.
// The top keeps control and sets the cards up again from its table, in which the pair is idle.
TEST_F(TakesTest, AnIdleMonitorPairShowsNothingOnceTheCardsAreSetUpAgain) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  IdleMonitors(top);
  rig_.Control("ethernet 1 down bottom");
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(kBottom) && desk_.IsDriving(kTop); }));
  rig_.RunFor(20s);  // The bottom sets up every card.
  bottom.Send(".SV578,5\r");
  rig_.RunFor(1s);
  ASSERT_EQ(desk_.Trace(578), 5);

  rig_.Control("ethernet 1 up bottom");
  ASSERT_TRUE(rig_.RunUntil([&] { return !desk_.IsDriving(kBottom); }, 30s));
  rig_.RunFor(15s);
  for (TcpClient* client : {&top, &bottom}) {
    client->TakeAll();
    EXPECT_EQ(Ask(*client, ".IV577"), ".AV577,10000");
    EXPECT_EQ(Ask(*client, ".IV578"), ".AV578,10000");
  }
  EXPECT_EQ(desk_.Trace(578), std::nullopt) << "the channel shows what the bottom put there";
}

// A monitor destination has no redundancy mode. No port is told one, whatever retakes the routes:
// a new card, or a controller that gains control.
TEST_F(TakesTest, NoPortIsToldAModeOfAMonitorDestination) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  // A tally or an answer of level A for destinations 577 to 592.
  const std::regex mode_of_monitor(R"(\.[UA]V?A(57[7-9]|58[0-9]|59[0-2]),)");
  const auto expect_no_mode_told = [&](const char* after) {
    for (TcpClient* client : {&top, &bottom}) {
      const std::string text = client->TakeAll();
      EXPECT_FALSE(std::regex_search(text, mode_of_monitor)) << after << ": " << text;
      EXPECT_TRUE(Contains(text, ".UV584,020")) << after << ": the route was told again";
    }
  };
  for (TcpClient* client : {&top, &bottom}) {
    EXPECT_EQ(Ask(*client, ".IA584"), ".E");
    EXPECT_EQ(Ask(*client, ".LA575,-"), ".AA575,001A576,001");
    EXPECT_EQ(Ask(*client, ".SA584,1"), ".E");
  }
  top.Send(".SV584,20\r");
  ASSERT_TRUE(top.WaitFor(".UV584,020\r"));
  rig_.RunFor(1s);
  top.TakeAll();
  bottom.TakeAll();

  // The monitor card, and the input card that carries input 20.
  for (const char* slot : {"71", "10"}) {
    rig_.Control(std::string("pull ") + slot);
    rig_.RunFor(3s);
    rig_.Control(std::string("fit ") + slot);
    ASSERT_TRUE(desk_.WaitUntilSettled());
    rig_.RunFor(2s);
    expect_no_mode_told(slot);
  }

  rig_.Control("button control press bottom");
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(kBottom); }));
  rig_.Control("button control release bottom");
  ASSERT_TRUE(desk_.WaitUntilSettled());
  rig_.RunFor(20s);
  expect_no_mode_told("a change of control");
  EXPECT_EQ(desk_.Trace(584), 20);
}

// The peer link loses every datagram while the top, in control, is given a source, a mode and a
// lock. Nobody takes anything again: the bottom finds out by itself, tells its ports, and refuses
// the take that the lock forbids. Where the tables agree, it tells them nothing.
TEST_F(TakesTest, AStandbyThatMissedTakesAndALockCatchesUpByItself) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  const std::string before_source = Ask(bottom, ".IV8");
  const std::string before_mode = Ask(bottom, ".IA8");
  ASSERT_NE(before_source, ".AV008,011");
  ASSERT_NE(before_mode, ".AA008,004");
  ASSERT_EQ(Ask(bottom, ".BI9"), ".BA009,000");
  rig_.RunFor(20s);
  top.TakeAll();
  bottom.TakeAll();

  rig_.Control("net 1 loss 100");
  top.Send(".SV8,11\r.SA8,4\r.BL9\r");
  ASSERT_TRUE(rig_.RunUntil([&] { return Contains(top.received(), ".BA009,255\r"); }, 1s));
  rig_.Control("net 1 loss 0");
  const Time repaired = rig_.now();
  EXPECT_EQ(Ask(bottom, ".IV8"), before_source) << "the bottom heard of the take";
  EXPECT_EQ(Ask(bottom, ".IA8"), before_mode);
  EXPECT_EQ(Ask(bottom, ".BI9"), ".BA009,000");

  const auto told = [&](const char* tally) { return Contains(bottom.received(), tally); };
  ASSERT_TRUE(rig_.RunUntil(
      [&] { return told(".UV008,011\r") && told(".UA008,004\r") && told(".BA009,255\r"); }, 15s))
      << bottom.received();
  EXPECT_LE(rig_.now() - repaired, 15s);
  rig_.RunFor(1s);
  top.TakeAll();
  bottom.TakeAll();
  EXPECT_EQ(Ask(bottom, ".IV8"), ".AV008,011");
  EXPECT_EQ(Ask(bottom, ".IA8"), ".AA008,004");
  EXPECT_EQ(Ask(bottom, ".BI9"), ".BA009,255");
  EXPECT_EQ(desk_.Trace(8), 11);

  const std::optional<int> on_air = desk_.Trace(9);
  const std::string top_nine = Ask(top, ".IV9");
  EXPECT_EQ(Ask(bottom, ".SV9,5"), ".E") << "the lock is known";
  rig_.RunFor(1s);
  EXPECT_EQ(desk_.Trace(9), on_air) << "a locked output moved";
  EXPECT_EQ(Ask(top, ".IV9"), top_nine);
  EXPECT_EQ(Ask(bottom, ".IV9"), top_nine);

  // Several comparisons later, nothing has been told again.
  top.TakeAll();
  bottom.TakeAll();
  rig_.RunFor(30s);
  EXPECT_EQ(top.TakeAll(), "");
  EXPECT_EQ(bottom.TakeAll(), "");
}

// The bottom misses a monitor route while another monitor keeps moving, so that the comparisons
// may adopt no monitor route. Once it stops, the next comparison follows at once.
TEST_F(TakesTest, AStandbyAdoptsAMissedMonitorRouteSoonAfterAnotherMoved) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  IdleMonitors(top);
  rig_.RunFor(15s);

  // The bottom's questions to the top, once the link has been mended.
  NetPeer listener(rig_, "10.20.1.9", 1);
  std::optional<Time> repaired;
  std::optional<Time> asked;
  listener.OnFrame([&](std::string_view frame) {
    const std::optional<UdpDatagram> datagram = UdpDatagram::FromFrame(frame);
    constexpr uint32_t kInterrogate = 72;
    if (repaired && !asked && datagram && datagram->source == Ipv4("10.20.1.2") &&
        datagram->destination_port == kPeerPort && datagram->data.size() >= 24 &&
        datagram->data.substr(20, 4) == PackWords({kInterrogate})) {
      asked = rig_.now();
    }
  });
  auto move = [&, i = 0]() mutable {
    top.Send(++i % 2 ? ".SV580,20\r" : ".SV580,30\r");
    rig_.RunFor(300ms);
  };
  for (int i = 0; i < 5; ++i) move();
  rig_.Control("net 1 loss 100");
  top.Send(".SV577,200\r");
  ASSERT_TRUE(rig_.RunUntil([&] { return Contains(top.received(), ".UV577,200\r"); }, 1s));
  rig_.Control("net 1 loss 0");
  repaired = rig_.now();
  bottom.TakeAll();
  for (int i = 0; !asked; ++i) {
    ASSERT_LT(i, 100) << "no comparison";
    move();
  }
  EXPECT_FALSE(Contains(bottom.received(), ".UV577,200\r")) << "adopted while another moved";
  ASSERT_TRUE(rig_.RunUntil([&] { return Contains(bottom.received(), ".UV577,200\r"); }, 15s));
  EXPECT_LE(rig_.now() - *asked, 5s);
  top.TakeAll();
  bottom.TakeAll();
  EXPECT_EQ(Ask(bottom, ".IV577"), ".AV577,200");
  EXPECT_EQ(Ask(bottom, ".IV578"), Ask(top, ".IV578"));
  EXPECT_EQ(desk_.Trace(577), desk_.Trace(200));
}

TEST_F(TakesTest, RoutesButNotLocksSurviveAPowerCycleOfBoth) {
  {
    TcpClient top = desk_.Connect(kTop);
    top.Send(".MV1-576,576-1\r.SV9,0\r.SA4,2\r.BL2\r");
    rig_.RunFor(1s);
  }
  for (const char* command : {"power off top", "power off bottom", "pull 65", "fit 65", "pull 1",
                              "fit 1", "power on top", "power on bottom"}) {
    ASSERT_FALSE(rig_.Control(command).starts_with("error")) << command;
  }
  rig_.RunFor(1s);
  ASSERT_FALSE(desk_.Trace(1));
  ASSERT_TRUE(desk_.WaitUntilSettled());

  for (int output = 1; output <= 576; ++output) {
    if (output == 9) continue;
    ASSERT_EQ(desk_.Trace(output), 577 - output) << output;
  }
  for (const Position position : {kTop, kBottom}) {
    TcpClient client = desk_.Connect(position);
    EXPECT_EQ(Ask(client, ".IV1"), ".AV001,576");
    EXPECT_EQ(Ask(client, ".IV9"), ".AV009,10000");
    EXPECT_EQ(Ask(client, ".IA4"), ".AA004,002");
    EXPECT_EQ(Ask(client, ".BI2"), ".BA002,000");
  }
}

TEST_F(TakesTest, CardsGetWhatWasTakenWhileNobodyWasInControl) {
  TcpClient top = desk_.Connect(kTop);
  rig_.Control("button control press bottom");
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(kBottom); }));
  rig_.Control("button control release bottom");
  rig_.Control("power off bottom");
  rig_.RunFor(kFrame);
  ASSERT_FALSE(desk_.IsDriving(kTop));

  top.Send(".SV300,77\r");
  ASSERT_TRUE(top.WaitFor(".UV300,077\r"));
  ASSERT_NE(desk_.Trace(300), 77);
  rig_.RunFor(1s);
  ASSERT_TRUE(desk_.WaitUntilSettled());
  EXPECT_EQ(desk_.Trace(300), 77);
}

// The bottom's take-control button is held while takes go on. The top lets go at once, and the
// bottom takes control as soon as it hears so: the takes made meanwhile are told at once, and reach
// the cards as the bottom sets them up, the last of them alone. A controller that has only just
// begun to drive the cards has yet to set them up, so until then the cards are not settled. Takes
// made on either controller while it sets them up reach them in their order, and no re-take undoes
// one.
TEST_F(TakesTest, TakesToldWhileControlIsHandedOverReachTheCardsInTheirOrder) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  rig_.Control("button control press bottom");
  ASSERT_EQ(Ask(bottom, ".SV6,367"), ".UV006,367");
  rig_.RunFor(2 * kFrame);
  EXPECT_EQ(desk_.Trace(6), 367);

  // The top lets go of the cards as its LED 2 goes out.
  const auto in_control = [&](sim::Controller& controller) {
    return controller.device<sim::Fpga>().led(2);
  };
  ASSERT_TRUE(rig_.RunUntil([&] { return !in_control(rig_.top()); }, 3s));
  // Made while nobody drives the cards.
  bottom.Send(".SV6,60\r");
  rig_.RunFor(5ms);
  bottom.Send(".SV6,335\r");
  const Time told = rig_.now();
  ASSERT_FALSE(in_control(rig_.bottom())) << "the takes were made after the bottom took control";
  for (TcpClient* client : {&top, &bottom}) ASSERT_TRUE(client->WaitFor(".UV006,335\r"));
  EXPECT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(kBottom); }, 400ms))
      << "nobody drives the cards";
  for (const int source : {350, 125, 335}) {
    bottom.Send(".SV6," + std::to_string(source) + "\r");
    rig_.RunFor(70ms);
  }
  rig_.Control("button control release bottom");
  ASSERT_TRUE(desk_.IsDriving(kBottom));
  desk_.switches().clear();
  // Both controllers are asked by turns, each take a frame or so after the last.
  std::optional<Time> settled_without_the_take;
  int source = 400;
  for (int i = 0; i < 40; ++i) {
    TcpClient& client = i % 3 == 0 ? top : bottom;
    const std::string number = std::to_string(++source);
    client.Send(".SV7," + number + "\r.SV8," + number + "\r");
    for (const Time next = rig_.now() + std::chrono::microseconds(i % 5 * 9700 + 31000);
         rig_.now() < next; rig_.RunFor(1ms)) {
      if (desk_.Trace(6) != 335 && !desk_.Unsettled(told) && !settled_without_the_take) {
        settled_without_the_take = rig_.now();
      }
    }
  }
  EXPECT_FALSE(settled_without_the_take.has_value())
      << "the cards lack a take told before, yet seem settled";
  rig_.RunFor(10 * kFrame);
  const std::vector<RouterDesk::Switch> sent = desk_.switches();
  ASSERT_TRUE(desk_.WaitUntilSettled());
  EXPECT_TRUE(desk_.IsDriving(kBottom));
  for (const auto& [output, last] :
       {std::pair(6, 335), std::pair(7, source), std::pair(8, source)}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(desk_.Trace(output), last);
    for (TcpClient* client : {&top, &bottom}) {
      client->TakeAll();
      EXPECT_EQ(Ask(*client, ".IV" + std::to_string(output)),
                ".AV00" + std::to_string(output) + "," + std::to_string(last));
    }
  }
  // The sources rise with time, so an older take, or a re-take of an older value, written after a
  // newer one would show as a fall.
  std::map<int, int> last_sent;
  for (const RouterDesk::Switch& one : sent) {
    EXPECT_EQ(one.link, kBottom);
    if (one.dest == 6) {
      EXPECT_EQ(one.source, 335);
    }
    if (one.dest != 7 && one.dest != 8) continue;
    EXPECT_GE(one.source, last_sent[one.dest]) << "output " << one.dest;
    last_sent[one.dest] = one.source;
  }
  EXPECT_EQ(last_sent[7], source);
  EXPECT_EQ(last_sent[8], source);
}

class LoneTakesTest : public TakesTest {
 protected:
  LoneTakesTest() : TakesTest(LoneSlave()) {}

  // A take on the other TCP port, which must be on the cards and tallied within three frames.
  void ExpectPromptTake(TcpClient& client, int source) {
    client.TakeAll();
    client.Send(".SV500," + std::to_string(source) + "\r");
    rig_.RunFor(3 * kFrame);
    EXPECT_EQ(desk_.Trace(500), source);
    EXPECT_EQ(VideoTallies(client.TakeAll())[500], source);
  }
};

TEST_F(LoneTakesTest, CommandsGetTheirAnswersAndTallies) {
  TcpClient client = desk_.Connect();
  const std::pair<const char*, const char*> dialogue[] = {
      {".#01\r.A\r.E\r", ".A\r"},
      {".MV1-3,7-5\r", ".UV001,007\r.UV002,006\r.UV003,005\r"},
      {".SV4,9\r.SV5,6\r.SV4,6\r", ".UV004,006\r.UV005,006\r"},
      {".IV2\r", ".AV002,006\r"},
      {".LV-,-\r", ".AV001,007V002,006V003,005V004,006V005,006V006,001V007,001V008,001\r"},
      {".LAV3,6\r", ".AVA004,006VA005,006\r"},
      {".LA575,-\r.LV-,99\r", ".AA575,001A576,001\r.A\r"},
      {".SVA5,3\r", ".UV005,003\r"},
      {".SA5,2\r.IA5\r", ".AA005,001\r.UA005,002\r"},
      {".SV1,0\r.SV2,8\r", ".UV001,10000\r.UV002,008\r"},
      // A lock blocks at once, shows later, and lets redundancy modes pass.
      {".BL3\r.SV3,1\r.BI3\r", ".E\r.BA003,000\r.BA003,255\r"},
      {".BI3\r.SA3,3\r", ".BA003,255\r.UA003,003\r"},
      {".MV2-4,9\r", ".E\r.UV002,009\r.UV004,009\r"},
      {".BU3\r.SV3,1\r", ".UV003,001\r.BA003,000\r"},
      {".BL590\r", ".BA590,255\r"},
  };
  for (const auto& [lines, expected] : dialogue) {
    desk_.RunToStartOfFrame();
    client.Send(lines);
    EXPECT_EQ(client.ReadFor(4 * kFrame), expected) << lines;
  }
  EXPECT_EQ(desk_.Trace(1), 7) << "no source switches nothing";
  EXPECT_EQ(desk_.Trace(2), 9);
}

TEST_F(LoneTakesTest, BadLineGetsOneErrorAndChangesNothing) {
  TcpClient client = desk_.Connect();
  for (const std::string line :
       {".",          ".X",         ".#02",         ".S",       ".SV0,1", ".SV593,1",
        ".SV1,1025",  ".SV1,1153",  ".SB1,1",       ".SA1,7",   ".SA1,0", ".SA580,1",
        ".MV1-9,2,3", ".MV1-9,0-2", ".MV1,2,V3,4x", ".IB1",     ".IV593", ".LV1",
        ".BL593",     ".BI593",     ".BX1",         ".\xff\x01"}) {
    client.Send(line + "\r");
    EXPECT_EQ(client.ReadFor(3 * kFrame), ".E\r") << line;
  }
  EXPECT_TRUE(desk_.switches().empty());
}

TEST_F(LoneTakesTest, LockHoldsWhileAnEarlierUnlockIsWritten) {
  TcpClient client = desk_.Connect();
  desk_.RunToStartOfFrame();
  client.Send(".BU3\r");
  desk_.RunToStartOfFrame();
  client.Send(".BL3\r");
  ASSERT_EQ(client.ReadUntil("\r"), ".BA003,000\r");
  EXPECT_EQ(Ask(client, ".SV3,9"), ".E");
}

TEST_F(LoneTakesTest, RetakeNeverBringsBackAnOlderSource) {
  TcpClient client = desk_.Connect();
  rig_.Control("pull 1");
  rig_.RunFor(3s);
  rig_.Control("fit 1");

  // Re-takes read the table in frame 0. Of these two takes the first has been written by then,
  // and the second has not.
  const sim::FrameClock& clock = rig_.rack().device<sim::VideoReferences>().ref50;
  for (int source = 2; source < 8;) {
    desk_.RunToStartOfFrame();
    if (clock.index() == 22 || clock.index() == 23) {
      client.Send(".SV1," + std::to_string(source++) + "\r");
    }
  }
  rig_.RunFor(1s);

  std::vector<int> sources;
  for (const RouterDesk::Switch& seen : desk_.switches()) {
    if (seen.dest == 1) sources.push_back(seen.source);
  }
  EXPECT_GT(desk_.switches().size(), sources.size()) << "its neighbours were re-taken";
  EXPECT_TRUE(std::ranges::is_sorted(sources)) << testing::PrintToString(sources);
  EXPECT_EQ(desk_.Trace(1), 7);
}

// The peer in control re-takes an output, with the source that it had, while this controller's
// take of it is on its way to the peer: the re-take is stamped for frame 0, the take for the
// frame before, so the re-take would be executed last here.
TEST_F(LoneTakesTest, APeersRetakeNeverUndoesATakeOnItsWay) {
  TcpClient client = desk_.Connect();
  NetPeer peer(rig_, "10.20.1.9", 1);
  const sim::FrameClock& clock = rig_.rack().device<sim::VideoReferences>().ref50;
  do {
    desk_.RunToStartOfFrame();
  } while (clock.index() != 23);
  client.Send(".SV1,5\r");
  rig_.RunFor(5ms);
  peer.Udp().SendTo(kPeerBroadcast, kPeerPort, PeerCall(23, {1 + 64, 0, 0, 1, 0, 0 << 16 | 8}));
  rig_.RunFor(2s);
  EXPECT_EQ(VideoTallies(client.TakeAll()).at(1), 5);
  EXPECT_EQ(desk_.Trace(1), 5);
}

TEST_F(LoneTakesTest, RetakeNeverBringsBackAMonitorThatItsPartnerHasStopped) {
  TcpClient client = desk_.Connect();
  const sim::FrameClock& clock = rig_.rack().device<sim::VideoReferences>().ref50;
  const auto run_to_frame = [&](int index) {
    do desk_.RunToStartOfFrame();
    while (static_cast<int>(clock.index()) != index);
  };
  // In one of these rounds the new monitor card's re-takes meet the partner's take in frame 0.
  for (int seconds = 1; seconds <= 3; ++seconds) {
    client.Send(".SV578,5\r");
    rig_.Control("pull 71");
    rig_.RunFor(3s);
    run_to_frame(0);
    rig_.Control("fit 71");
    for (int i = 0; i < seconds; ++i) run_to_frame(23);
    client.Send(".SV577,200\r");
    rig_.RunFor(3s);
    const std::map<int, int> tallies = VideoTallies(client.TakeAll());
    EXPECT_EQ(tallies.at(577), 200) << seconds;
    EXPECT_EQ(tallies.at(578), 10000) << seconds;
  }
}

// No source leaves the crosspoints as they are. A new output card is given the output's mode all
// the same, so it shows their picture until the first source.
TEST_F(LoneTakesTest, ANewCardOfAnOutputWithoutASourceShowsItsPictureUntilTheFirstSource) {
  TcpClient client = desk_.Connect();
  ASSERT_EQ(Ask(client, ".SV1,3"), ".UV001,003");
  ASSERT_EQ(Ask(client, ".SV1,0"), ".UV001,10000");
  rig_.Control("pull 1");
  rig_.RunFor(3s);
  rig_.Control("fit 1");
  ASSERT_TRUE(desk_.WaitUntilSettled());
  EXPECT_EQ(desk_.backplane().SelectedPath(1), sim::Backplane::Path::kMain);
  EXPECT_EQ(desk_.Trace(1), 3);

  client.Send(".SV1,8\r");
  rig_.RunFor(3 * kFrame);
  EXPECT_EQ(desk_.Trace(1), 8);
}

TEST_F(LoneTakesTest, NewClientInheritsNothingFromTheOld) {
  TcpClient first = desk_.Connect();
  first.Send(".SV1,2");
  ASSERT_TRUE(first.Flush());
  TcpClient second = desk_.Connect();
  EXPECT_TRUE(first.WaitForClose());
  second.Send("3\r.#01\r.SV1,4");
  EXPECT_EQ(second.ReadFor(4 * kFrame), ".A\r");

  second.Abort();
  TcpClient other = desk_.Connect(kTop, kBrimalPort2);
  EXPECT_EQ(Ask(other, ".SV2,5"), ".UV002,005");
  TcpClient third = desk_.Connect();
  third.Send("\r");
  EXPECT_EQ(third.ReadFor(4 * kFrame), "");
  EXPECT_EQ(desk_.Trace(1), 1);

  TcpClient ignored = desk_.Connect(kTop, 3739);
  ignored.Send(".#01\r.SV1,6\r");
  EXPECT_EQ(ignored.ReadFor(4 * kFrame), "");
  EXPECT_EQ(desk_.Trace(1), 1);
}

TEST_F(LoneTakesTest, ClientThatFloodsAndDoesNotReadHoldsUpOnlyItself) {
  constexpr size_t kRequests = 6000;
  TcpClient good = desk_.Connect(kTop, kBrimalPort2);
  TcpClient hog = desk_.Connect();
  std::string flood;
  for (size_t i = 0; i < kRequests; ++i) flood += ".LV-,-\r";

  hog.Stall(1000);
  hog.Send(flood);
  for (int source = 2; source < 12; ++source) ExpectPromptTake(good, source);
  EXPECT_GT(hog.unacknowledged(), 0u);

  // It has lost nothing.
  hog.Resume();
  hog.Send(".IV500\r");
  EXPECT_EQ(CountOf(hog.ReadUntil(".AV500,011\r", 60s), ".AV001,"), kRequests);

  // More of them than there are sockets are replaced, and leave their answers to nobody.
  std::vector<TcpClient> stalled;
  for (int i = 0; i < 40; ++i) {
    stalled.push_back(desk_.Connect());
    stalled.back().Stall(1000);
    stalled.back().Send(flood.substr(0, 7000));
    ExpectPromptTake(good, 20 + i);
  }
  TcpClient next = desk_.Connect();
  EXPECT_EQ(Ask(next, ".#01"), ".A");
  EXPECT_EQ(Starts(kTop), 1u);
}

TEST_F(LoneTakesTest, FloodsOfTakesNoiseAndSerialLinesCostAnotherPortNothing) {
  TcpClient good = desk_.Connect(kTop, kBrimalPort2);
  TcpClient hog = desk_.Connect();
  std::string flood;
  uint32_t noise = 1;
  for (int i = 0; i < 20000; ++i) {
    flood += ".SV" + std::to_string(i % 400 + 1) + "," + std::to_string(i / 400 + 1) + "\r";
    for (int j = 0; j < 4; ++j) flood += static_cast<char>((noise = noise * 69069 + 1) >> 24);
    flood += '\r';
  }
  hog.Send(flood);
  for (const char* port : {"S1", "S2", "S3", "S4", "S5", "V1"}) {
    for (int i = 0; i < 2500; ++i) rig_.serial(port).Send(".LV-,-\r");
  }

  for (int source = 2; source < 150; ++source) ExpectPromptTake(good, source);
  ASSERT_TRUE(hog.Flush());
  for (int output = 1; output <= 400; ++output) ASSERT_EQ(desk_.Trace(output), 50) << output;
  EXPECT_EQ(Starts(kTop), 1u);
}

TEST_F(LoneTakesTest, FloodOfReloadsCostsAnotherPortNothing) {
  TcpClient good = desk_.Connect(kTop, kBrimalPort2);
  TcpClient hog = desk_.Connect();
  for (int i = 0; i < 2000; ++i) hog.Send(".#12\r");
  for (int source = 2; source < 20; ++source) ExpectPromptTake(good, source);
}

TEST_F(LoneTakesTest, ClientsThatNeverCloseDoNotUseUpTheSockets) {
  std::vector<TcpClient> clients;
  for (int i = 0; i < 70; ++i) {
    clients.push_back(desk_.Connect());
    ASSERT_EQ(Ask(clients.back(), ".#01"), ".A") << i;
  }
}

TEST_F(LoneTakesTest, OnlySoundDatagramsFromThePeerNetworkSwitch) {
  TcpClient client = desk_.Connect();
  ASSERT_EQ(Ask(client, ".BL1"), ".BA001,255");
  const std::string take = PeerCall(23, {1, 0, 0, 1, 0, 0 << 16 | 41});
  NetPeer peer(rig_, "10.20.1.9", 1);
  UdpPort& port = peer.Udp();

  for (const Ipv4 everyone : {"10.20.0.255", "255.255.255.255"}) {
    desk_.workstation().Udp().SendTo(everyone, kPeerPort, take);
  }
  for (size_t length = 0; length < take.size(); ++length) {
    port.SendTo(kPeerBroadcast, kPeerPort, take.substr(0, length));
  }
  for (size_t word = 11; word < 16; ++word) {
    for (const uint32_t value : {0x7fff0000u, 0xffffffffu}) {
      for (const uint32_t procedure : {23, 69, 72, 73}) {
        std::vector<uint32_t> words = UnpackWords(take);
        words[5] = procedure;
        words[word] = value;
        port.SendTo(kPeerBroadcast, kPeerPort, PackWords(words));
      }
    }
  }
  EXPECT_EQ(client.ReadFor(1500ms), "");
  EXPECT_EQ(Starts(kTop), 1u);

  // A peer's take passes a lock, and a source that no card can switch spoils no other.
  port.SendTo(kPeerBroadcast, kPeerPort, PeerCall(23, {1, 0, 0, 2, 0, 1 << 16 | 1100, 41}));
  EXPECT_EQ(client.ReadFor(1500ms), ".UV002,1101\r.UV001,042\r");
  EXPECT_EQ(desk_.Trace(1), 42);
}

TEST_F(LoneTakesTest, PeersAreSentTakesInCallsOf288) {
  NetPeer peer(rig_, "10.20.1.9", 1);
  UdpPort& port = peer.Udp(kPeerPort);
  TcpClient client = desk_.Connect();
  client.Send(".MV1-576,2,A3,2\r");
  rig_.RunFor(3 * kFrame);

  std::vector<std::vector<uint32_t>> calls;
  std::set<std::pair<uint32_t, uint32_t>> counts;
  for (const UdpDatagram& datagram : port.TakeAll()) {
    const std::vector<uint32_t> words = UnpackWords(datagram.data);
    if (words.at(5) != 23) continue;
    EXPECT_EQ(words.size(), 15 + words.at(13));
    calls.push_back({words[10], words[13], words[14], words[15]});
    counts.emplace(words[11], words[12]);
  }
  // Sender, how many, level, the first take.
  EXPECT_EQ(calls, (std::vector<std::vector<uint32_t>>{
                       {0, 288, 0, 1}, {0, 288, 0, 288 << 16 | 1}, {0, 1, 1, 2 << 16 | 1}}));
  // Both references' counts of the pulse by which they were all stamped.
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_LT(counts.begin()->first, 25u);
  EXPECT_LT(counts.begin()->second, 30u);
}

// A controller's automatic modes come from its own table, and go to its peer by its id + 32, which
// a peer in control ignores; what its ports ask goes by its id.
TEST_F(LoneTakesTest, AutomaticModesGoToThePeerByAnIdOfTheirOwn) {
  NetPeer peer(rig_, "10.20.1.9", 1);
  UdpPort& port = peer.Udp(kPeerPort);
  TcpClient client = desk_.Connect();
  ASSERT_EQ(Ask(client, ".SV150,20"), ".UV150,020");
  ASSERT_EQ(Ask(client, ".SA150,4"), ".UA150,004");
  rig_.RunFor(3s);
  // The sender of each mode of output 150 that the peer was told, and the mode, counted from 0.
  const auto modes_sent = [&] {
    std::vector<std::pair<uint32_t, uint32_t>> modes;
    for (const UdpDatagram& datagram : port.TakeAll()) {
      const std::vector<uint32_t> words = UnpackWords(datagram.data);
      if (words.at(5) != 23 || words.at(14) != 1) continue;
      for (size_t take = 15; take < words.size(); ++take) {
        if (words[take] >> 16 == 149) modes.emplace_back(words[10], words[take] & 0xffff);
      }
    }
    return modes;
  };
  using Sent = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(modes_sent(), (Sent{{0, 3}}));

  rig_.Control("break 1 150");
  ASSERT_TRUE(rig_.RunUntil([&] { return Contains(client.received(), ".UA150,006\r"); }, 120s))
      << "the output's failed path never moved it";
  EXPECT_EQ(modes_sent(), (Sent{{32, 5}}));
  client.TakeAll();
  ASSERT_EQ(Ask(client, ".SA150,2"), ".UA150,002");
  EXPECT_EQ(modes_sent(), (Sent{{0, 1}}));
}

// Neither a peer's re-take nor a change that it made by itself changes the table of a controller
// in control; the peer's takes do.
TEST_F(LoneTakesTest, AControllerInControlIgnoresThePeersRetakesAndOwnChanges) {
  NetPeer peer(rig_, "10.20.1.9", 1);
  UdpPort& port = peer.Udp(kPeerPort);
  TcpClient client = desk_.Connect();
  ASSERT_EQ(Ask(client, ".SA150,1"), ".UA150,001");
  ASSERT_TRUE(desk_.IsDriving(kTop));
  struct Case {
    uint32_t sender;
    uint32_t mode;  // Counted from 0.
    const char* answer;
  };
  for (const Case& c :
       {Case{65, 3, ".AA150,001"}, Case{33, 3, ".AA150,001"}, Case{1, 4, ".AA150,005"},
        Case{65, 3, ".AA150,005"}, Case{33, 3, ".AA150,005"}}) {
    SCOPED_TRACE(c.sender);
    port.SendTo(kPeerBroadcast, kPeerPort,
                PeerCall(23, {c.sender, 0, 0, 1, 1, 149u << 16 | c.mode}));
    rig_.RunFor(1500ms);
    client.TakeAll();
    EXPECT_EQ(Ask(client, ".IA150"), c.answer);
  }
}

class FullFrameTakesTest : public TakesTest {
 protected:
  FullFrameTakesTest() : TakesTest(SlavePair(sim::FrameKind::kFull)) {}
};

TEST_F(FullFrameTakesTest, OneLineSwitchesEveryOutputOnOnePulse) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  NetPeer peer(rig_, "10.20.1.9", 1);
  UdpPort& port = peer.Udp(kPeerPort);

  desk_.RunToStartOfFrame();
  const Time sent = rig_.now();
  bottom.Send(".MV1-1728,1024-1+1-704\r");
  rig_.RunFor(1s);

  std::set<uint32_t> stamps;
  for (const UdpDatagram& datagram : port.TakeAll()) {
    const std::vector<uint32_t> words = UnpackWords(datagram.data);
    if (words.at(5) == 23) stamps.insert(words.at(11));
  }
  EXPECT_EQ(stamps.size(), 1u);

  // The packets follow one another without a gap, from the decide pulse on.
  const std::vector<RouterDesk::Switch>& switches = desk_.switches();
  ASSERT_EQ(switches.size(), 1728u);
  EXPECT_LE(switches.front().time - sent, 2 * kFrame + 5ms);
  for (size_t i = 1; i < switches.size(); ++i) {
    ASSERT_LE(switches[i].time - switches[i - 1].time, 3ms);
  }

  std::map<int, int> expected;
  for (int output = 1; output <= 1728; ++output) {
    expected[output] = output <= 1024 ? 1025 - output : output - 1024;
    ASSERT_EQ(desk_.Trace(output), expected[output]) << output;
  }
  for (TcpClient* client : {&top, &bottom}) {
    EXPECT_EQ(CountOf(client->received(), "\r"), 1728u);
    EXPECT_EQ(VideoTallies(client->received()), expected);
  }
}

// A list reaches the frame's last destination, through the monitor destinations above the outputs.
TEST_F(FullFrameTakesTest, ListsRunToTheLastDestination) {
  TcpClient client = desk_.Connect();
  client.Send(".SV1730,600\r");
  rig_.RunFor(4 * kFrame);
  client.TakeAll();
  // What the interrogations of `first` to `last` give, as one list.
  const auto interrogated = [&](int first, int last) {
    std::string entries = ".A";
    for (int dest = first; dest <= last; ++dest) {
      entries += Ask(client, ".IV" + std::to_string(dest)).substr(2);
    }
    return entries;
  };
  EXPECT_EQ(interrogated(1730, 1730), ".AV1730,600");
  for (const int first : {1721, 1725, 1729, 1737, 1741, 1744}) {
    EXPECT_EQ(Ask(client, ".LV" + std::to_string(first) + ",-"),
              interrogated(first, std::min(first + 7, 1744)))
        << first;
  }
  EXPECT_EQ(Ask(client, ".LV-,600"), ".AV1730,600");
  EXPECT_EQ(Ask(client, ".LV1745,-"), ".E");
}

TEST_F(FullFrameTakesTest, CrossingSalvosOfSourcesAndModesEndAlikeOnBothControllers) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  desk_.RunToStartOfFrame();
  top.Send(".MV1-1700,7\r.MA1-1700,1\r");
  bottom.Send(".MV1-1728,9\r.MA1-1728,3\r");
  rig_.RunFor(3s);
  for (TcpClient* client : {&top, &bottom}) {
    EXPECT_EQ(CountOf(client->received(), ",007\r"), 1700u);
    EXPECT_EQ(CountOf(client->received(), ",001\r"), 1700u);
    EXPECT_EQ(CountOf(client->received(), ",009\r"), 28u);
    EXPECT_EQ(CountOf(client->received(), ",003\r"), 28u);
  }
}

TEST_F(FullFrameTakesTest, NewCardShowsTheMainPathOfAnOutputThatHasNoRedundantOne) {
  TcpClient client = desk_.Connect(kTop);
  ASSERT_EQ(Ask(client, ".SA1,2"), ".UA001,002");
  rig_.Control("pull 1");
  rig_.RunFor(5s);
  rig_.Control("fit 1");
  ASSERT_TRUE(desk_.WaitUntilSettled());
  EXPECT_EQ(desk_.Trace(1), 1);
}

TEST_F(FullFrameTakesTest, TakesStayPromptWhileANewCrosspointCardIsRetaken) {
  TcpClient client = desk_.Connect(kTop);
  rig_.Control("pull 165");
  rig_.RunFor(5s);
  rig_.Control("fit 165");
  for (int source = 2; source < 50; ++source) {
    client.Send(".SV1000," + std::to_string(source) + "\r");
    rig_.RunFor(3 * kFrame + 7ms);
    ASSERT_EQ(desk_.Trace(1000), source);
  }
  EXPECT_GE(CountOf(client.received(), "\r"), 576u) << "the re-takes fell into that time";
}

TEST(TakesWithoutPeerLink, FailedSendsDoNotFloodTheConsole) {
  sim::RackOptions options = LoneSlave();
  options.environment = {"MAC1"};
  Rig rig(options);
  RouterDesk desk(rig);
  ASSERT_TRUE(desk.WaitUntilSettled());
  TcpClient client = desk.Connect();
  rig.console().Read();
  for (int source = 2; source < 52; ++source) {
    client.Send(".MV1-576," + std::to_string(source) + "\r");
    rig.RunFor(kFrame);
  }
  rig.RunFor(3 * kFrame);
  EXPECT_EQ(desk.switches().size(), 50 * 576u);
  EXPECT_LE(CountOf(rig.console().Read(), "\n"), 6u);
}

}  // namespace
}  // namespace zor::test
