// Hosted panels on the V ports of a whole rack, from their files to the signal at an output.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/panel_peer.h"
#include "tests/support/router_desk.h"
#include "tests/support/zeld_text.h"

namespace zor::test {
namespace {

using Manner = PanelPeer::Manner;
using std::to_string;

// Colour indexes of the default settings.
constexpr int kIdleSource = 4, kRoutedSource = 8, kChosenDest = 5, kLockedColour = 6;

constexpr uint16_t kScBrimalPort = 25;

// One hosted panel and its configuration file. With no value in `file`, the system file still
// names a file for the panel, but no text is given for it.
struct Device {
  int address;
  int type;
  std::optional<std::string> file;
  std::string suffix = ".zeld";
  std::string port = "VORDA1";
};

// The example of docs/panels.md that starts with this comment.
std::string Example(const std::string& title) {
  std::stringstream page;
  page << std::ifstream("docs/panels.md").rdbuf();
  // Cuts from the title's comment up to the fence that closes the example. An unknown title leaves
  // `start` at npos, and substr throws. The path is relative, so the test has to run where docs/
  // is found.
  const size_t start = page.str().find("#####\n# " + title);
  return page.str().substr(start, page.str().find("```", start) - start);
}

// Key 1 takes source `source`, and keys 2 and 3 choose destinations 31 and 32.
std::string SmallFile(int dest, int source, const std::string& more = "") {
  // Until key 2 or 3 is pressed, key 1 routes to `dest`. `more` comes last and may define keys
  // again, as the busy-line test does with keys 1 to 3.
  return "#####\nobject Subpanel(1) { defLvl = 1 defDest = " + to_string(dest) + " }\n" +
         PanelButton(1, "Source", to_string(source)) + PanelButton(2, "Destination", "31") +
         PanelButton(3, "Destination", "32") + more;
}

// Builds the system file and the panels' files together, so that their names agree: {2, 24, text}
// becomes Device(1) with panel2.zeld. Devices are numbered by position, not by address. Ports 1
// and 2 are the two V lines, port 3 reports panel status on TCP 4000, and salvo 1 routes source 99
// to destination 9.
sim::RackOptions RackWith(const std::vector<Device>& devices, int controllers) {
  sim::RackOptions options;
  options.controllers = controllers;
  std::string system = R"(
      object Port(1) { Interface = VORDA1  Protocol = VORDA_DUMB }
      object Port(2) { Interface = VORDA2  Protocol = VORDA_DUMB }
      object Port(3) { Interface = TCP  TcpPort = 4000  Protocol = BRIMAL
                       ProtocolCustom = panelstatus }
      object Salvo(1) { object SalvoXpt(1) { salvoXptDest = 9 salvoXptSrc = 99 salvoXptLevels = V } }
  )";
  for (int n = 0; const Device& device : devices) {
    const std::string name = "panel" + to_string(device.address) + device.suffix;
    options.card_files[name] = device.file;
    system += "object Device(" + to_string(++n) +
              ") { deviceType = Panel deviceVorda = " + to_string(device.address) +
              " deviceCode = " + to_string(device.type) + " deviceConfig = \"" + name +
              "\" deviceInterface = " + device.port + " }\n";
  }
  options.card_files["system00.zeld"] = system;
  return options;
}

struct Studio {
  explicit Studio(const std::vector<Device>& devices, int controllers = 1)
      : rig(RackWith(devices, controllers)) {
    for (const Device& device : devices) {
      panels.try_emplace(device.address, device.port == "VORDA1" ? v1 : v2, device.address);
    }
    EXPECT_TRUE(desk.WaitUntilSettled());
    EXPECT_TRUE(rig.RunUntil([&] { return CountOf(rig.console().text(), "Start requested") > 0; }));
    rig.RunFor(3s);
  }

  // Ends each test with two checks: the console shows a single start, so nothing made the
  // controller restart, and neither wire counted a bad byte.
  ~Studio() {
    EXPECT_EQ(CountOf(rig.console().text(), "Starting ZOR-SC"), 1U);
    EXPECT_EQ(v1.bad_bytes() + v2.bad_bytes(), 0U);
  }

