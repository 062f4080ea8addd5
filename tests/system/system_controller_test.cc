// The road of a take through the system controller: whole racks in master mode, driven over Brimal
// and judged by the backplane.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

#include "tests/support/ftp_user.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

using enum sim::Position;
using namespace std::string_literals;

constexpr uint16_t kFixedPort = 25;
constexpr int kOutputs = 576;
constexpr int kFullOutputs = 1728;
constexpr Time kTakeTime = 300ms;
constexpr std::string_view kCycleDone = "Main started, waiting on configuration";
constexpr std::string_view kActivated = "activated new config";

std::string Line(const char* format, int first, int second) {
  std::array<char, 128> text;
  std::snprintf(text.data(), text.size(), format, first, second);
  return text.data();
}

std::string Port(int record, const std::string& keys) {
  return "object Port(" + std::to_string(record) + ") { Protocol = BRIMAL " + keys + " }\n";
}

// The port record for TCP 4000 + `index`.
std::string TcpPort(int index, const std::string& keys = "") {
  return Port(index + 1, "Interface = TCP TcpPort = " + std::to_string(4000 + index) + " " + keys);
}

std::string SystemFile(const std::string& mode, const std::string& objects) {
  return "object ConfigSettings() { systemMode = " + mode + " }\n" + objects;
}

// Routes that differ on every output for each `shift`, and from source 1, which all start with.
std::map<int, int> Rotation(int shift) {
  std::map<int, int> routes;
  for (int dest = 1; dest <= kOutputs; ++dest) routes[dest] = 2 + (dest + shift) % (kOutputs - 1);
  return routes;
}

std::string Salvo(int number, const std::map<int, int>& routes) {
  std::ostringstream text;
  text << "object Salvo(" << number << ") {\n";
  int entry = 0;
  for (const auto& [dest, source] : routes) {
    text << "object SalvoXpt(" << ++entry << ") { salvoXptDest = " << dest
         << " salvoXptSrc = " << source << " salvoXptLevels = V }\n";
  }
  return text.str() + "}\n";
}

// A router map with one destination and one source.
std::string MapOfOutputOne(int source, int input) {
  return "object Dst(1) { object LevelOutput(1) { OutputNumber = 1 } }\n" +
         Line("object Src(%d) { object LevelInput(1) { InputNumber = %d } }\n", source, input);
}

sim::RackOptions WithSystemFile(const std::string& text) {
  sim::RackOptions options = OneController();
  options.card_files["system00.zeld"] = text;
  return options;
}

// A rack that has started and fallen quiet.
struct Studio {
  // What a client sends, and all that it is sent in return, with blanks for CRs.
  struct Exchange {
    std::string lines;
    std::string answers;
  };

  explicit Studio(sim::RackOptions options) : rig(std::move(options)) { AwaitActivation(); }

  // The frame configuration is activated some time after each cycle, and repeats the tallies.
  void AwaitActivation() {
    EXPECT_TRUE(rig.console().WaitFor(kActivated, 120s));
    EXPECT_TRUE(desk.WaitUntilSettled());
  }

  TcpClient Connect(uint16_t port, Position position = kTop) {
    TcpClient client = desk.Connect(position, port);
    rig.RunFor(20ms);
    return client;
  }

  std::string Say(TcpClient& client, std::string lines) {
    std::ranges::replace(lines, ' ', '\r');
    client.Send(lines + '\r');
    rig.RunFor(kTakeTime);
    return Heard(client.TakeAll());
  }

  static std::string Heard(std::string text) {
    if (text.ends_with('\r')) text.pop_back();
    std::ranges::replace(text, '\r', ' ');
    return text;
  }

  void Expect(TcpClient& client, const std::vector<Exchange>& exchanges) {
    for (const auto& [lines, answers] : exchanges) EXPECT_EQ(Say(client, lines), answers) << lines;
  }

  // Sends ".#12", and waits for the cycle.
  [[nodiscard]] bool Reconfigure(TcpClient& client) {
    rig.console().Read();
    client.Send(".#12\r");
    return client.WaitFor(".A\r") && rig.console().WaitFor(kCycleDone, 10s);
  }

  bool StateMatchesCards(TcpClient& client, int outputs) const {
    client.Send(Line(".IV%d-%d\r", 1, outputs));
    std::string cards;
    for (int output = 1; output <= outputs; ++output) {
      cards += Line(".AV%03d,%03d\r", output, Trace(output));
    }
    return client.Read(cards.size()) == cards;
  }

  std::map<int, int> TraceAll() const {
    std::map<int, int> routes;
    for (int output = 1; output <= kOutputs; ++output) routes[output] = Trace(output);
    return routes;
  }
  int Trace(int output) const { return desk.Trace(output).value_or(0); }

  Rig rig;
  RouterDesk desk{rig};
};

TEST(SystemController, AFactoryRackTalliesATakeOnEveryPortOfBothControllers) {
  Studio studio({});
  std::vector<TcpClient> clients;
  for (const Position position : {kTop, kBottom}) {
    for (const uint16_t port : {25, 4000, 4001, 4002, 4003, 3737}) {
      clients.push_back(studio.Connect(port, position));
    }
  }
  studio.rig.RunFor(20s);
  for (TcpClient& client : clients) client.TakeAll();

  int source = 1;
  for (TcpClient& sender : clients) {
    sender.Send(Line(".SV%d,%d\r", 1, ++source));
    studio.rig.RunFor(kTakeTime);
    EXPECT_EQ(studio.Trace(1), source);
    for (TcpClient& client : clients)
      EXPECT_EQ(client.TakeAll(), Line(".UV%03d,%03d\r", 1, source));
  }

  TcpClient& top = clients[1];
  TcpClient& bottom = clients[7];
  EXPECT_EQ(studio.Say(top, ".&IC .&INCONTROL"), ".$IC1 .&INCONTROL,YES");
  EXPECT_EQ(studio.Say(bottom, ".&IC .&INCONTROL"), ".$IC0 .&INCONTROL,YES");
  EXPECT_EQ(studio.Say(top, ".F1"), ".A .UV001,011 .UV002,012 .UV003,013 .UV004,014");

  // The bottom controller carries on, and the top one learns the state again as it starts.
  studio.rig.Control("power off top");
  studio.rig.RunFor(20s);
  bottom.TakeAll();
  EXPECT_EQ(studio.Say(bottom, ".&IC .SV2,99"), ".$IC1 .UV002,099");
  EXPECT_EQ(studio.Trace(2), 99);
  studio.rig.console().Read();
  studio.rig.Control("power on top");
  studio.AwaitActivation();
  top = studio.Connect(4000);
  EXPECT_EQ(studio.Say(top, ".IV1-3"), ".AV001,011 .AV002,099 .AV003,013");
}

class BothModes : public testing::TestWithParam<std::string> {
 protected:
  bool bridge() const { return GetParam() == "bridge"; }
};
INSTANTIATE_TEST_SUITE_P(SystemController, BothModes, testing::Values("bridge", "sc"),
                         [](const auto& mode) { return mode.param; });

