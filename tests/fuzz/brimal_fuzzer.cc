// Both Brimal parsers: by themselves, which is fast, and behind their ports on a running router.

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "router/ports/brimal_parser.h"
#include "syscon/protocols/brimal_codec.h"
#include "tests/fuzz/watched_rig.h"
#include "tests/support/frame_bench.h"

namespace zor::test {
namespace {

// Hands the same bytes to the port's parser and to the codec's parsers, with no connection or
// simulated time in between. Beyond getting through without a crash, only the counts are checked.
class BrimalParserFuzzer : public Fuzzer {
 public:
  void Run(Input input) override {
    const std::string text = input.Rest();
    // A std::string keeps a zero behind its last character, which would hide a parser that reads
    // one byte too far. The vector holds just the bytes of the line, so a memory checker can catch
    // that read.
    const std::vector<uint8_t> line(text.begin(), text.end());  // Nothing readable follows it.
    // The count is checked for this verb alone. A multiple take without a single take is as wrong
    // as one beyond the capacity.
    if (ParseBrimalLine(line, takes_).verb == BrimalVerb::kMultipleTake) {
      Require(takes_.count > 0 && takes_.count <= takes_.kCapacity, "bad count of takes");
    }
    TBrimalMessage message;
    // Only a message that the parser accepted is formatted; one it refused may be half filled.
    if (BrimalParseMessage(message, AsText(line))) BrimalFormatMessage(message);
    for (const auto parse :
         {BrimalParseTakeList, BrimalParseInterrogateList, BrimalParseLockQueryList}) {
      // A refused list counts as 0 and passes. An accepted one may fill all 40 entries, but a
      // result of 41 would mean that the parser counted past the end of the buffer.
      Require(parse(entries_, AsText(line)).value_or(0) <= entries_.size(), "list too long");
    }
  }

 private:
  BrimalTakeList takes_;
  std::vector<TBrimalListEntry> entries_{40};
};

// A message is the number of a port, and what arrives there.
class BrimalPortFuzzer : public RackFuzzer {
 public:
  void Run(Input input) override {
    for (Input& message : input.Messages()) {
      // The remainder makes each value of the byte a valid port: with four ports, 6 picks the one
      // at index 2.
      Port& port = ports_[message.Byte() % ports_.size()];
      // A connection stays open from one message to the next, so a line may arrive in pieces. Only
      // one that is no longer connected is replaced.
      if (!port.client.connected())
        port.client = peer.ConnectWhenListening(kTopAddress, port.number);
      port.client.Send(message.Rest());
      // The simulation moves only when it is run, so this is the router's time to act on the
      // message before the next is sent.
      rig.RunFor(2ms);
    }
    RequireBrimal(witness_);
    // The replies are taken and dropped, so that they do not pile up in the clients over many
    // runs.
    for (Port& port : ports_) port.client.TakeAll();
  }

 protected:
  BrimalPortFuzzer(sim::RackOptions options, const std::vector<uint16_t>& ports, uint16_t witness)
      : RackFuzzer(std::move(options)), witness_(witness) {
    // The order matters: a message names its port by its index here. The client is a placeholder
    // until the first message for that port connects it.
    for (const uint16_t number : ports) ports_.push_back({number, {}});
  }

 private:
  struct Port {
    uint16_t number;
    TcpClient client;
  };

