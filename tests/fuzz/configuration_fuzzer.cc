// Files that parse but make no sense, put on air: a reader may accept what the router or the
// system controller then cannot live with. The input chooses objects, keys and values.

#include "tests/fuzz/watched_rig.h"
#include "tests/support/frame_bench.h"
#include "tests/support/panel_peer.h"

namespace zor::test {
namespace {

// Compose writes a key without texts as a bare number, such as InputSize = 3, and one with texts
// as a quoted string: "400#" may become TcpPort = "4001".
struct Key {
  const char* name;
  Strings texts = {};  // Its values, if they are no numbers. Each '#' stands for one.
};

struct Object {
  Strings path;  // The objects around it, and itself.
  std::vector<Key> keys;
};

using Grammar = std::vector<Object>;

// Mostly small, else at the edge of some table.
std::string Number(Input& in) {
  constexpr int64_t kEdges[] = {-1,   72,    73,    74,    250,       251,      255,  256,
                                257,  575,   576,   577,   1024,      1025,     1152, 1153,
                                1728, 1729,  1744,  1745,  2304,      2305,     4000, 4001,
                                9999, 32768, 65535, 65536, INT32_MAX, INT32_MIN};
  // One byte gives one number: 3 stays 3, 0xb0 (176) gives 16, and 0xc0 (192) picks entry 12 of
  // the 30 edges, which is 1024. The 64 values from 0xc0 up reach every edge, negative ones
  // included.
  const uint8_t byte = in.Byte();
  return std::to_string(byte < 0x80   ? byte % 5
                        : byte < 0xc0 ? byte % 40
                                      : kEdges[byte % std::size(kEdges)]);
}

// One object for each message.
std::string Compose(const Grammar& grammar, std::vector<Input> messages) {
  std::string text;
  // A message is read as a choice of object, one number for each name in its path, then pairs of
  // key and value until it runs out. Seeds and PanelSeeds write this layout, so the three must
  // change together. A nested path gives, for example: object SubFrame(1) { object OutputCard(1) {
  // Outputs = 2 }}.
  for (Input& in : messages) {
    const Object& object = in.OneOf(grammar);
    for (const std::string& name : object.path)
      text += "object " + name + "(" + Number(in) + ") { ";
    while (!in.empty()) {
      const Key& key = in.OneOf(object.keys);
      text += std::string(key.name) + " = ";
      // The choice of text comes before the numbers for its '#' marks, so "#,#,#,#" takes one
      // choice and then four numbers.
      for (const char c : key.texts.empty() ? "#" : '"' + in.OneOf(key.texts) + '"') {
        text += c == '#' ? Number(in) : std::string(1, c);
      }
      text += ' ';
    }
    text += std::string(object.path.size(), '}') + '\n';
  }
  if (std::getenv("ZOR_CONSOLE") != nullptr) std::fputs(text.c_str(), stderr);
  return text;
}

// Every object with all its keys, since an input takes long.
Strings Seeds(const Grammar& grammar) {
  Strings seeds;
  // Steps of 17 from 1 give 15 seeds with values up to 239, which reach all three ranges of
  // Number(): 18 gives 3, 137 gives 17 and 239 gives INT32_MIN.
  for (int value = 1; value < 0x100; value += 17) {
    Strings objects;
    for (const Object& object : grammar) {
      std::string& bytes = objects.emplace_back(Bytes({static_cast<int>(objects.size())}));
      bytes.append(object.path.size(), static_cast<char>(1 + value % 2));
      for (int i = 0; const Key& key : object.keys) {
        bytes += Bytes({i++, value});
        if (key.texts.empty()) continue;
        // This has to be the text that Compose picks from the same byte. With another count of '#'
        // marks, the later bytes of the message would be read as something else.
        const std::string& text = key.texts[value % key.texts.size()];
        bytes.append(CountOf(text, "#"), static_cast<char>(value));
      }
    }
    seeds.push_back(Script(objects));
  }
  return seeds;
}

const Strings kExceptions = {"Timing Plane",
                             "Output Reclocking",
                             "Force Output Standard",
                             "Force Fixed Output Timing Plane",
                             "Input Equalisation",
                             "Enable High Drive",
                             "Xpt Redundancy Output Priority",
                             "Monitoring Take Options",
                             "Enable KV2 Redundancy Mode"};

const Grammar kFrameGrammar = {
    {{"RouterConfig"},
     {{"InputSize"},
      {"OutputSize"},
      {"subFrameCount"},
      {"redundantControl"},
      {"redundantXpts"},
      {"psuBricks"},
      {"monitorCard"},
      {"monitorCardType", {"ZOR4MON", "old"}}}},
    {{"KnownDefaults"}, {{"defTimingPlane"}, {"forceOutputStd"}, {"outputSlewRate"}}},
    {{"TimingPlane"}, {{"ref"}, {"format"}, {"offset"}, {"switchPoint"}}},
    {{"SubFrame"}, {{"SubFrameAddress"}}},
    {{"SubFrame", "OutputCard"}, {{"Outputs"}}},
    {{"SubFrame", "XptCard"}, {{"Inputs"}, {"Outputs"}}},
    {{"InputMonitor"}, {{"monDst"}}},
    {{"OutputMonitor"}, {{"monDst"}}},
    {{"DST"}, {{"route", {"#,#,#,#"}}, {"routeEI", {"#,#,#,#"}}}},
    {{"Exception"},
     {{"exceptionType", kExceptions},
      {"exceptionValue"},
      {"exceptionInputStart"},
      {"exceptionInputStop"},
      {"exceptionOutputStart"},
      {"exceptionOutputStop"}}},
};

// Adds composed objects to a sound frame file, has it put on air by a command, sends route
// commands with ranges around the edges of the tables, and leaves the verdict to RequireBrimal.
class FrameConfigFuzzer : public RackFuzzer {
 public:
  FrameConfigFuzzer() : RackFuzzer(SmallRouter()) {}

