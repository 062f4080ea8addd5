// Any text through the ZELD parser into each of its readers.

#include "router/config/frame_config_reader.h"
#include "storage/filesys.h"
#include "syscon/config/nametable_config.h"
#include "syscon/config/panel_config.h"
#include "syscon/config/router_io_parser.h"
#include "syscon/config/sc_config_parser.h"
#include "tests/fuzz/watched_rig.h"
#include "tests/support/zeld_text.h"

namespace zor::test {
namespace {

// The first byte of an input.
enum Reader { kFrame, kSystem, kRouterMap, kNames, kPanel, kReaders };

// Zero-initialised, as in the firmware.
struct {
  CFrameConfig bank;
  CFrameConfigSemantics frame_reader;
  CScConfig system;
  CScConfigParser system_reader;
  CRouterMap map;
  CRouterIoParser map_reader;
  CNameTableManager names;
  CNametableConfig name_reader;
  CPanelConfig panel_reader;
} state;

class ZeldFuzzer : public Fuzzer {
 public:
  ZeldFuzzer() {
    // Done once, on a kernel thread, before any input starts a reader. The rig then serves all
    // inputs of this fuzzer.
    rig_.Run([] { FileSysHandler::init(/*media_check=*/false); });
  }

  void Run(Input input) override {
    // Parsing as a kernel thread under the watched rig turns a panic or a parser that does not end
    // into a finding.
    rig_.Run([&] {
      // The remainder makes every byte a valid choice: 7 % 5 is 2, the router map. The reader is
      // set up before the rest of the input reaches it.
      Semantics& reader = Begin(input.Byte() % kReaders);
      ParseText(input.Rest(), reader);
    });
  }

 private:
  // A reader that has found no file is ready for text.
  static Semantics& Begin(int reader) {
    // `state` outlives the inputs, so the chosen reader is started again for each one, and the
    // text does not simply go on from the last.
    switch (reader) {
      case kFrame:
        state.frame_reader.Begin(state.bank);
        return state.frame_reader;
      case kSystem:
        state.system_reader.Init("", &state.system);
        return state.system_reader;
      case kRouterMap:
        state.map_reader.Init("", "", &state.map);
        return state.map_reader;
      case kPanel:
        // The manager is started afresh before it hands out a table; in the other order the table
        // would come from what an earlier input had left.
        state.names.Init();
        state.panel_reader.LoadPanelConfig("", "", state.names.AllocNameTable(), &state.names);
        return state.panel_reader;
      // Stands for kNames, the one value below kReaders without a case of its own.
      default:
        state.names.Init();
        state.name_reader.Init("", "", state.names.GetSystemNameTable(), &state.names);
        return state.name_reader;
    }
  }

  WatchedRig rig_;
};

Strings Seeds() {
  Strings seeds;
  // Every text goes to all five readers, also to those it was not written for. The leading byte is
  // the one that Run() takes off again.
  for (int reader = 0; reader < kReaders; ++reader) {
    for (const std::string& text : DocumentedExamples("configuration.md", "zeld")) {
      seeds.push_back(Bytes({reader}) + text);
    }
    for (const std::string& text : DocumentedExamples("panels.md", "zeld")) {
      seeds.push_back(Bytes({reader}) + text);
    }
    // Packs comments, a command, several forms of argument and an empty block into one short text,
    // for the fuzzer to take apart.
    seeds.push_back(Bytes({reader}) + "#! x !# cmd a(1) f(&1F, 0x12, @name, $1) data b(\"c\") {}");
  }
  return seeds;
}

// Each documented word also as an object and as a key.
Strings Words() {
  Strings words = DocumentedWords("panels.md");
  // Numbers at the edges: one past 16 bits, and both ends of a signed 32-bit integer. The brace
  // closes what the object words below leave open.
  words.insert(words.end(), {"}", "-1", "65536", "2147483647", "-2147483648"});
  for (const std::string& word : DocumentedWords("configuration.md")) {
    // A word such as Port(1) is cut to Port, which yields " object Port(1) {" and " Port = 1 ".
    // Without a parenthesis find() gives npos and the word stays whole, up to 40 characters.
    const std::string name = word.substr(0, word.find('(')).substr(0, 40);
    words.insert(words.end(), {word, " object " + name + "(1) {", " " + name + " = 1 "});
  }
  return words;
}

const bool kRegistered = Register<ZeldFuzzer>({"zeld", 2000, 100000, Seeds, Words});

}  // namespace
}  // namespace zor::test