TEST_P(BothModes, TakesLocksSalvosAndWindows) {
  Studio studio(WithSystemFile(
      SystemFile(GetParam(), TcpPort(0) + Salvo(1, {{20, 21}, {22, 23}}) +
                                 TcpPort(1,
                                         "ValidDestStart = 101 ValidDestEnd = 110 ValidLevels = V "
                                         "DestinationOffset = 100 SourceOffset = 200"))));
  TcpClient client = studio.Connect(4000);
  TcpClient window = studio.Connect(4001);
  TcpClient frame = studio.Connect(kBrimalPort1);

  studio.Expect(client, {
                            {".IA5", ".AA005,1"},
                            {".SV5,7", ".UV005,007"},
                            {".SV5,7", ".UV005,007"},
                            {".MV6-9,15-16", ".A .UV006,015 .UV007,016 .UV008,015 .UV009,015"},
                            {".IV5 .IA4,V5-6", ".AV005,007 .AV005,007 .AV006,015"},
                            {".SV9,0", ".UV009,000"},
                            {".BL5", ".BA005,255"},
                            {".SV5,8", ""},
                            {".BI5 .BI4-5", ".BA005,255 .BA004,000 .BA005,255"},
                        });
  EXPECT_EQ(studio.Trace(5), 7);
  EXPECT_EQ(studio.Trace(7), 16);
  EXPECT_TRUE(studio.Say(frame, ".SV5,9").ends_with(".E")) << "the lock has reached the frame";
  studio.Say(client, ".BU5 .SV5,8 .BL5");
  EXPECT_EQ(studio.Trace(5), 8);
  EXPECT_EQ(studio.Say(client, ".BI5 .IV5"), ".BA005,255 .AV005,008");

  studio.Expect(client,
                {
                    {".F1", ".A .UV020,021 .UV022,023"},
                    {".F2 .F0 .F251 .QSV1,1 .QL .QC", ".E .E .E .E .E .QC0"},
                    {".QC2 .QSV30,31 .QSV32,33 .QC .QL .QL1", ".A .A .A .QC2 .QL2,2 .QL1,2"},
                    {".QF2", ".UV030,031 .UV032,033"},
                    {".QR2 .QF2 .F2 .QD251 .QF251 .QC251 .QSV1,1", ".A .E .E .E .A .E"},
                });
  EXPECT_EQ(studio.Trace(22), 23);
  EXPECT_EQ(studio.Trace(32), 33);

  // The second port has heard none of that.
  studio.Expect(window, {
                            {".SV1,2", ".UV001,002"},
                            {".SV11,2 .SA1,2 .BL0 .BL11", ""},
                            {".IV1 .IV11 .BI1 .BI11", ".AV001,002 .AV011,1 .BA001,000 .BA011,255"},
                            // Source 1 lies below the port's sources.
                            {".IV2", ".AV002,1"},
                        });
  EXPECT_EQ(studio.Trace(101), 202);
  EXPECT_EQ(client.TakeAll(), ".UV101,202\r");

  // Where the modes differ: a take that is not mapped, and one made at the frame.
  EXPECT_EQ(studio.Say(client, ".SB1,2"), bridge() ? "" : ".UB001,002");
  studio.Say(frame, ".SV40,41");
  EXPECT_EQ(client.TakeAll(), bridge() ? ".UV040,041\r" : "");
}

TEST_P(BothModes, AWholeFrameSalvoReachesTheCardsAndEveryClient) {
  Studio studio(
      WithSystemFile(SystemFile(GetParam(), TcpPort(0) + TcpPort(1) + TcpPort(2) + TcpPort(3) +
                                                Salvo(1, Rotation(1)) + Salvo(2, Rotation(2)))));
  std::vector<TcpClient> clients;
  for (const uint16_t port : {25, 4000, 4001, 4002, 4003}) clients.push_back(studio.Connect(port));

  for (const int salvo : {1, 2}) {
    clients[salvo].Send(".F" + std::to_string(salvo) + "\r");
    studio.rig.RunFor(3s);
    EXPECT_EQ(studio.TraceAll(), Rotation(salvo));
    for (TcpClient& client : clients) {
      const std::string tallies = client.TakeAll();
      EXPECT_EQ(VideoTallies(tallies), Rotation(salvo));
      EXPECT_EQ(CountOf(tallies, ".U"), size_t{kOutputs});
    }
  }

  // Nor does a reconfiguration cut one short, whenever it comes.
  TcpClient& client = clients.front();
  for (int i = 0; i < 8; ++i) {
    const int salvo = 1 + i % 2;
    studio.rig.console().Read();
    client.Send(".#12\r.F" + std::to_string(salvo) + "\r");
    ASSERT_TRUE(studio.rig.console().WaitFor(kCycleDone));
    studio.rig.RunFor(1s + i * 13ms);
    ASSERT_TRUE(client.TakeAll().starts_with(".A\r.A\r")) << i;
    client = studio.Connect(kFixedPort);
    EXPECT_TRUE(studio.TraceAll() == Rotation(salvo)) << i;
    EXPECT_TRUE(studio.StateMatchesCards(client, kOutputs)) << i;
  }
}

TEST_P(BothModes, AClientThatStopsReadingIsReplacedAndBlocksNoReconfiguration) {
  Studio studio(WithSystemFile(SystemFile(GetParam(), TcpPort(0) + TcpPort(1))));
  TcpClient sender = studio.Connect(4000);
  int source = 0;
  // Takes every output again and again, until the controller can no longer send to `stalled`.
  const auto flood = [&](TcpClient& stalled) {
    stalled.Stall(/*room=*/100);
    for (int round = 0; round < 12; ++round) {
      sender.Send(Line(".MV1-%d,%d\r", kOutputs, ++source));
      studio.rig.RunFor(700ms);
    }
    EXPECT_EQ(stalled.TakeAll().size(), 100U);
  };

  TcpClient stalled = studio.Connect(4001);
  flood(stalled);
  TcpClient replacement = studio.Connect(4001);
  studio.rig.RunFor(2s);
  replacement.TakeAll();
  EXPECT_EQ(studio.Say(replacement, ".SV1,100"), ".UV001,100");
  EXPECT_EQ(studio.Trace(kOutputs), source);

  flood(replacement);
  TcpClient fixed = studio.Connect(kFixedPort);
  ASSERT_TRUE(studio.Reconfigure(fixed));
  TcpClient fresh = studio.Connect(4001);
  EXPECT_EQ(studio.Say(fresh, ".SV1,101"), ".UV001,101");
  EXPECT_EQ(studio.Trace(1), 101);
}

// The two routers carry levels A and B, and both call theirs V.
TEST(SystemController, DrivesExternalRoutersOverASerialLineAndAnOutgoingConnection) {
  const std::string router =
      "ControllingProtocol = 1 ControllingLevels = V ValidDestStart = 1 ValidDestEnd = 2 ";
  Studio studio(WithSystemFile(SystemFile(
      "bridge", TcpPort(0) + Port(2, router + "Interface = COM1 ValidLevels = A") +
                    Port(3, router + "Interface = TCP ClientIp = \"10.20.0.254\" TcpPort = 5000 "
                                     "ValidLevels = B RefreshOnConnection = 1"))));
  Terminal& serial = studio.rig.serial("S1");
  TcpListener& listener = studio.desk.workstation().Listen(5000);
  TcpClient remote = listener.Accept(60s);
  EXPECT_EQ(remote.ReadFor(kTakeTime), ".IB001\r.IB002\r");
  TcpClient client = studio.Connect(4000);

  EXPECT_EQ(studio.Say(client, ".SVAB2,5"), ".UV002,005");
  EXPECT_EQ(serial.Read(), ".SV002,005\r");
  EXPECT_EQ(remote.TakeAll(), ".SV002,005\r");
  serial.Send(".UV002,005\r");
  EXPECT_EQ(client.ReadFor(kTakeTime), ".UA002,005\r");
  remote.Send(".UV002,006\r");
  EXPECT_EQ(client.ReadFor(kTakeTime), ".UB002,006\r");
  EXPECT_EQ(studio.Say(client, ".IVAB2"), ".AVA002,005 .AB002,006");
  EXPECT_EQ(studio.Trace(2), 5);

  studio.Say(client, ".BL1");
  EXPECT_TRUE(serial.Read().starts_with(".BL001\r"));
  EXPECT_TRUE(remote.TakeAll().starts_with(".BL001\r"));

  remote.Close();
  remote = listener.Accept(60s);
  EXPECT_EQ(remote.ReadFor(kTakeTime), ".IB001\r.IB002\r");
}