  std::vector<Port> ports_;
  const uint16_t witness_;
};

// With a single port the remainder is 0 for any byte, so each message goes to 3738.
struct FrameBrimalFuzzer : BrimalPortFuzzer {
  FrameBrimalFuzzer() : BrimalPortFuzzer(SlaveRack(), {3738}, kFrameBrimalPort) {}
};

// A plain client, one with a window and offsets, a router on other levels, and a mirror.
constexpr char kPorts[] = R"(
    object Port(1) { Interface = TCP  TcpPort = 4000  Protocol = BRIMAL }
    object Port(2) { Interface = TCP  TcpPort = 4001  Protocol = BRIMAL  SourceOffset = 2
                     ValidDestStart = 5  ValidDestEnd = 20  DestinationOffset = 4 }
    object Port(3) { Interface = TCP  TcpPort = 4002  Protocol = BRIMAL  ControllingProtocol = 1
                     ControllingLevels = VA  ValidLevels = AB  RefreshOnConnection = 1
                     ValidDestStart = 1  ValidDestEnd = 8  PeriodicRefresh = 50 }
    object Port(4) { Interface = TCP  TcpPort = 4003  Protocol = BRIMAL  AllowUpdatesAsTakes = 1
                     ProtocolCustom = panelstatus }
    object Salvo(1) { object SalvoXpt(1) { salvoXptDest = 1 salvoXptSrc = 7 salvoXptLevels = V } }
)";

template <bool kBridge>
struct SystemBrimalFuzzer : BrimalPortFuzzer {
  // Both modes run with the same port objects. The numbers listed here must match the TcpPort
  // values in kPorts, or Run would try to connect where nothing was configured.
  SystemBrimalFuzzer()
      : BrimalPortFuzzer(
            SmallSystem(std::string(kBridge ? "systemMode = bridge" : "systemMode = sc") + kPorts),
            {4000, 4001, 4002, 4003}, kSystemBrimalPort) {}
};

// These lines are seeds for the parsers by themselves, the raw material of Sessions and part of
// Words, so a new command need only be added here.
Strings Lines() {
  Strings lines = {".SV1,2",
                   ".SA1,5",
                   ".SVAB3,0",
                   ".MV1-3+5,7-5,A3,4",
                   ".mV1-3,2",
                   ".UV1,2",
                   ".AV1,2",
                   ".IV1",
                   ".IVA1-3+7",
                   ".LV9,-",
                   ".LV-,2",
                   ".LV1,2",
                   ".BL5",
                   ".BU5",
                   ".BI5",
                   ".BI1-4",
                   ".BA5,255",
                   ".#01",
                   ".#45,1",
                   ".F1",
                   ".P",
                   ".RS1",
                   ".RMV",
                   ".WD1,PGM",
                   ".QC2",
                   ".QSV1,2",
                   ".QL",
                   ".QF2",
                   ".QR2",
                   ".QD2",
                   ".AT1:2:3:4",
                   ".ATRM1",
                   ".&MONSRC,1,2",
                   ".&MONDST,1,2",
                   ".&SYSTEMVER",
                   ".&SYSTEMTYPE",
                   ".&INCONTROL",
                   ".&DEVICESTATUS,1",
                   ".&DEVICECONFIGURE,1",
                   ".$IC",
                   ".#12",
                   ".&RECONFIGURE",
                   ".&TAKECONTROL",
                   ".&RELEASECONTROL",
                   ".SV577,2",
                   ".SV592,1152",
                   ".E"};
  // Each line gets its carriage return here, so that the list above stays readable and none is
  // left unfinished.
  for (std::string& line : lines) line += '\r';
  return lines;
}

Strings Sessions() {
  Strings seeds;
  for (const std::string& line : Lines()) {
    // Sends the line to the first port and then to one that changes from seed to seed, as the size
    // is read before the seed is added. The sixth line has 5 as its second byte, which is index 1
    // of four ports.
    seeds.push_back(Script({Bytes({0}) + line, Bytes({static_cast<int>(seeds.size())}) + line}));
  }
  return seeds;
}

Strings Words() {
  Strings words = Lines();
  // Some of these numbers stand on both sides of a limit: 65535 is the last to fit 16 bits and
  // 65536 the first that does not, while 4294967295 is the last to fit 32.
  words.insert(words.end(), {"576", "577", "1024", "1152", "1728", "1744", "1745", "2304", "9999",
                             "10000", "65535", "65536", "4294967295", "250", "251", "VABCDEFG"});
  return words;
}

// The array is there for its initialisers, which register the fuzzers when the program starts. The
// parsers take bare lines as seeds; the port fuzzers need Sessions, whose messages begin with a
// port byte.
const bool kRegistered[] = {
    Register<BrimalParserFuzzer>({"brimal_parsers", 300, 0, Lines, Words}),
    Register<FrameBrimalFuzzer>({"brimal_frame", 400, 20000, Sessions, Words}),
    Register<SystemBrimalFuzzer<true>>({"brimal_bridge", 400, 20000, Sessions, Words}),
    Register<SystemBrimalFuzzer<false>>({"brimal_sc", 400, 20000, Sessions, Words}),
};

}  // namespace
}  // namespace zor::test
