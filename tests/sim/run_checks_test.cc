// What `./zor run` says of its options before it makes anything, and the frame that a state folder
// records.
#include "sim/host/run_checks.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/core/error.h"
#include "sim/core/file_descriptor.h"
#include "sim/host/frame_record.h"
#include "sim/host/workstation.h"
#include "tests/support/rig.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

class RunChecks : public testing::Test {
 protected:
  RunChecks() {
    rack.state = folder.path() / "state";
    rack.controllers = 1;
    card = folder.path() / "card";
    fs::create_directory(card);
    sim::WriteWholeFile(card / "system00.zeld", "");
    options.address = address;
  }

  // Holds a port of the workstation as another program would.
  static sim::FileDescriptor Hold(const std::string& at, bool udp, uint16_t port) {
    sim::FileDescriptor fd(socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0));
    sockaddr_in where{AF_INET, htons(port), {inet_addr(at.c_str())}, {}};
    EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0) << port;
    if (!udp) {
      EXPECT_EQ(listen(fd.get(), 1), 0);
    }
    return fd;
  }

  // The message of the refusal, or "" if the options pass; the notes go to `notes`.
  std::string Refusal() {
    try {
      notes = sim::CheckRun(rack, options);
      return "";
    } catch (const sim::Error& error) {
      return error.what();
    }
  }

  // Makes the cards of a state folder and records its frame, as a first run does.
  void MakeRack(sim::RackOptions made) {
    made.state = rack.state;
    sim::Rack{made};
  }

  // A loopback address of this test's own, whose ports no other rack is likely to hold.
  const std::string address = "127.201." + std::to_string(getpid() >> 8 & 0xff) + "." +
                              std::to_string((getpid() & 0x7f) + 1);
  TemporaryFolder folder;
  sim::RackOptions rack;
  sim::RunOptions options;
  fs::path card;
  std::vector<std::string> notes;
};

TEST_F(RunChecks, AnUnusableOptionIsRefusedBeforeTheStateFolderIsMade) {
  struct Case {
    const char* what;
    std::function<void(sim::RackOptions&, sim::RunOptions&)> set;
    const char* refusal;  // Part of the message, or "" for options that pass.
  };
  const fs::path nowhere = folder.path() / "no/such/folder/file";
  const Case cases[] = {
      {"no loopback address", [](auto&, auto& run) { run.address = "10.1.2.3"; }, "--address"},
      {"the bottom's address is no loopback one",
       [](auto& rack, auto& run) {
         rack.controllers = 2;
         run.address = "127.255.255.255";
       },
       "bottom controller"},
      {"the last loopback address for the top alone",
       [](auto&, auto& run) { run.address = "127.255.255.255"; }, ""},
      {"no such TAP device", [](auto&, auto& run) { run.tap = "no-such-tap"; }, "--tap"},
      {"a capture nowhere", [&](auto&, auto& run) { run.pcap = nowhere; }, "--pcap"},
      {"a card log nowhere", [&](auto&, auto& run) { run.card_log = nowhere; }, "--card-log"},
      {"a card folder without FrameConfig.zeld",
       [&](auto& rack, auto&) { rack.card_folder = card; }, "has no FrameConfig.zeld"},
      {"the same in upgrade mode, which runs no router",
       [&](auto& rack, auto&) {
         rack.card_folder = card;
         rack.arguments = {"upgrade"};
       },
       ""},
      {"FrameConfig.zeld in other letters, as the card finds it",
       [&](auto& rack, auto&) {
         sim::WriteWholeFile(card / "FRAMECONFIG.ZELD", "");
         rack.card_folder = card;
       },
       ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    rack = {.state = rack.state, .controllers = 1};
    options = {.address = address};
    fs::remove(card / "FRAMECONFIG.ZELD");
    test.set(rack, options);
    const std::string refusal = Refusal();
    if (*test.refusal == '\0') {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(test.refusal), std::string::npos) << refusal;
    }
    EXPECT_FALSE(fs::exists(rack.state));
  }
}

TEST_F(RunChecks, AForwardedPortThatAnotherProgramHoldsIsRefusedBeforeTheStateFolderIsMade) {
  const std::string bottom = address.substr(0, address.rfind('.') + 1) +
                             std::to_string(std::stoi(address.substr(address.rfind('.') + 1)) + 1);
  struct Case {
    std::string at;
    bool udp;
    uint16_t port;
    bool slave;
    const char* refusal;  // "" where the rack does not serve the port.
  };
  const Case cases[] = {
      {address, false, 3737, true, "TCP port 3737 of "},
      {address, false, 10023, true, "TCP port 10023 of "},
      {bottom, false, 10021, true, "TCP port 10021 of "},
      {address, true, 10161, true, "UDP port 10161 of "},
      {address, false, 4000, false, "TCP port 4000 of "},
      {address, false, 4000, true, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.at + ":" + std::to_string(test.port));
    rack = {.state = rack.state, .controllers = 2, .slave = test.slave};
    const sim::FileDescriptor held = Hold(test.at, test.udp, test.port);
    const std::string refusal = Refusal();
    if (*test.refusal == '\0') {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(test.refusal + test.at + " is taken"), std::string::npos) << refusal;
    }
    EXPECT_FALSE(fs::exists(rack.state));
  }
}

TEST_F(RunChecks, ACardFolderWithoutTheSystemFilesIsNotedInMasterModeOnly) {
  fs::remove(card / "system00.zeld");
  sim::WriteWholeFile(card / "FrameConfig.zeld", "");
  rack.card_folder = card;
  ASSERT_EQ(Refusal(), "");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("system00.zeld"), std::string::npos) << notes[0];
  rack.slave = true;
  ASSERT_EQ(Refusal(), "");
  EXPECT_TRUE(notes.empty());
}

TEST_F(RunChecks, ACardFolderIsIgnoredWhereTheCardsAreMade) {
  MakeRack({.controllers = 1});
  rack.card_folder = card;  // Without FrameConfig.zeld: it would be refused for a new card.
  ASSERT_EQ(Refusal(), "");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("is ignored"), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("delete " + rack.state.string()), std::string::npos) << notes[0];

  // Both controllers now, of which only the bottom one gets a new card.
  sim::WriteWholeFile(card / "FrameConfig.zeld", "");
  rack.controllers = 2;
  ASSERT_EQ(Refusal(), "");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("only the bottom controller's card"), std::string::npos) << notes[0];
}

TEST_F(RunChecks, AStateFolderRunsOnlyWithTheFrameThatItWasMadeWith) {
  MakeRack({.controllers = 1, .frame = sim::FrameKind::kFull});
  EXPECT_EQ(sim::ReadWholeFile(rack.state / "frame"), "full\n");
  EXPECT_NE(Refusal().find("was made with --frame full"), std::string::npos);
  EXPECT_THROW(MakeRack({.controllers = 1}), sim::Error);
  rack.frame = sim::FrameKind::kFull;
  EXPECT_EQ(Refusal(), "");
  MakeRack({.controllers = 1, .frame = sim::FrameKind::kFull});

  // A folder made before the record runs with whatever frame it is given, and gets no record,
  // which might be wrong.
  fs::remove(rack.state / "frame");
  rack.frame = sim::FrameKind::kSingle;
  EXPECT_EQ(Refusal(), "");
  MakeRack({.controllers = 1});
  EXPECT_FALSE(fs::exists(rack.state / "frame"));

  sim::WriteWholeFile(rack.state / "frame", "half\n");
  EXPECT_NE(Refusal().find("should say"), std::string::npos);
}

}  // namespace
}  // namespace zor::test