  PanelPeer& panel(int address) { return panels.at(address); }
  PanelPeer& Online(int address) {
    EXPECT_TRUE(panel(address).WaitUntilOnline(30s)) << address;
    return panel(address);
  }
  std::string Trace(int output) { return rig.Control("trace " + to_string(output)); }
  // Sends one line over a connection of its own and gives the rack 500 ms, so that callers can
  // look at the effect at once.
  void Brimal(const std::string& line) {
    desk.Connect(Position::kTop, kScBrimalPort).Send(line + "\r");
    rig.RunFor(500ms);
  }
  void Unplug(int address) {
    panel(address).manner = Manner::kSilent;
    // Counted after the panel has gone silent: one more off poll then shows that the controller
    // has given it up.
    const int polls = panel(address).count(PanelPeer::kOffPoll);
    EXPECT_TRUE(rig.RunUntil([&] { return panel(address).count(PanelPeer::kOffPoll) > polls; }));
  }
  void Plug(int address) {
    panel(address).manner = Manner::kNormal;
    Online(address);
  }

  // Order matters: the desk and the wires use the rig, and the peers in `panels` use the wires, so
  // each is built after what it needs and destroyed before it.
  Rig rig;
  RouterDesk desk{rig};
  VordaWire v1{rig, "V1"};
  VordaWire v2{rig, "V2"};
  std::map<int, PanelPeer> panels;
};

std::string Input(int number) { return "input " + to_string(number); }

TEST(HostedPanels, BothFamiliesWorkFromPlainAndCompressedFiles) {
  const std::string legend = Example("A legend-key panel");
  const std::string display = Example("A display panel");
  const std::string prefix = "twelve bytes";
  // Each family reads its example as plain text, compressed, and behind a 12-byte prefix in a .BIN
  // or .bin file, the one compressed and the other plain.
  Studio studio({{2, 24, legend},
                 {3, 24, CompressText(legend)},
                 {4, 24, prefix + CompressText(legend), ".BIN"},
                 {5, 36, display},
                 {6, 36, CompressText(display)},
                 {7, 36, prefix + display, ".bin"}});

  for (const int address : {2, 3, 4}) {
    SCOPED_TRACE(address);
    PanelPeer& panel = studio.Online(address);
    EXPECT_EQ(panel.kind(), 24);
    EXPECT_EQ(panel.cell(1).text, "S1");
    EXPECT_EQ(panel.cell(9).text, "PGM");
    EXPECT_EQ(panel.cell(5).flash, 1);
    panel.Tap({10, 2});
    EXPECT_EQ(studio.Trace(2), Input(2));
    studio.rig.RunFor(500ms);
    EXPECT_EQ(panel.cell(10).colour, kChosenDest);
    EXPECT_EQ(panel.cell(2).colour, kRoutedSource);

    // Taken from outside the panel, to see its keys follow. It also leaves source 3 on destination
    // 2, so the next panel's take of source 2 is a real change.
    studio.Brimal(".SV2,3");
    EXPECT_EQ(panel.cell(2).colour, kIdleSource);
    EXPECT_EQ(panel.cell(3).colour, kRoutedSource);
    EXPECT_EQ(panel.cell(12).text, "S3");
  }

  for (const int address : {5, 6, 7}) {
    SCOPED_TRACE(address);
    PanelPeer& panel = studio.Online(address);
    EXPECT_EQ(panel.cell(1).text, "DST 5");
    // Key 16 begins a source and 17 a destination, 18 and 19 type 1 and 2, and 5 confirms. So 16,
    // 18, 19 reads SRC 12, and 17, 19, 19, 5 below selects DST 22.
    panel.Tap({16, 18, 19});
    EXPECT_EQ(panel.cell(2).text, "SRC 12");
    panel.Tap({5});
    EXPECT_EQ(studio.Trace(5), Input(12));
    studio.Brimal(".SV5,40");
    EXPECT_EQ(panel.cell(3).text, "SRC 40");

    panel.Tap({4, 17, 19, 19, 5, 16, 18, 5});
    EXPECT_EQ(panel.cell(1).text, "DST 22");
    EXPECT_EQ(studio.Trace(22), Input(1));
    studio.Brimal(".SV22,40");
  }
}

TEST(HostedPanels, MenusScrollingLocksSalvosAndJoystickReachTheFrame) {
  Studio studio({{2, 24, Example("A legend-key panel")}});
  PanelPeer& panel = studio.Online(2);

  panel.Tap({5, 1});
  EXPECT_EQ(panel.cell(1).text, "S5");
  EXPECT_EQ(studio.Trace(1), Input(5));
  panel.Tap({6, 6, 4});  // Back to the first page, and shifted.
  EXPECT_EQ(studio.Trace(1), Input(104));
  panel.Tap({8, 1});
  EXPECT_EQ(panel.cell(1).text, "SALVO  1");
  EXPECT_EQ(studio.Trace(9), Input(99));
  panel.Tap({7});

  panel.Press(5);  // Held, it pages on.
  studio.rig.RunFor(300ms);
  EXPECT_EQ(panel.cell(1).text, "S5");
  studio.rig.RunFor(500ms);
  panel.Release(5);
  // After 300 ms the page had turned once, to S5. With four sources to a page, a number over 9
  // needs at least two more turns, to S9 and S13, in the next 500 ms.
  EXPECT_GT(std::stoi(panel.cell(1).text.substr(1)), 9);
  panel.Tap({7});

  panel.Tap({16, 1});
  EXPECT_EQ(panel.refusals(), 1);
  panel.SetJoystick(1);
  EXPECT_EQ(studio.Trace(1), Input(21));
  panel.SetJoystick(0);
  EXPECT_EQ(studio.Trace(1), Input(104));

  panel.Tap({16, 15});  // The router's own lock: it refuses without a word.
  studio.rig.RunFor(500ms);
  EXPECT_EQ(panel.cell(15).colour, kLockedColour);
  panel.Tap({1});
  EXPECT_EQ(studio.Trace(1), Input(104));
  EXPECT_EQ(panel.refusals(), 1);
  panel.Tap({15});
  panel.Tap({1});
  EXPECT_EQ(studio.Trace(1), Input(1));
}

TEST(HostedPanels, BuddiesShareADestinationHoweverOftenTheyReconnect) {
  // Only panel 2 names a buddy, yet the choice of destination must pass both ways. There is no
  // panel at 900.
  const std::string buddies = "object KnownBuddyPanels() { vordaAddress = 3 vordaAddress = 900 }";
  Studio studio({{2, 24, SmallFile(10, 2, buddies)}, {3, 29, SmallFile(11, 3)}});
  studio.Online(2);
  EXPECT_EQ(studio.Online(3).kind(), 6);
  for (int round = 0; round < 12; ++round) {
    studio.Unplug(2);
    studio.Plug(2);
  }
  studio.Unplug(3);
  studio.Plug(3);

  studio.panel(2).Tap({3});
  EXPECT_EQ(studio.panel(3).cell(3).colour, 1);
  studio.panel(3).Tap({1});
  EXPECT_EQ(studio.Trace(32), Input(3));
  studio.panel(3).Tap({2});
  studio.panel(2).Tap({1});
  EXPECT_EQ(studio.Trace(31), Input(2));
}

TEST(HostedPanels, NoPressIsLostOnABusyLine) {
  std::vector<Device> devices;
  for (int address = 2; address < 10; ++address) {
    std::string file = SmallFile(address, 1);
    for (int key = 1; key <= 48; ++key) file += PanelButton(key, "Source", to_string(key));
    devices.push_back({address, 26, file});
  }
  Studio studio(devices);
  for (const Device& device : devices) {
    PanelPeer& panel = studio.Online(device.address);
    EXPECT_EQ(panel.cell(48).text, "S48");
    // The 48 keys take three messages: two that announce more and one last.
    EXPECT_EQ(panel.count(PanelPeer::kMoreUpdate), 2);
    EXPECT_EQ(panel.count(PanelPeer::kLastUpdate), 1);
  }
  studio.desk.switches().clear();

  // All taps are queued before the rack runs on: ten on each of eight panels, so 80 switches if
  // none is lost. Each panel has its own destination, and key 20 comes last.
  for (int key = 11; key <= 20; ++key) {
    for (auto& [address, panel] : studio.panels) panel.QueueTap(key);
  }
  studio.rig.RunFor(8s);
  EXPECT_EQ(studio.desk.switches().size(), 80U);
  for (auto& [address, panel] : studio.panels) {
    EXPECT_EQ(studio.Trace(address), Input(20));
    EXPECT_EQ(panel.cell(20).colour, 0);  // The file sets no colour.
    EXPECT_EQ(panel.count(PanelPeer::kSetup), 1);
  }
}

TEST(HostedPanels, NoiseAndDamagedFilesTakeNothing) {
  const std::string sound = SmallFile(1, 7);
  const std::string packed = CompressText(Example("A legend-key panel"));
  std::string flipped = packed;
  flipped[packed.size() / 2] ^= 0x10;
  // Panel 2 on V1 has a sound file and later gives the bad answers. On V2, panels 3 to 7 have no
  // file, a file without its first character, half a compressed file, one with a bit changed, and
  // a sound file under type 27. The text of panel 8 is broken but still gets its panel online.
  Studio studio({{2, 24, sound},
                 {3, 24, std::nullopt, ".zeld", "VORDA2"},
                 {4, 24, sound.substr(1), ".zeld", "VORDA2"},
                 {5, 24, packed.substr(0, packed.size() / 2), ".zeld", "VORDA2"},
                 {6, 24, flipped, ".zeld", "VORDA2"},
                 {7, 27, sound, ".zeld", "VORDA2"},
                 {8, 33,
                  "#####object Menu(1000) { menuName = \"\" } object Menu(1) {" +
                      PanelButton(1, "Take") + PanelButton(2, "Source", "9000") +
                      PanelButton(3, "Source", "1", "sPI = -1 bP = 1") + "defDest = 0 } } =",
                  ".zeld", "VORDA2"}});
  PanelPeer& panel = studio.Online(2);
  studio.Online(8).Tap({1, 2, 3, 4, 5, 7, 44});

  std::vector<uint8_t> bad_sum = VordaFrame{PanelPeer::kGeneralReply, 2, {1, 1, 0, 0}}.Encode();
  ++bad_sum.back();
  // Variations on one reply: a changed last byte, raw bytes, missing or different data, and
  // address 239 in place of 2. None of them may cause a switch.
  for (const std::vector<uint8_t>& bytes : {
           bad_sum,
           {0xfb, 0x34, 2, 1, 1},
           {0xfd, 1, 0x34, 2, 1, 1, 0, 0},
           VordaFrame{PanelPeer::kGeneralReply, 2}.Encode(),
           VordaFrame{PanelPeer::kGeneralReply, 2, {1, 1}}.Encode(),
           VordaFrame{PanelPeer::kGeneralReply, 2, {1, 0, 0, 0}}.Encode(),
           VordaFrame{PanelPeer::kGeneralReply, 2, {1, 17, 0, 0}}.Encode(),
           VordaFrame{PanelPeer::kGeneralReply, 2, {1, 81, 0, 0}}.Encode(),
           VordaFrame{PanelPeer::kGeneralReply, 2, {1, 255, 0, 0}}.Encode(),
           VordaFrame{PanelPeer::kGeneralReply, 2, {3, 1, 0, 0}}.Encode(),
           VordaFrame{PanelPeer::kGeneralReply, 239, {1, 1, 0, 0}}.Encode(),
           VordaFrame{8, 2, {0, 1, 0, 6}}.Encode(),
       }) {
    panel.AnswerWith(bytes);
  }
  std::mt19937 random(1);
  std::vector<uint8_t> noise(10000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  studio.v1.SendBytes(noise);
  studio.v1.Drain();
  studio.rig.RunFor(3s);

  EXPECT_TRUE(studio.desk.switches().empty());
  // Polled but never set up: a panel with nothing usable stays offline, while the controller goes
  // on looking for it.
  for (const int address : {3, 4, 5, 6, 7}) {
    EXPECT_GT(studio.panel(address).count(PanelPeer::kOffPoll), 0) << address;
    EXPECT_EQ(studio.panel(address).count(PanelPeer::kSetup), 0) << address;
  }
  panel.Tap({1});
  EXPECT_EQ(studio.Trace(1), Input(7));
}

TEST(HostedPanels, APanelThatFailsHoldsUpNoOtherAndComesBack) {
  // Panel 3 gets names and numbers of its own: its source 1 is the router's 70 and its destination
  // 1 the router's 80, so its key 1 puts 70 on 80.
  const std::string own_names = R"(numSources = 1 numDestinations = 1 numLevels = 1
      object Src(1) { sN = "Mine" sRm = 70 } object Dst(1) { dRm = 80 })";
  Studio studio({{2, 24, SmallFile(1, 7)}, {3, 24, SmallFile(1, 1, own_names), ".zeld", "VORDA2"}});
  PanelPeer& failing = studio.Online(2);
  PanelPeer& other = studio.Online(3);
  EXPECT_EQ(other.cell(1).text, "Mine");
  TcpClient monitor = studio.desk.Connect(Position::kTop, 4000);

  failing.manner = Manner::kSilent;
  other.Tap({1});
  EXPECT_EQ(studio.Trace(80), Input(70));
  studio.Unplug(2);
  studio.Plug(2);
  EXPECT_TRUE(monitor.WaitFor(".&DEVICESTATUS,02,OFF\r.&DEVICESTATUS,02,ON\r"));

  failing.manner = Manner::kNaksPolls;
  const int polls = failing.count(PanelPeer::kOnPoll);
  studio.Online(2);
  EXPECT_EQ(failing.count(PanelPeer::kOnPoll) - polls, 7 + 1);

  failing.manner = Manner::kIgnoresUpdates;
  const int updates = failing.count(PanelPeer::kLastUpdate);
  failing.Tap({1});
  studio.rig.RunFor(1s);
  // The tap calls for an update that the panel ignores; it goes out three times in all.
  EXPECT_EQ(failing.count(PanelPeer::kLastUpdate) - updates, 3);
  failing.manner = Manner::kNormal;

  const int set_ups = failing.count(PanelPeer::kSetup);
  studio.Brimal(".&DEVICECONFIGURE,02");
  EXPECT_EQ(failing.count(PanelPeer::kSetup), set_ups + 1);

  // More rounds than there are name tables or legend-key objects.
  for (int round = 0; round < 17; ++round) {
    studio.Unplug(3);
    studio.Plug(3);
  }
  studio.Brimal(".&RECONFIGURE");
  EXPECT_EQ(studio.Online(3).cell(1).text, "Mine");
  studio.Online(2).Tap({2, 1});
  EXPECT_EQ(studio.Trace(31), Input(7));
}

TEST(HostedPanels, PanelsThatKeepComingAndGoingDoNotFillTheConsole) {
  // `bT = ?` draws two messages from the reader, but the rest of the file still brings the panel
  // up.
  const std::string faulty = SmallFile(1, 7, "object Menu(1) { object Btn(9) { bT = ? } }");
  Studio studio({{2, 24, faulty}, {3, 24, faulty, ".zeld", "VORDA2"}});
  for (const int address : {2, 3}) studio.Online(address).manner = Manner::kNaksPolls;
  const auto count = [&](const char* text) { return CountOf(studio.rig.console().text(), text); };
  EXPECT_EQ(count("ZELD file panel"), 2U) << "a first reading is always reported";

  studio.rig.RunFor(5s);
  EXPECT_GE(studio.panel(2).count(PanelPeer::kSetup), 18);
  EXPECT_GT(count("ZELD file panel"), 2U);
  // Two a second for 5 s gives 10, with 2 to spare. Panel 2 alone was set up at least 18 times, so
  // some readings must go unreported.
  EXPECT_LE(count("ZELD file panel"), 2U + 12) << "two a second";
  EXPECT_EQ(count("Unexpected character"), count("ZELD file panel"));
  EXPECT_EQ(count("'Unknown token'"), count("ZELD file panel"));
}

TEST(HostedPanels, APanelWithNumberMapsWaitsForANameTable) {
  const std::string counts = "numSources = 9 numDestinations = 9 numLevels = 1 ";
  std::vector<Device> devices;
  // Sixteen panels, 2 to 17, take up the name tables before 18 and 19 come online.
  for (int address = 2; address < 18; ++address) {
    devices.push_back({address, 29, SmallFile(1, 1, counts)});
  }
  devices.push_back({18, 25, SmallFile(1, 7, counts + "object Dst(1) { dRm = 80 }")});
  // dRm = 2 for destination 2 changes no number, only the name, so this panel can come up without
  // a table; panel 18 maps 1 to 80 and cannot.
  devices.push_back({19, 25, SmallFile(2, 7, counts + "object Dst(2) { dRm = 2 dN = Mine }")});
  Studio studio(devices);
  for (const int address : {18, 19}) studio.panel(address).manner = Manner::kSilent;
  for (int address = 2; address < 18; ++address) studio.Online(address);

  studio.panel(18).manner = Manner::kNormal;
  studio.Plug(19);
  studio.panel(19).Tap({1});
  EXPECT_EQ(studio.Trace(2), Input(7));
  EXPECT_FALSE(studio.panel(18).WaitUntilOnline(2s));
  EXPECT_TRUE(
      Contains(studio.rig.console().text(), "No name table for the number maps of panel18"));

  // Frees a table by taking one of the holders offline, and panel 18 can then come online.
  studio.Unplug(2);
  studio.Online(18).Tap({1});
  EXPECT_EQ(studio.Trace(80), Input(7));
}

TEST(HostedPanels, OnlyTheControllerInControlPolls) {
  Studio studio({{2, 24, SmallFile(1, 7)}}, /*controllers=*/2);
  // A second peer at the same address, on the bottom controller's own V1. It hears no off poll
  // while the top is in control, and after the top loses power it has to come online through the
  // bottom.
  VordaWire bottom_v1(studio.rig, "V1", Position::kBottom);
  PanelPeer standby(bottom_v1, 2);
  studio.Online(2);
  studio.rig.RunFor(2s);
  EXPECT_EQ(standby.count(PanelPeer::kOffPoll), 0);

  studio.rig.Control("power off top");
  ASSERT_TRUE(standby.WaitUntilOnline());
  ASSERT_TRUE(studio.desk.WaitUntilSettled());
  standby.Tap({1});
  EXPECT_EQ(studio.Trace(1), Input(7));
}

}  // namespace
}  // namespace zor::test
