/*
 * Loads configuration files into the running firmware and checks which one becomes active, and
 * when. A file is stored on the flash card, parsed on request and kept pending until an agreement
 * period has run out, and only then replaces the active one. The tests tell the configurations
 * apart by the system name they set. They disturb the sequence with syntax errors, read errors, a
 * load at the moment of activation, and messages from a peer that hold the activation back or
 * bring it forward.
 */
#include "router/config/config_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kernel/timer.h"
#include "router/entry_points.h"
#include "router/model/zor_router.h"
#include "router/router_locks.h"
#include "sim/board/flash_card.h"
#include "storage/filesys.h"
#include "tests/support/ftp_user.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

using std::string;
using Words = std::vector<uint32_t>;

constexpr auto kAgreementTime = 16900ms;  // 422 pulses.
constexpr Ipv4 kTopOnPeerLink = "10.20.1.1";

string Named(const string& name) {
  return "object ConfigSettings() { systemName = \"" + name + "\" }\n";
}

// nullopt leaves the card without a configuration file, which is not the same as an empty one.
sim::RackOptions WithFile(std::optional<string> text) {
  sim::RackOptions options = LoneSlave();
  options.card_files["FrameConfig.zeld"] = std::move(text);
  return options;
}

// For a kernel thread.
void StoreAndLoad(const string& text) {
  FileSysFile file;
  ASSERT_EQ(file.create(kFrameConfigPath), 0);
  ASSERT_EQ(file.write(text.data(), 1, text.size()), text.size());
  // Closed before the load is requested, so that the loader finds the whole file on the card.
  ASSERT_EQ(file.close(), 0);
  RequestConfigLoad();
}

string ActiveName() { return dornGetRouter()->ActiveConfig().systemName; }

// Each test begins with "first" active and the startup over. A restart of the firmware during a
// test fails it at the end, even if the names came out right.
class ConfigManagerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.console().WaitFor("Startup sync completed")); }
  void TearDown() override { EXPECT_EQ(rig.top().starts(), 1); }

  void Load(const string& text) {
    rig.Run([&] { StoreAndLoad(text); });
  }

  KernelRig rig{Firmware::kWhole, WithFile(Named("first"))};
};

TEST_F(ConfigManagerTest, AFileBecomesActiveAfterTheAgreementAndABadOneNever) {
  EXPECT_EQ(ActiveName(), "first");

  NetPeer workstation(rig);
  FtpUser ftp(rig, workstation);
  // The statement straddles two of the file's buffers.
  ASSERT_EQ(ftp.Store("FrameConfig.zeld", string(2 * 8192 - 20, ' ') + Named("second")),
            "226 Transfer complete.");
  EXPECT_EQ(ftp.Command("SITE reconfigure"), "200 Command okay.");
  // Together with the next wait this brackets the activation between 16.7 and 17.1 seconds after
  // the command.
  rig.RunFor(kAgreementTime - 200ms);
  EXPECT_EQ(ActiveName(), "first");
  rig.RunFor(400ms);
  EXPECT_EQ(ActiveName(), "second");
  EXPECT_FALSE(dornGetRouter()->GetPendingConfig().IsValid());

  // A failed load also ends the agreement of the good one that it has overwritten.
  Load(Named("third"));
  rig.RunFor(10s);
  Load(Named("half read") + "\nobject {");
  EXPECT_TRUE(rig.console().WaitFor("Line 3: Syntax error ({) expecting 'identifier'", 1s));
  rig.RunFor(kAgreementTime + 1s);
  EXPECT_EQ(ActiveName(), "second");
}

TEST_F(ConfigManagerTest, ALoadAtTheMomentOfActivationNeverBringsBackAnOldFile) {
  // With the lock held across the end of the agreement, the manager has the activation and the
  // next load to serve back to back, and the router comes before or between them.
  for (const bool good : {true, false}) {
    Load(Named("overtaken"));
    rig.Run([&] {
      // The lock is taken about 1 second before the agreement ends and held for 3 seconds. The
      // next file is stored 2 seconds into that time, when the activation is already due, by a
      // thread of its own.
      kthread_sleep_for(kAgreementTime - 1s);
      const ConfigGuard lock;
      kthread_sleep_for(2s);
      KernelRig::Spawn(20,
                       [&] { StoreAndLoad(Named(good ? "newest" : "bad") + (good ? "" : "}")); });
      kthread_sleep_for(1s);
    });
    rig.RunFor(2s);
    // Both orders are allowed, so the name may be the old one or "overtaken", but not that of the
    // file just stored. A good file then has to win after its own agreement, and a bad one must
    // change nothing.
    const string meanwhile = ActiveName();
    EXPECT_NE(meanwhile, good ? "newest" : "bad");
    rig.RunFor(kAgreementTime);
    EXPECT_EQ(ActiveName(), good ? "newest" : meanwhile);
  }
}