  void Run(Input input) override {
    WriteFile("FrameConfig.zeld", *rig.rack().options().card_files.at("FrameConfig.zeld") +
                                      Compose(kFrameGrammar, input.Messages()));
    TcpClient client = peer.Connect(kTopAddress, kFrameBrimalPort);
    // The console may already hold an "activated new" from before. The search starts behind it, or
    // the wait would end at once.
    const size_t mark = rig.console().text().size();
    client.Send(".#12\r");
    const auto on_air = [&] {
      return rig.console().text().find("activated new", mark) != std::string::npos;
    };
    // A file that the reader turns down fails the run as well, so the grammar has to stay within
    // what it accepts.
    rig.Require(rig.RunUntil(on_air, 60s, 100ms), "the file did not go on air");
    for (const char* line : {".MV1-1728,1-40", ".MA1-40,1-6", ".MV1-40+1729-1744,570-600",
                             ".MV1-40+1729-1744,1152-1140", ".MV1-40,0", ".LV-,-"}) {
      client.Send(line + std::string("\r"));
      rig.RunFor(500ms);
    }
    client.Abort();
    RequireBrimal(kFrameBrimalPort);
  }
};

const Strings kLevels = {"V", "A", "VA", "BG", "VABCDEFG", "O", ""};
const Strings kInterfaces = {"TCP", "UDP", "COM1", "COM5", "COM6", "VORDA1", "VORDA4", "COM#"};
const Strings kProtocols = {"BRIMAL", "IVORDA_SLAVE", "VORDA_DUMB", "VORDA_KPC_ROUTER",
                            "BRIMAL_ROUTER"};

// Each reader ignores the objects of the others, so one text serves as all four files.
const Grammar kSystemGrammar = {
    {{"ConfigSettings"},
     {{"systemMode", {"bridge", "sc"}},
      {"targetZorServer"},
      {"numSources"},
      {"numDestinations"},
      {"numLevels"}}},
    {{"Port"},
     {{"Interface", kInterfaces},
      {"Protocol", kProtocols},
      {"TcpPort", {"400#"}},
      {"UdpPort"},
      {"Baudrate", {"#", "9600"}},
      {"DataBits"},
      {"StopBits"},
      {"Parity", {"N", "O", "E"}}}},
    {{"Port"},
     {{"ClientIp", {"10.20.0.#"}},
      {"ValidDestStart"},
      {"ValidDestEnd"},
      {"ValidLevels", kLevels},
      {"SourceOffset"},
      {"DestinationOffset"},
      {"ControllingProtocol"},
      {"ControllingLevels", kLevels},
      {"AllowUpdatesAsTakes"},
      {"RefreshOnConnection"},
      {"PeriodicRefresh"},
      {"PeriodicPoll"},
      {"ProtocolCustom", {"panelstatus"}}}},
    {{"Device"},
     {{"deviceType", {"Panel", "Kpc", "Router", "Controller"}},
      {"deviceVorda"},
      {"deviceCode"},
      {"deviceConfig", {"sysnames.zeld", "none"}},
      {"deviceInterface", kInterfaces},
      {"deviceInterfaceId"},
      {"deviceProtocol", kProtocols}}},
    {{"Salvo", "SalvoXpt"}, {{"salvoXptSrc"}, {"salvoXptDest"}, {"salvoXptLevels", kLevels}}},
    {{"ExtScLev"}, {{"TrigLev", kLevels}}},
    {{"Dst", "LevelOutput"}, {{"OutputNumber"}, {"OutputLevel", kLevels}}},
    {{"Src", "LevelInput"}, {{"InputNumber"}, {"InputLevel", kLevels}}},
    {{"Dst"}, {{"InputMonitor"}, {"OutputMonitor"}, {"dN", {"D#"}}, {"dRm"}}},
    {{"Src"}, {{"sN", {"A long name #"}}, {"sRm"}, {"sLevels", kLevels}}},
    {{"KnownAudioOffsets"},
     {{"AudioOffsetLevels", kLevels}, {"AudioOutputOffset"}, {"AudioInputOffset"}}},
};

// Appends one composed text to three of the system's files, has them read again and sends the same
// commands over TCP and a serial line. No reply to them is looked at; RequireBrimal gives the
// verdict.
class SystemConfigFuzzer : public RackFuzzer {
 public:
  // Run connects to this port 4000, so the sound configuration has to open it whatever the input
  // adds.
  SystemConfigFuzzer()
      : RackFuzzer(
            SmallSystem("object Port(1) { Interface = TCP TcpPort = 4000 Protocol = BRIMAL }")) {}