TEST(SystemController, PollsASerialRouterAndLearnsItsWholeState) {
  constexpr int kDests = 1000;
  Studio studio(WithSystemFile(SystemFile(
      "bridge", TcpPort(0) + Port(2,
                                  "Interface = COM1 ControllingProtocol = 1 ValidLevels = A "
                                  "ControllingLevels = A ValidDestEnd = 1000 "
                                  "RefreshOnConnection = 1 PeriodicPoll = 2000"))));
  TcpClient client = studio.Connect(4000);
  Terminal& serial = studio.rig.serial("S1");
  ASSERT_TRUE(serial.WaitFor(".#01\r", 3s));
  EXPECT_FALSE(Contains(serial.text(), ".I")) << "not before the router has answered";

  // The router has source n + 1 on destination n.
  std::string heard = ".#01\r";
  for (const Time end = studio.rig.now() + 10s; studio.rig.now() < end; studio.rig.RunFor(5ms)) {
    heard += serial.Read();
    for (size_t cr; (cr = heard.find('\r')) != heard.npos; heard.erase(0, cr + 1)) {
      const int dest = std::atoi(heard.c_str() + 3);
      serial.Send(heard.starts_with(".IA") ? Line(".AA%03d,%03d\r", dest, dest + 1) : ".A\r");
    }
  }
  std::string expected;
  for (int dest = 1; dest <= kDests; ++dest) expected += Line(".UA%03d,%03d\r", dest, dest + 1);
  EXPECT_EQ(client.TakeAll(), expected);

  serial.Send(".BA007,255\r");
  EXPECT_EQ(client.ReadUntil("\r"), ".BA007,255\r");
  EXPECT_TRUE(client.WaitFor(".BA007,000\r", 6s)) << "a silent router's locks are lifted";
}

TEST(SystemController, InModeScAnExternalRouterFollowsTheState) {
  Studio studio(WithSystemFile(SystemFile(
      "sc", TcpPort(0) + Port(2,
                              "Interface = COM2 ControllingProtocol = 1 ControllingLevels = A "
                              "ValidLevels = A AllowUpdatesAsTakes = 1 SourceOffset = 10"))));
  TcpClient client = studio.Connect(4000);
  Terminal& serial = studio.rig.serial("S2");
  EXPECT_EQ(studio.Say(client, ".SVA3,14 .BL3"), ".UVA003,014 .BA003,255");
  EXPECT_EQ(serial.Read(), ".SA003,004\r.BL003\r");
  serial.Send(".UA005,006\r");
  EXPECT_EQ(client.ReadFor(kTakeTime), ".UA005,016\r");
}

// A line that is cut short, or loses a byte, can read as another take.
TEST(SystemController, AReconfigurationCutsNoLineOnASerialPort) {
  constexpr int kTakes = 100;
  const std::string slow = "Baudrate = 9600 ";
  Studio studio(WithSystemFile(SystemFile(
      "bridge",
      Port(
          1,
          slow + "Interface = COM1 ControllingProtocol = 1 ControllingLevels = A ValidLevels = A") +
          Port(2, slow + "Interface = COM2 ValidDestStart = 101 ValidDestEnd = 200") +
          Port(3, "Interface = COM3 Baudrate = 0"))));
  EXPECT_TRUE(Contains(studio.rig.console().text(), "ERROR: Serial 3 could not start"));
  Terminal& router = studio.rig.serial("S1");
  router.Read();
  std::string to_router;
  std::string from_client;
  std::map<int, int> routes;
  for (int dest = 1; dest <= kTakes; ++dest) {
    to_router += Line(".SA%03d,%03d\r", dest, 123);
    routes[100 + dest] = 300 + dest;
    from_client += Line(".SV%d,%d\r", 100 + dest, 300 + dest);
  }

  TcpClient client = studio.Connect(kFixedPort);
  client.Send(Line(".MA1-%d,%d\r.#12\r", kTakes, 123));
  studio.rig.RunFor(5s);
  EXPECT_EQ(router.Read(), to_router + ".P\r");

  client = studio.Connect(kFixedPort);
  studio.desk.switches().clear();
  studio.rig.serial("S2").Send(from_client);
  ASSERT_TRUE(studio.Reconfigure(client));
  studio.rig.RunFor(2s);
  std::map<int, int> switched;
  for (const auto& made : studio.desk.switches()) switched[made.dest] = made.source;
  EXPECT_EQ(switched, routes);
}

// A router on a line of 3 baud, which carries a poll in two seconds and the takes of one salvo in
// hours. The reconfiguration drops what waits for it.
TEST(SystemController, ASlowSerialLineHoldsUpNoReconfiguration) {
  Studio studio(WithSystemFile(SystemFile(
      "sc", Port(1,
                 "Interface = COM1 Baudrate = 3 ControllingProtocol = 1 RefreshOnConnection = 1 "
                 "PeriodicRefresh = 1 PeriodicPoll = 1") +
                TcpPort(3))));
  TcpClient client = studio.Connect(4003);
  client.Send(".MV1-576,5\r");
  studio.rig.RunFor(10s);

  TcpClient fixed = studio.Connect(kFixedPort);
  studio.rig.console().Read();
  fixed.Send(".#12\r");
  ASSERT_TRUE(fixed.WaitFor(".A\r"));
  // The line keeps a few seconds to send what it holds.
  ASSERT_TRUE(studio.rig.console().WaitFor(kCycleDone, 30s));
  TcpClient fresh = studio.Connect(4003);
  EXPECT_EQ(studio.Say(fresh, ".SV7,8"), ".UV007,008");
}

TEST(SystemController, NamesAndKeywords) {
  Studio studio(OneController());
  TcpClient client = studio.Connect(kFixedPort);
  client.Send(".RS5\r.WS5,CAMERA NUMBER 5\r.RS5\r.RT5\r.RD600\r.WD600,X\r");
  EXPECT_EQ(client.ReadFor(kTakeTime),
            ".RAS005,SRC 5\r.RAS005,CAMERA NUM\r.A\r.RAS005,CAMERA NUM\r.RAT005,S5\r"
            ".RAD600,No Name\r.RAD600,Invalid\r");
  studio.Expect(client,
                {
                    {".RLV .RMV .RE2", ".RALV,Video .RAMV,V .RAE002,D2"},
                    {".WE2,PGM .RE2", ".RAE002,PGM .A .RAE002,PGM"},
                    {".WS5,ABCDEFGHIJKLMN .RS5", ".RAS005,ABCDEFGHIJ .A .RAS005,ABCDEFGHIJ"},
                    {".WD2,ABCDEFGHIJKLMN .RD2", ".RAD002,ABCDEFGHIJ .A .RAD002,ABCDEFGHIJ"},
                    {".&SYSTEMTYPE .$TC .&RC", ".&SYSTEMTYPE,ZOR-SC .A .A"},
                    {".&TAKECONTROL .&RELEASECONTROL .&IC", ".A .A .$IC1"},
                    {".&DEVICESTATUS,1F .#45,3", ".&DEVICESTATUS,1f,OFF .A03,02"},
                    {".&DEVICE,1f .&DEVICESTATUS .&DEVICECONFIGURE,1", ".E .E .E"},
                    {".&INCONTROL,1 .&MONSRC,1,5 .&,1,5 .#02", ".E .E .E .E"},
                });
  EXPECT_TRUE(studio.Say(client, ".&SYSTEMVER").starts_with(".&SYSTEMVER,"));
  EXPECT_EQ(studio.Say(client, ".&RECONFIGURE"), ".A");
  EXPECT_TRUE(client.WaitForClose());
}