TEST_F(ConfigManagerTest, AFileThatCannotBeReadToItsEndIsRefused) {
  Load(Named("cut off") + string(500000, '\n'));
  int sectors = 0;
  // 400 sectors of 512 bytes are 204,800 bytes, well inside the file. The statement stands at its
  // very beginning and has been read by then, so a loader that took the error for the end of the
  // file would accept it.
  rig.top().device<sim::FlashCard>().faults().read_fails = [&](uint32_t) {
    return ++sectors > 400;
  };
  rig.Run(RequestConfigLoad);
  EXPECT_TRUE(rig.console().WaitFor(": Read error", 1s));
  rig.RunFor(kAgreementTime + 1s);
  EXPECT_EQ(ActiveName(), "first");
}

// Tells the agreement server, as a controller with that MAC address, what configuration it runs.
void SendInfo(UdpPort& port, uint32_t active, uint32_t senders = 1) {
  port.SendTo(kTopOnPeerLink, 17764,
              PackWords({1, 0, 2,      0x20000000, 2,  83, 0,      0, 0, 0,  // The call.
                         2, 1, active, 0,          1,  // Address, frame, banks, flags.
                         2, 4, 6,      8,          10, 12, senders}));
}

TEST_F(ConfigManagerTest, APeerDelaysOrHastensTheActivation) {
  NetPeer peer(rig, "10.20.1.3", 1);
  UdpPort& port = peer.Udp();
  Load(Named("second"));
  const uint32_t pending = dornGetRouter()->GetPendingConfig().GetChecksum();

  SendInfo(port, pending, 0x2aaaaaab);  // Six times this is 2 in 32 bits.
  EXPECT_TRUE(rig.console().WaitFor("Invalid msg len 12", 1s));
  // 20 seconds are longer than the agreement takes alone. A peer that keeps reporting another
  // checksum must hold the activation back all that time, and one that reports the pending
  // checksum brings it about within 4 seconds.
  for (int second = 0; second < 20; ++second) {
    SendInfo(port, pending + 1);
    rig.RunFor(1s);
  }
  EXPECT_EQ(ActiveName(), "first");
  for (int second = 0; second < 4; ++second) {
    SendInfo(port, pending);
    rig.RunFor(1s);
  }
  EXPECT_EQ(ActiveName(), "second");
}

TEST_F(ConfigManagerTest, AReplyToARequestCountsLikeAnInfo) {
  NetPeer peer(rig, "10.20.1.3", 1);
  Load(Named("second"));
  const uint32_t pending = dornGetRouter()->GetPendingConfig().GetChecksum();
  rig.RunFor(500ms);
  const Words mac = {2, 4, 6, 8, 10, 12};
  peer.Udp().SendTo(kTopOnPeerLink, 17764,
                    PackWords({1, 0, 2, 0x20000000, 2, 81, 0, 0, 0, 0}) + PackWords({0, pending}) +
                        PackWords(mac) + PackWords({2}) + PackWords(mac) + PackWords({1}));
  // Half the agreement time, so that the activation can only be due to the reply and not to the
  // period running out.
  EXPECT_TRUE(rig.console().WaitFor("activated new config", kAgreementTime / 2));
}

// The block of docs/configuration.md that is marked as ZELD.
string DocumentedExample() {
  // Found relative to this source file, so the test needs the source tree when it runs. The
  // documented example is thereby kept loadable.
  std::ifstream document(std::filesystem::path(__FILE__).parent_path() /
                         "../../docs/configuration.md");
  string example;
  string line;
  while (std::getline(document, line) && line != "```zeld") {
  }
  while (std::getline(document, line) && line != "```") example += line + "\n";
  return example;
}

TEST(ConfigManager, WithoutAFileTheRouterWaitsForOne) {
  KernelRig rig(Firmware::kWhole, WithFile(std::nullopt));
  ASSERT_TRUE(rig.console().WaitFor("ConfigParser:File [cflash]/FrameConfig.zeld not found"));
  // 20 seconds would be enough for an agreement, so nothing was pending either.
  EXPECT_FALSE(rig.console().WaitFor("activated initial config", 20s));

  const string example = DocumentedExample();
  rig.Run([&] { StoreAndLoad(example); });
  ASSERT_TRUE(rig.console().WaitFor("Startup sync completed"));
  EXPECT_EQ(ActiveName(), "Studio A");
  rig.RunFor(10s);
  NetPeer peer(rig);
  TcpClient client = peer.Connect(kTopAddress, 3737);
  client.Send(".SV3,7\r");
  EXPECT_TRUE(
      rig.RunUntil([&] { return Contains(rig.Control("trace 3"), "input 7"); }, 10s, 100ms));
}

}  // namespace
}  // namespace zor::test