  void Run(Input input) override {
    const std::string text = Compose(kSystemGrammar, input.Messages());
    for (const char* name : {"system00.zeld", "router00.zeld", "sysnames.zeld"}) {
      WriteFile(name, *rig.rack().options().card_files.at(name) + "\n" + text);
    }
    Reconfigure();

    const std::string traffic =
        ".MVA1-5,4-1\r.F1\r.F2\r.IV1-4\r.BL2\r.BU2\r.RS1\r.UV1,2\r.P\r"
        ".&MONSRC,1,2\r.&MONDST,1,2\r.&DEVICESTATUS,1\r";
    TcpClient client = peer.Connect(kTopAddress, 4000);
    client.Send(traffic);
    rig.serial("S1").Send(traffic);
    rig.RunFor(300ms);
    client.Abort();
    RequireBrimal(kSystemBrimalPort);
  }
};

// Objects in one file are initialised from top to bottom, and kButtonKeys copies this list, so the
// list has to stand above it.
const Strings kButtons = [] {
  Strings types;
  for (const std::string& word : DocumentedWords("panels.md")) {
    const bool capitalised = word.size() > 3 && std::isupper(word[0]) && std::islower(word[1]);
    if (capitalised && !Contains(word, "\n")) types.push_back(word);
  }
  return types;
}();

// bV stands here twice, as a bare number and as a quoted text, so both kinds of value reach its
// reader. PanelSeeds uses positions 0, 1 and 3 for bT, bV and bP, and entry 0 of the grammar for
// Btn; anything inserted before them changes what its seeds mean.
const std::vector<Key> kButtonKeys = {{"bT", kButtons}, {"bV"},  {"bV", {"S", "D", "#"}},
                                      {"bP"},           {"sPI"}, {"bL", {"#", "A long legend"}}};

const Grammar kPanelGrammar = {
    {{"Btn"}, kButtonKeys},
    {{"Menu", "Btn"}, kButtonKeys},
    {{"Menu"}, {{"menuName", {"", "M#"}}, {"secMenuName", {"", "M#"}}}},
    {{"Subpanel"}, {{"defDest"}, {"defLvl"}, {"fromPlandesk"}, {"showBreakaway"}}},
    {{"Btn", "SrcScroll"}, {{"sSrc"}, {"bV"}}},
    {{"Btn", "DestScroll"}, {{"sDst"}, {"bV"}}},
    {{"Display"}, {{"disType"}, {"disDest"}, {"disLvl"}}},
    {{"Clr"}, {{"cV"}}},
    {{"jsMapping"}, {{"jsMode"}, {"jsSrc"}, {"jsDest"}, {"jsLevel"}}},
    {{"KnownBuddyPanels"}, {{"vordaAddress"}}},
    {{"Src"}, {{"sN", {"S#"}}, {"sRm"}, {"sLevels", kLevels}, {"numSources"}, {"numLevels"}}},
    {{"Dst"}, {{"dN", {"D#"}}, {"dRm"}, {"dLevels", kLevels}, {"numDestinations"}}},
};

// Two hosted panels with one file. The first message is their model and what the first then
// reports, three bytes a poll; the others are the file.
class PanelFuzzer : public RackFuzzer {
 public:
  PanelFuzzer() : RackFuzzer(SmallSystem("")) {}