// Read as its first digits, a number longer than its field would route a source that nobody asked
// for. The system controller's numbers have up to five digits, the frame's up to four.
TEST(SystemController, ANumberLongerThanItsFieldGetsOneErrorOnEveryPortAndSwitchesNothing) {
  Studio studio(WithSystemFile(SystemFile("bridge", TcpPort(0))));
  TcpClient fixed = studio.Connect(kFixedPort);
  TcpClient configured = studio.Connect(4000);
  TcpClient frame = studio.Connect(kBrimalPort1);
  EXPECT_EQ(studio.Say(fixed, ".SV1,3"), ".UV001,003");
  studio.desk.switches().clear();
  configured.TakeAll();
  frame.TakeAll();

  for (TcpClient* client : {&fixed, &configured}) {
    studio.Expect(*client, {{".SV1,0010005", ".E"},
                            {".SV1,000003", ".E"},
                            {".SV1,010005", ".E"},
                            {".SV000001,2", ".E"},
                            {".MV1,000005", ".E"},
                            {".MV1+000002,5", ".E"},
                            {".IV000001", ".E"},
                            {".BL000001", ".E"},
                            {".#000000001", ".E"}});
  }
  studio.Expect(frame, {{".SV1,0010005", ".E"},
                        {".SV1,00005", ".E"},
                        {".SV00001,5", ".E"},
                        {".MV1,00005", ".E"},
                        {".IV00001", ".E"},
                        {".#010", ".E"},
                        {".#120", ".E"}});
  EXPECT_TRUE(studio.desk.switches().empty());
  EXPECT_EQ(studio.Trace(1), 3);
  EXPECT_EQ(studio.Say(fixed, ".IV1 .BI1"), ".AV001,003 .BA001,000");

  // The longest numbers that fit.
  EXPECT_EQ(studio.Say(fixed, ".SV00001,00100"), ".UV001,100");
  EXPECT_EQ(studio.Trace(1), 100);
  frame.TakeAll();
  EXPECT_EQ(studio.Say(frame, ".SV0001,0005"), ".UV001,005");
  EXPECT_EQ(studio.Trace(1), 5);
  EXPECT_EQ(studio.Say(configured, ".IV00001"), ".UV001,100 .UV001,005 .AV001,005");
}

TEST(SystemController, ABadLineGetsOneErrorAndSwitchesNothing) {
  Studio studio(OneController());
  TcpClient client = studio.Connect(4000);
  for (const std::string& line : {""s,
                                  "SV1,2"s,
                                  "\n.SV1,2"s,
                                  ".SV0,1"s,
                                  ".SV1;2"s,
                                  ".SV1,"s,
                                  ".SV65537,1"s,
                                  ".SV1,65538"s,
                                  ".BL65537"s,
                                  ".BL1x"s,
                                  ".MV1+0+2,5"s,
                                  ".MV1+2,5+0"s,
                                  ".MV1,0,2,5"s,
                                  ".MV1,5,P2,6"s,
                                  ".MV1+65538,5"s,
                                  ".MV1,5,"s,
                                  ".MV1-1744+5,7"s,
                                  ".M1,2"s,
                                  ".mV1,2"s,
                                  ".LV1,-"s,
                                  ".IV1+"s,
                                  ".BI1,x"s,
                                  ".WS65537,X"s,
                                  ".SV1,2" + std::string(250, ' '),
                                  std::string(5000, '.')}) {
    client.Send(line + '\r');
    EXPECT_EQ(client.ReadFor(kTakeTime), ".E\r") << line;
  }

  // Nor does half a line outlive its connection.
  client.Send(".SV1,1");
  studio.rig.RunFor(kTakeTime);
  client = studio.Connect(4000);
  EXPECT_EQ(studio.Say(client, ".#01"), ".A");
  EXPECT_TRUE(studio.desk.switches().empty());
  EXPECT_EQ(studio.Say(client, ".BI1 \b.SV1,3\b2"), ".BA001,000 .UV001,002");
}

TEST_P(BothModes, FiftyUploadsAreAppliedAndKeepRoutesAndLocks) {
  Studio studio(WithSystemFile(SystemFile(GetParam(), TcpPort(0))));
  FtpUser ftp(studio.rig, studio.desk.workstation());
  const auto upload = [&](const std::string& name, const std::string& text) {
    ASSERT_EQ(ftp.Store(name, text), "226 Transfer complete.");
  };
  TcpClient client = studio.Connect(4000);
  studio.Say(client, ".SV100,7 .BL100");

  for (int cycle = 1; cycle <= 50; ++cycle) {
    SCOPED_TRACE(cycle);
    // Each cycle has a salvo, a map and names of its own, and uses every server socket.
    const int source = 1 + cycle;
    upload("system00.zeld",
           SystemFile(GetParam(), TcpPort(0) + TcpPort(1) + TcpPort(2) + TcpPort(3) +
                                      Port(5, "Interface = COM1") + Salvo(1, {{1, source}})));
    upload("router00.zeld", MapOfOutputOne(source, 200 + cycle));
    std::string names = "#####\n";
    for (int n = 1; n <= 200; ++n) {
      names += Line("object Src(%d) { sN = \"%d\" }\n", n, 1000 * cycle + n);
    }
    upload("sysnames.zeld", names);
    ASSERT_TRUE(studio.Reconfigure(client));
    ASSERT_TRUE(client.WaitForClose());
    // Closed connections keep their sockets for a minute.
    studio.rig.RunFor(12s);
    if (cycle == 50) studio.AwaitActivation();

    client = studio.Connect(4000 + cycle % 4);
    ASSERT_EQ(studio.Say(client, ".RS200 .IV100 .BI100 .F1"),
              Line(".RAS200,%d200 .AV100,007 .BA100,255 .A .UV001,%03d", cycle, source));
    ASSERT_EQ(studio.Trace(1), 200 + cycle);
  }
  EXPECT_EQ(studio.Trace(100), 7);
  for (const char* complaint : {"ERROR:", "WARNING: Failed", "Could not"}) {
    EXPECT_FALSE(Contains(studio.rig.console().text(), complaint)) << complaint;
  }
}

