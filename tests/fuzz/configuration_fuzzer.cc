// Files that parse but make no sense, put on air: a reader may accept what the router or the
// system controller then cannot live with. The input chooses objects, keys and values.

#include "tests/fuzz/watched_rig.h"
#include "tests/support/frame_bench.h"

namespace zor::test {
namespace {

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
  const uint8_t byte = in.Byte();
  return std::to_string(byte < 0x80   ? byte % 5
                        : byte < 0xc0 ? byte % 40
                                      : kEdges[byte % std::size(kEdges)]);
}

// One object for each message.
std::string Compose(const Grammar& grammar, Input input) {
  std::string text;
  for (Input& in : input.Messages()) {
    const Object& object = in.OneOf(grammar);
    for (const std::string& name : object.path)
      text += "object " + name + "(" + Number(in) + ") { ";
    while (!in.empty()) {
      const Key& key = in.OneOf(object.keys);
      text += std::string(key.name) + " = ";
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
  for (int value = 1; value < 0x100; value += 17) {
    Strings objects;
    for (const Object& object : grammar) {
      std::string& bytes = objects.emplace_back(Bytes({static_cast<int>(objects.size())}));
      bytes.append(object.path.size(), static_cast<char>(1 + value % 2));
      for (int i = 0; const Key& key : object.keys) {
        bytes += Bytes({i++, value});
        if (key.texts.empty()) continue;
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

class FrameConfigFuzzer : public RackFuzzer {
 public:
  FrameConfigFuzzer() : RackFuzzer(SmallRouter()) {}

  void Run(Input input) override {
    WriteFile("FrameConfig.zeld", *rig.rack().options().card_files.at("FrameConfig.zeld") +
                                      Compose(kFrameGrammar, input));
    TcpClient client = peer.Connect(kTopAddress, kFrameBrimalPort);
    const size_t mark = rig.console().text().size();
    client.Send(".#12\r");
    const auto on_air = [&] {
      return rig.console().text().find("activated new", mark) != std::string::npos;
    };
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

class SystemConfigFuzzer : public RackFuzzer {
 public:
  SystemConfigFuzzer()
      : RackFuzzer(
            SmallSystem("object Port(1) { Interface = TCP TcpPort = 4000 Protocol = BRIMAL }")) {}

  void Run(Input input) override {
    const std::string text = Compose(kSystemGrammar, input);
    for (const char* name : {"system00.zeld", "router00.zeld", "sysnames.zeld"}) {
      WriteFile(name, *rig.rack().options().card_files.at(name) + "\n" + text);
    }
    TcpClient client = peer.ConnectWhenListening(kTopAddress, kSystemBrimalPort);
    client.Send(".&RECONFIGURE\r");
    rig.Require(client.WaitForClose(60s), "the reconfiguration did not begin");
    RequireBrimal(kSystemBrimalPort);

    const std::string traffic =
        ".MVA1-5,4-1\r.F1\r.F2\r.IV1-4\r.BL2\r.BU2\r.RS1\r.UV1,2\r.P\r"
        ".&MONSRC,1,2\r.&MONDST,1,2\r.&DEVICESTATUS,1\r";
    client = peer.Connect(kTopAddress, 4000);
    client.Send(traffic);
    rig.serial("S1").Send(traffic);
    rig.RunFor(300ms);
    client.Abort();
    RequireBrimal(kSystemBrimalPort);
  }
};

const bool kRegistered[] = {
    Register<FrameConfigFuzzer>({"frame_config", 600, 200, [] { return Seeds(kFrameGrammar); }}),
    Register<SystemConfigFuzzer>({"system_config", 600, 500, [] { return Seeds(kSystemGrammar); }}),
};

}  // namespace
}  // namespace zor::test