  void Run(Input input) override {
    constexpr int kModels[] = {24, 25, 26, 28, 29, 30, 31, 32, 33, 34, 35, 36};
    std::vector<Input> messages = input.Messages();
    if (messages.empty()) return;
    // A copy, since the erase below destroys the element. The model is chosen from it before the
    // reports are read, so that choice never counts as a report.
    Input reports = messages.front();
    messages.erase(messages.begin());
    WriteFile("panel.zeld", "#####\nobject Subpanel(1) { defLvl = 1 } object Clr(19) { }\n" +
                                Compose(kPanelGrammar, messages));
    std::string system = "object Port(1) { Interface = VORDA1  Protocol = VORDA_DUMB }";
    const std::string model = std::to_string(reports.OneOf(kModels));
    // Both devices share the model and the file. Their deviceVorda numbers match the addresses of
    // panel_ and buddy_.
    for (const std::string n : {"1", "2"}) {
      system += "object Device(" + n + ") { deviceType = Panel  deviceVorda = " + n +
                " deviceCode = " + model + " deviceConfig = \"panel.zeld\" }";
    }
    WriteFile("system00.zeld", system);
    Reconfigure();
    rig.Require(panel_.WaitUntilOnline(30s), "the panel did not come online");

    while (!reports.empty()) {
      const std::string report = reports.Take(3) + '\0';
      panel_.AnswerWith(
          VordaFrame{PanelPeer::kGeneralReply, 1, {report.begin(), report.end()}}.Encode());
    }
    RequireBrimal(kSystemBrimalPort);
  }

 private:
  VordaWire wire_{rig, "V1"};
  PanelPeer panel_{wire_, 1};
  PanelPeer buddy_{wire_, 2};
};

// Six buttons of neighbouring types, tapped there and back.
Strings PanelSeeds() {
  constexpr int kKeys = 6;
  constexpr int kFirstKey = 0xa0 + 16;  // Number() makes 16 of it.
  Strings seeds;
  for (int type = 0; type < static_cast<int>(kButtons.size()); ++type) {
    // Chooses entry 2 or 11 of kModels, so even types run on model 26 and odd ones on 36.
    Strings messages = {Bytes({type % 2 == 0 ? 2 : 11})};
    for (int i = 0; i < kKeys; ++i) {
      // Reads as object 0 (Btn) with number 16 + i, key 0 (bT) with the text at type + i, key 1
      // (bV) with 2 and key 3 (bP) with 1. The buttons thus have the numbers 16 to 21.
      messages.push_back(Bytes({0, kFirstKey + i, 0, type + i, 1, 2, 3, 1}));
      // The two keys run against each other, 16 and 21, 17 and 20, up to 21 and 16, so each button
      // is used twice. Each key adds two reports of three bytes: 1, key, 0 and then 2, key, i % 2.
      for (const int key : {16 + i, 21 - i}) messages[0] += Bytes({1, key, 0, 2, key, i % 2});
    }
    seeds.push_back(Script(messages));
  }
  for (const std::string& file : Seeds(kPanelGrammar)) {
    // These files come without the message for the model and the reports, so one goes in front.
    // The growing count of seeds moves the choice of model on each time.
    seeds.push_back(Script({Bytes({static_cast<int>(seeds.size()), 1, 1, 1, 2, 1, 0})}) + file);
  }
  return seeds;
}

// The array exists so that Register runs for each fuzzer at start-up. Seeds needs a grammar, so a
// lambda makes it a function without arguments, as PanelSeeds is.
const bool kRegistered[] = {
    Register<PanelFuzzer>({"panels", 600, 1000, PanelSeeds}),
    Register<FrameConfigFuzzer>({"frame_config", 600, 200, [] { return Seeds(kFrameGrammar); }}),
    Register<SystemConfigFuzzer>({"system_config", 600, 500, [] { return Seeds(kSystemGrammar); }}),
};

}  // namespace
}  // namespace zor::test