TEST(SystemController, BrokenFilesAreReportedAndTheFixedPortStillAnswers) {
  sim::RackOptions options = WithSystemFile(TcpPort(0) + "object Port(2) { = }\n" + TcpPort(2));
  options.card_files["router00.zeld"] = "object Dst(1) { object }";
  options.card_files["sysnames.zeld"] = std::nullopt;
  Studio studio(options);
  const std::string& console = studio.rig.console().text();
  EXPECT_TRUE(Contains(console, "Line 2: Syntax error"));
  EXPECT_TRUE(Contains(console, "ERROR: Invalid config file sysnames.zeld"));
  EXPECT_TRUE(Contains(console, "Could not parse local router mapping file"));

  TcpClient before_the_error = studio.Connect(4000);
  EXPECT_EQ(studio.Say(before_the_error, ".#01"), ".A");
  TcpClient fixed = studio.Connect(kFixedPort);
  EXPECT_EQ(studio.Say(fixed, ".#01 .RS1 .SV1,2"), ".A .RAS001,No Name");

  FtpUser ftp(studio.rig, studio.desk.workstation());
  ftp.Store("router00.zeld", MapOfOutputOne(2, 2));
  ASSERT_TRUE(studio.Reconfigure(fixed));
  fixed = studio.Connect(kFixedPort);
  EXPECT_TRUE(studio.Say(fixed, ".SV1,2").ends_with(".UV001,002"));
  EXPECT_EQ(studio.Trace(1), 2);
}

// More destinations than a queue has records, so that the stalled client holds everything up.
TEST_P(BothModes, NoTakeIsLostBehindAStalledClientOnAFullFrame) {
  sim::RackOptions options = WithSystemFile(SystemFile(GetParam(), TcpPort(0) + TcpPort(1)));
  options.frame = sim::FrameKind::kFull;
  Studio studio(options);
  TcpClient sender = studio.Connect(4000);
  int source = 0;
  const auto jam = [&] {
    TcpClient stalled = studio.Connect(4001);
    stalled.Stall(/*room=*/100);
    sender.TakeAll();
    for (int round = 0; round < 8; ++round) {
      sender.Send(Line(".MV1-%d,%d\r", kFullOutputs, ++source));
      studio.rig.RunFor(2s);
    }
    EXPECT_LT(CountOf(sender.received(), ".U"), 8U * kFullOutputs);
    return stalled;
  };

  TcpClient stalled = jam();
  stalled.Resume();
  studio.rig.RunFor(10s);
  for (TcpClient* client : {&sender, &stalled}) {
    const std::map<int, int> tallies = VideoTallies(client->received());
    for (int output = 1; output <= kFullOutputs; ++output) {
      ASSERT_EQ(studio.Trace(output), source) << output;
      ASSERT_EQ(tallies.at(output), source) << output;
    }
  }

  stalled = jam();
  TcpClient fixed = studio.Connect(kFixedPort);
  ASSERT_TRUE(studio.Reconfigure(fixed));
  studio.AwaitActivation();
  fixed = studio.Connect(kFixedPort);
  EXPECT_EQ(studio.Say(fixed, ".SV1,100"), ".UV001,100");
  EXPECT_EQ(studio.Trace(1), 100);
  EXPECT_TRUE(studio.StateMatchesCards(fixed, kFullOutputs));
}

// While a client that stops reading holds the system controller up, the frame's own port switches
// an output; the system controller hears of that only once the client reads again. A take back to
// what it heard last is no repeat then: it must reach the frame, or its tally would be false.
TEST(SystemController, ATakeThatLooksLikeARepeatBehindAStalledClientStillReachesTheFrame) {
  sim::RackOptions options = WithSystemFile(SystemFile("bridge", TcpPort(0) + TcpPort(1)));
  options.frame = sim::FrameKind::kFull;
  Studio studio(options);
  TcpClient sender = studio.Connect(4000);
  TcpClient fixed = studio.Connect(kFixedPort);
  TcpClient frame = studio.Connect(3737);
  ASSERT_EQ(studio.Say(fixed, Line(".SV%d,%d", kFullOutputs, 5)),
            Line(".UV%d,%03d", kFullOutputs, 5));
  TcpClient stalled = studio.Connect(4001);
  stalled.Stall(/*room=*/100);
  for (int round = 0; round < 4; ++round) {
    sender.Send(Line(".MV1-%d,%d\r", kFullOutputs - 1, 10 + round));
    studio.rig.RunFor(2s);
  }
  frame.Send(Line(".SV%d,%d\r", kFullOutputs, 7));
  studio.rig.RunFor(1s);
  ASSERT_EQ(studio.Trace(kFullOutputs), 7);
  ASSERT_FALSE(VideoTallies(fixed.received()).contains(kFullOutputs)) << "nothing held it up";
  fixed.Send(Line(".SV%d,%d\r", kFullOutputs, 5));
  studio.rig.RunFor(2s);
  stalled.Resume();
  studio.rig.RunFor(10s);

  EXPECT_EQ(studio.Trace(kFullOutputs), 5);
  for (TcpClient* client : {&sender, &fixed, &frame, &stalled}) {
    EXPECT_EQ(VideoTallies(client->received())[kFullOutputs], 5);
  }
}

// The frame answers each refused take, and goes on only once the answer has been read.
TEST(SystemController, RefusedTakesDoNotJamThePipe) {
  sim::RackOptions options = OneController();
  options.frame = sim::FrameKind::kFull;
  Studio studio(options);
  TcpClient client = studio.Connect(4000);
  client.Send(Line(".MV1-%d,%d\r", kFullOutputs, 10));
  studio.rig.RunFor(1s);
  for (int dest = 1; dest <= kFullOutputs; dest += 2)
    client.Send(".BL" + std::to_string(dest) + "\r");
  for (int source = 2; source <= 9; ++source)
    client.Send(Line(".MV1-%d,%d\r", kFullOutputs, source));
  studio.rig.RunFor(2s);
  for (int output = 1; output <= kFullOutputs; ++output) {
    ASSERT_EQ(studio.Trace(output), output % 2 == 0 ? 9 : 10) << output;
  }
}

// Destination 1 is output 7, and sources 1 to 3 are inputs 11 to 13. Destination 3 has V on output
// 20 and A on output 21, and source n has them on inputs 10 + n and 30 + n; a take on V switches A
// too.
constexpr int kQuickDest = 1;
constexpr int kQuickOutput = 7;
constexpr int kTriggeringDest = 3;

sim::RackOptions CorrectionsRack() {
  std::string map =
      "object Dst(1) { object LevelOutput(1) { OutputNumber = 7 } }\n"
      "object Dst(3) { object LevelOutput(1) { OutputNumber = 20 }\n"
      "  object LevelOutput(2) { OutputNumber = 21 OutputLevel = V } }\n";
  for (int source = 1; source <= 3; ++source) {
    map +=
        Line("object Src(%d) { object LevelInput(1) { InputNumber = %d }\n", source, 10 + source);
    map += "  object LevelInput(2) { InputNumber = " + std::to_string(30 + source) +
           " InputLevel = V } }\n";
  }
  sim::RackOptions options = WithSystemFile(
      SystemFile("bridge", TcpPort(0) + Port(2, "Interface = COM1") + Salvo(1, {{kQuickDest, 3}}) +
                               "object ExtScLev(1) { TrigLev = VA }\n"));
  options.card_files["router00.zeld"] = map;
  return options;
}

// The last source that the tallies in `text` give `dest` on `level`; 0 when there is none.
int LastTally(std::string_view text, char level, int dest) {
  int last = 0;
  for (size_t at = 0; (at = text.find(".U", at)) != std::string_view::npos;) {
    const size_t digits = std::min(text.find_first_of("0123456789", at), text.size());
    const std::string_view levels = text.substr(at + 2, digits - at - 2);
    at = digits;
    int tallied = 0;
    int source = 0;
    const std::string numbers(text.substr(digits, text.find('\r', digits) - digits));
    if (std::sscanf(numbers.c_str(), "%d,%d", &tallied, &source) == 2 && tallied == dest &&
        levels.find(level) != std::string_view::npos) {
      last = source;
    }
  }
  return last;
}

// The system controller's clients on port 25, port 4000 and the serial line S1, a client on the
// frame's own port, which numbers outputs and inputs, and in a pair one on the bottom's port 25.
struct CorrectionDesk {
  enum Via { kFixed, kTcp, kSerial, kFrame, kPeer };
  static constexpr const char* kNames[] = {"port 25", "port 4000", "S1", "port 3737",
                                           "the bottom's port 25"};

  explicit CorrectionDesk(Studio& studio, bool pair = false)
      : studio(studio),
        serial(studio.rig.serial("S1")),
        clients{studio.Connect(kFixedPort), studio.Connect(4000), TcpClient(),
                studio.Connect(kBrimalPort1),
                pair ? studio.Connect(kFixedPort, kBottom) : TcpClient()} {}

  void Send(Via via, const std::string& line) {
    if (via == kSerial) return serial.Send(line + '\r');
    clients[via].Send(line + '\r');
  }

  // All that a port has been sent.
  const std::string& Heard(Via via) {
    if (via == kSerial) return serial.text();
    return heard[via] += clients[via].TakeAll();
  }

  // Whether the frame, its own port and every client say that `dest` has `source` on `level`. On
  // the frame, that level is V on `output`.
  void ExpectOnAir(char level, int dest, int source, int output, int input) {
    for (const Via via : {kFixed, kTcp, kSerial, kPeer}) {
      if (via != kPeer || clients[kPeer].connected()) {
        EXPECT_EQ(LastTally(Heard(via), level, dest), source) << kNames[via];
      }
    }
    EXPECT_EQ(LastTally(Heard(kFrame), 'V', output), input) << kNames[kFrame];
    EXPECT_EQ(studio.Trace(output), input);
    EXPECT_EQ(RouterDesk::Ask(clients[kFrame], ".IV" + std::to_string(output)),
              Line(".AV%03d,%03d", output, input));
  }

  Studio& studio;
  Terminal& serial;
  std::array<TcpClient, 5> clients;
  std::array<std::string, 5> heard;
};

// An automation system corrects a take, or takes a destination of the salvo that it has just fired,
// back to the source that it had. The system controller still sees that source for a frame or two,
// until the frame reports the take before; the correction must reach the frame all the same.
TEST(SystemController, AQuickCorrectionEndsOnTheLastTakeFromAnyPort) {
  using enum CorrectionDesk::Via;
  struct Form {
    const char* name;
    std::string take;        // Destination 1 to source 3.
    std::string correction;  // Back to source 2.
  };
  const Form forms[] = {
      {"take", ".SV1,3", ".SV1,2"},
      {"multiple take", ".MV1,3", ".MV1,2"},
      {"salvo", ".F1", ".SV1,2"},
  };
  const std::pair<CorrectionDesk::Via, CorrectionDesk::Via> senders[] = {
      {kFixed, kFixed}, {kFixed, kTcp}, {kSerial, kSerial}, {kTcp, kSerial}};
  Studio studio(CorrectionsRack());
  CorrectionDesk desk(studio);
  const auto settle = [&] { studio.rig.RunFor(500ms); };
  desk.Send(kFixed, ".SV1,2");
  settle();

  for (const Form& form : forms) {
    for (const auto& [by, then] : senders) {
      for (int gap = 0; gap <= 100; gap += 10) {
        SCOPED_TRACE(std::string(form.name) + " on " + CorrectionDesk::kNames[by] + ", then on " +
                     CorrectionDesk::kNames[then] + ", " + std::to_string(gap) + " ms apart");
        if (studio.Trace(kQuickOutput) != 12) {
          desk.Send(kFixed, ".SV1,2");
          settle();
        }
        desk.Send(by, form.take);
        studio.rig.RunFor(std::chrono::milliseconds(gap));
        desk.Send(then, form.correction);
        settle();
        desk.ExpectOnAir('V', kQuickDest, 2, kQuickOutput, 12);
      }
    }
  }

  // Both takes in one line; two takes before the correction; level A alone.
  struct Sequence {
    std::vector<std::string> lines;
    char level;
    int dest;
    int source;
    int output;
  };
  const Sequence sequences[] = {{{".MV1+1,3+2"}, 'V', kQuickDest, 2, kQuickOutput},
                                {{".SV1,3", ".SV1,1", ".SV1,2"}, 'V', kQuickDest, 2, kQuickOutput},
                                {{".SVA3,1", ".SVA3,2", ".SA3,1"}, 'A', kTriggeringDest, 1, 21}};
  for (const auto& [lines, level, dest, source, output] : sequences) {
    SCOPED_TRACE(lines.front());
    for (const std::string& line : lines) {
      desk.Send(kTcp, line);
      studio.rig.RunFor(10ms);
    }
    settle();
    desk.ExpectOnAir(level, dest, source, output, (level == 'V' ? 10 : 30) + source);
  }
}

// With TrigLev, a take on V switches A too: that it repeats V says nothing of A.
TEST(SystemController, ATakeThatRepeatsOneLevelStillSwitchesTheLevelsThatItTriggers) {
  using enum CorrectionDesk::Via;
  Studio studio(CorrectionsRack());
  CorrectionDesk desk(studio);
  for (const char* line : {".SV3,3", ".SA3,1", ".SV3,3"}) {
    desk.Send(kFixed, line);
    studio.rig.RunFor(500ms);
  }
  desk.ExpectOnAir('V', kTriggeringDest, 3, 20, 13);
  desk.ExpectOnAir('A', kTriggeringDest, 3, 21, 33);

  // With nothing on its way, a repeat is answered at once, and nothing more happens.
  studio.desk.switches().clear();
  for (const CorrectionDesk::Via via : {kFixed, kTcp, kSerial, kFrame}) desk.Heard(via);
  const std::string before = desk.serial.text();
  EXPECT_EQ(studio.Say(desk.clients[kFixed], ".SV3,3 .SVA3,3"), ".UV003,003 .UVA003,003");
  for (const CorrectionDesk::Via via : {kTcp, kFrame}) {
    EXPECT_EQ(desk.clients[via].TakeAll(), "") << CorrectionDesk::kNames[via];
  }
  EXPECT_EQ(desk.serial.text(), before);
  EXPECT_TRUE(studio.desk.switches().empty());
}

// A take that the frame refuses is never reported. A repeat that follows it closely goes to the
// frame too, and is refused in its turn; a while later it is answered at once again.
TEST(SystemController, ATakeThatTheFrameRefusesCountsAsOnItsWayForThreeSeconds) {
  using enum CorrectionDesk::Via;
  Studio studio(CorrectionsRack());
  CorrectionDesk desk(studio);
  TcpClient& client = desk.clients[kFixed];
  EXPECT_EQ(studio.Say(client, ".SV1,2 .BL1"), ".UV001,002 .BA001,255");
  EXPECT_EQ(studio.Say(client, ".SV1,3 .SV1,2"), "");
  studio.rig.RunFor(2500ms);
  EXPECT_EQ(studio.Say(client, ".SV1,2"), "");
  studio.rig.RunFor(3s);
  EXPECT_EQ(studio.Say(client, ".SV1,2"), ".UV001,002");
  EXPECT_EQ(studio.Trace(kQuickOutput), 12);
}

// The system controller hears of a take on the frame's own port, or on its peer, only from the
// frame's report, up to two frames later. A repeat sent meanwhile is answered and not sent, and the
// take stands; whichever wins, every port is told it last.
TEST(SystemController, AfterATakeElsewhereEveryPortIsToldWhatIsOnAir) {
  using enum CorrectionDesk::Via;
  sim::RackOptions options = CorrectionsRack();
  options.controllers = 2;
  Studio studio(options);
  CorrectionDesk desk(studio, /*pair=*/true);
  const std::pair<CorrectionDesk::Via, std::string> takes[] = {{kFrame, ".SV7,13"},
                                                               {kPeer, ".SV1,3"}};
  for (const auto& [via, take] : takes) {
    for (int gap = 0; gap <= 100; gap += 10) {
      SCOPED_TRACE(std::string(CorrectionDesk::kNames[via]) + ", " + std::to_string(gap) + " ms");
      desk.Send(kFixed, ".SV1,2");
      studio.rig.RunFor(500ms);
      desk.Send(via, take);
      studio.rig.RunFor(std::chrono::milliseconds(gap));
      desk.Send(kFixed, ".SV1,2");
      studio.rig.RunFor(500ms);
      const int input = studio.Trace(kQuickOutput);
      if (gap >= 90) {
        EXPECT_EQ(input, 12) << "the later take stands";
      }
      desk.ExpectOnAir('V', kQuickDest, input - 10, kQuickOutput, input);
    }
  }
}

// ---- In mode "bridge" the view of each destination follows what the routers carry ----

// Sources 1 to `sources` on inputs from `first_input` on, on level V, after the destinations.
std::string SourcesFrom(int first_input, int sources = 9) {
  std::string map;
  for (int source = 1; source <= sources; ++source) {
    map += Line("object Src(%d) { object LevelInput(1) { InputNumber = %d } }\n", source,
                first_input + source - 1);
  }
  return map;
}

std::string DestOn(int dest, int output) {
  return Line("object Dst(%d) { object LevelOutput(1) { OutputNumber = %d } }\n", dest, output);
}

// A rack in master mode whose files the test uploads, with clients on port 25, port 4000 and the
// frame's own port 3737.
class ViewDesk : public testing::Test {
 protected:
  void Start(const std::string& mode, const std::string& map, const std::string& settings = "") {
    sim::RackOptions options =
        WithSystemFile(SystemFile(mode, TcpPort(0) + Port(2, "Interface = COM1") + settings));
    options.card_files["router00.zeld"] = map;
    studio.emplace(options);
    ftp.emplace(studio->rig, studio->desk.workstation());
    Connect();
    frame = studio->Connect(kBrimalPort1);
  }

  // Reads the files again, with those given, and connects anew. The frame activates its own
  // configuration later, and then repeats its tallies.
  void Reload(const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files)
      ASSERT_EQ(ftp->Store(name, text), "226 Transfer complete.");
    ASSERT_TRUE(studio->Reconfigure(fixed));
    Connect();
  }

  std::string Say(TcpClient& client, const std::string& lines) {
    return studio->Say(client, lines);
  }
  int Trace(int output) const { return studio->Trace(output); }

  // With nothing on its way and the view true, a repeat is answered once and nothing is sent.
  void ExpectRepeatAnsweredAlone(const std::string& take, const std::string& answer) {
    studio->rig.RunFor(3s);
    studio->desk.switches().clear();
    tcp.TakeAll();
    const std::string before = studio->rig.serial("S1").text();
    EXPECT_EQ(Say(fixed, take), answer) << take;
    EXPECT_EQ(tcp.TakeAll(), "") << take;
    EXPECT_EQ(studio->rig.serial("S1").text(), before) << take;
    EXPECT_TRUE(studio->desk.switches().empty()) << take;
  }

  std::optional<Studio> studio;
  std::optional<FtpUser> ftp;
  TcpClient fixed;
  TcpClient tcp;
  TcpClient frame;

 private:
  void Connect() {
    fixed = studio->Connect(kFixedPort);
    tcp = studio->Connect(4000);
    studio->rig.serial("S1").Read();
  }
};

// Destination 1 is on output 7, and sources 1 to 3 on inputs 11 to 13.
const std::string kOutputSeven = DestOn(1, 7) + SourcesFrom(11, 3);

// Input 5 carries no source of the map: the system controller cannot know what destination 1
// shows, and must neither name a source for it nor take a take of it for a repeat.
TEST_F(ViewDesk, AReportOfAnInputThatTheMapDoesNotCarryLeavesNoKnownSource) {
  Start("bridge", kOutputSeven);
  for (const std::string take : {".SV1,2", ".MV1,2"}) {
    SCOPED_TRACE(take);
    EXPECT_TRUE(Say(fixed, ".SV1,2").ends_with(".UV001,002"));
    EXPECT_EQ(Trace(7), 12);
    tcp.TakeAll();
    Say(frame, ".SV7,5");
    ASSERT_EQ(Trace(7), 5);
    EXPECT_EQ(tcp.TakeAll(), "") << "no source of the port's can be named";
    EXPECT_EQ(Say(fixed, ".IV1"), ".AV001,1");
    EXPECT_EQ(Say(tcp, ".IV1"), ".AV001,1");
    Say(fixed, take);
    EXPECT_EQ(Trace(7), 12);
    EXPECT_EQ(tcp.TakeAll(), ".UV001,002\r");
    EXPECT_EQ(Say(tcp, ".IV1"), ".AV001,002");
  }
  ExpectRepeatAnsweredAlone(".SV1,2", ".UV001,002");
}

// Source 1 moves from input 1 to input 11. Output 7 still shows input 1, which is no source now.
TEST_F(ViewDesk, AfterTheMapChangesTheViewIsLearntAgainFromTheRouters) {
  Start("bridge", DestOn(1, 7) + SourcesFrom(1, 3));
  EXPECT_EQ(Say(fixed, ".SV1,1"), ".UV001,001");
  ASSERT_EQ(Trace(7), 1);
  Reload({{"router00.zeld", kOutputSeven}});
  EXPECT_EQ(Say(fixed, ".IV1"), ".AV001,1");
  EXPECT_EQ(Say(fixed, ".SV1,1"), ".UV001,001");
  EXPECT_EQ(Trace(7), 11);
  EXPECT_EQ(tcp.TakeAll(), ".UV001,001\r");
  ExpectRepeatAnsweredAlone(".SV1,1", ".UV001,001");

  // The frame's activation repeats its tallies, which change nothing.
  studio->AwaitActivation();
  fixed.TakeAll();
  EXPECT_EQ(Say(fixed, ".IV1"), ".AV001,001");
  ExpectRepeatAnsweredAlone(".SV1,1", ".UV001,001");
}

// Destinations 1 and 4 share output 7. Before the new map, destination 4 was on output 4.
TEST_F(ViewDesk, TwoDestinationsOnOneOutputBothShowWhatIsOnAirAndLocked) {
  Start("bridge", DestOn(1, 7) + DestOn(4, 4) + SourcesFrom(11));
  EXPECT_EQ(Say(fixed, ".SV4,4 .SV1,2"), ".UV004,004 .UV001,002");
  ASSERT_EQ(Trace(4), 14);
  Reload({{"router00.zeld", DestOn(1, 7) + DestOn(4, 7) + SourcesFrom(11)}});
  EXPECT_EQ(Say(fixed, ".IV1 .IV4"), ".AV001,002 .AV004,002");

  tcp.TakeAll();
  EXPECT_EQ(Say(fixed, ".SV4,3"), ".UV001,003 .UV004,003");
  EXPECT_EQ(Trace(7), 13);
  EXPECT_EQ(Say(tcp, ".IV1 .IV4"), ".UV001,003 .UV004,003 .AV001,003 .AV004,003");
  Say(frame, ".SV7,15");
  EXPECT_EQ(fixed.TakeAll(), ".UV001,005\r.UV004,005\r");
  EXPECT_EQ(Say(tcp, ".IV1 .IV4"), ".UV001,005 .UV004,005 .AV001,005 .AV004,005");

  EXPECT_EQ(Say(fixed, ".BL4"), ".BA001,255 .BA004,255");
  EXPECT_EQ(Say(tcp, ".BI1 .BI4"), ".BA001,255 .BA004,255 .BA001,255 .BA004,255");
  EXPECT_EQ(Say(fixed, ".SV1,9"), "");
  EXPECT_EQ(Trace(7), 15);
  Say(fixed, ".BU1");
  EXPECT_EQ(Say(tcp, ".BI1 .BI4"), ".BA001,000 .BA004,000 .BA001,000 .BA004,000");
  ExpectRepeatAnsweredAlone(".SV4,5", ".UV004,005");
}

// The lock of a destination is its output's: one that a new map puts on another output is
// locked or free as that output is.
TEST_F(ViewDesk, AfterTheMapChangesTheLocksAreLearntAgainFromTheRouters) {
  const std::string apart = DestOn(1, 7) + DestOn(4, 4) + SourcesFrom(11);
  const std::string shared = DestOn(1, 7) + DestOn(4, 7) + SourcesFrom(11);
  Start("bridge", apart);
  // Output 4 is locked, output 7 free; then output 4 free, output 7 locked.
  const struct {
    const char* before;
    const char* state;
  } cases[] = {{".BL4", "000"}, {".BU4 .BL1", "255"}};
  for (const auto& [before, state] : cases) {
    SCOPED_TRACE(before);
    Reload({{"router00.zeld", apart}});
    Say(fixed, before);
    Reload({{"router00.zeld", shared}});
    studio->rig.RunFor(1s);
    const std::string s(state);
    frame.TakeAll();
    EXPECT_EQ(Say(frame, ".BI7"), ".BA007," + s);
    EXPECT_EQ(Say(fixed, ".BI1 .BI4"), ".BA001," + s + " .BA004," + s);
    EXPECT_EQ(Say(tcp, ".BI1 .BI4"), ".BA001," + s + " .BA004," + s);
  }
}

// Without a map of the local router nothing can be known of what the frame carries, and nothing
// reaches it; the controller runs on, and learns the view again from the next map.
TEST_F(ViewDesk, AMapThatDoesNotParseDropsTheView) {
  Start("bridge", kOutputSeven);
  EXPECT_EQ(Say(fixed, ".SV1,2"), ".UV001,002");
  Reload({{"router00.zeld", "object Dst(1) {"}});
  EXPECT_EQ(Say(fixed, ".IV1"), ".AV001,1");
  EXPECT_EQ(Say(tcp, ".IV1"), ".AV001,1");
  Reload({{"router00.zeld", kOutputSeven}});
  studio->rig.RunFor(1s);
  EXPECT_EQ(Say(fixed, ".IV1"), ".AV001,002");
  ExpectRepeatAnsweredAlone(".SV1,2", ".UV001,002");
}

// Mode "sc" keeps what was asked, whatever the frame does; in mode "bridge" the view is the
// frame's.
TEST_F(ViewDesk, BackFromModeScTheViewIsWhatTheRoutersCarry) {
  const std::string system_file = SystemFile("bridge", TcpPort(0) + Port(2, "Interface = COM1"));
  Start("sc", DestOn(5, 5) + SourcesFrom(1));
  EXPECT_EQ(Say(fixed, ".SV577,3 .SV5,3"), ".UV577,003 .UV005,003");
  Say(frame, ".SV5,9");
  ASSERT_EQ(Trace(5), 9);
  EXPECT_EQ(Say(fixed, ".IV5"), ".AV005,003");

  Reload({{"system00.zeld", system_file}});
  EXPECT_EQ(Say(fixed, ".IV577 .IV5"), ".AV577,1 .AV005,009");
  EXPECT_EQ(Say(fixed, ".SV5,3"), ".UV005,003");
  EXPECT_EQ(Trace(5), 3);
  EXPECT_EQ(Say(fixed, ".SV577,3"), "") << "577 is not mapped";
  ExpectRepeatAnsweredAlone(".SV5,3", ".UV005,003");
}

TEST_F(ViewDesk, AfterTwoDestinationsSwapOutputsATakeOfEitherIsSent) {
  Start("bridge", DestOn(1, 1) + DestOn(2, 2) + SourcesFrom(1));
  EXPECT_EQ(Say(fixed, ".SV1,5 .SV2,6"), ".UV001,005 .UV002,006");
  Reload({{"router00.zeld", DestOn(1, 2) + DestOn(2, 1) + SourcesFrom(1)}});
  EXPECT_EQ(Say(fixed, ".IV1 .IV2"), ".AV001,006 .AV002,005");
  EXPECT_EQ(Say(fixed, ".SV1,5"), ".UV001,005");
  EXPECT_EQ(Trace(2), 5);
  EXPECT_EQ(tcp.TakeAll(), ".UV001,005\r");
  ExpectRepeatAnsweredAlone(".SV1,5", ".UV001,005");
}

// Level A of destination 1 is on output 301, level V of the frame, and a take on V switches A too.
// A source's level A comes from an input of its own, or from the input that carries its level V;
// output 301 may carry destination 301 as well, which the file names first.
TEST_F(ViewDesk, EveryLevelThatATakeSwitchesIsToldAndAnswered) {
  struct Case {
    const char* name;
    int input_of_a;  // Less the source's number.
    std::string first;
  };
  const Case cases[] = {{"an input of its own", 0, ""},
                        {"the input of level V", 10, ""},
                        {"an output of another destination's", 0, DestOn(301, 301)}};
  for (const auto& [name, input_of_a, first] : cases) {
    SCOPED_TRACE(name);
    std::string map = first +
                      "object Dst(1) { object LevelOutput(1) { OutputNumber = 7 }\n"
                      "  object LevelOutput(2) { OutputNumber = 301 OutputLevel = V } }\n";
    for (int source = 1; source <= 3; ++source) {
      map +=
          Line("object Src(%d) { object LevelInput(1) { InputNumber = %d }\n", source, 10 + source);
      map += Line("  object LevelInput(2) { InputNumber = %d InputLevel = V } }\n",
                  input_of_a + source, 0);
    }
    Start("bridge", map, "object ExtScLev(1) { TrigLev = VA }\n");
    for (const int source : {2, 3}) {
      const std::string tally = Line(".UVA001,%03d", source, 0);
      EXPECT_EQ(Say(fixed, Line(".SV1,%d", source, 0)), tally);
      EXPECT_EQ(Trace(7), 10 + source);
      EXPECT_EQ(Trace(301), input_of_a + source);
      EXPECT_EQ(tcp.TakeAll(), tally + '\r');
      EXPECT_EQ(Say(tcp, ".IA1 .IVA1"), Line(".AA001,%03d .AVA001,%03d", source, source));
    }
    ExpectRepeatAnsweredAlone(".SV1,3", ".UV001,003");
  }
}

}  // namespace
}  // namespace zor::test
