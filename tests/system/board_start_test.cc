/*
 * Starts the whole firmware on simulated boards and checks what can be seen from outside: display
 * steps, buzzer, LED beat, console lines, kept settings, threads and routes. Tests of the fixture
 * damage the flash or hook the display first and call Start() afterwards, as both matter on the
 * way up. The thread test builds a rig for each mode and holds the live threads against one table,
 * by name prefix. The last test repeats a power cut for several board revisions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "board/run_state.h"
#include "kernel/thread.h"
#include "sim/board/boot_flash.h"
#include "sim/board/fpga.h"
#include "sim/board/front_display.h"
#include "storage/nv_store.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

class BoardStartTest : public testing::Test {
 protected:
  // Lets 1 ms pass before the first look at isInitDone, then polls it every 50 ms. False means
  // that 60 s went by without it; callers assert, because their later checks assume a started
  // board.
  [[nodiscard]] bool Start() {
    rig.RunFor(1ms);
    return rig.RunUntil(isInitDone, 60s, 50ms);
  }

  // Must stay ahead of `fpga` and `flash`, which are taken from its devices when the fixture is
  // built.
  KernelRig rig{Firmware::kWhole};
  sim::Fpga& fpga = rig.top().device<sim::Fpga>();
  std::span<uint8_t> flash = rig.top().device<sim::BootFlash>().chips().contents();
};

TEST_F(BoardStartTest, ShowsItsStepsThenBeepsAndBeats) {
  std::string shown;
  auto& display = rig.top().device<sim::FrontDisplay>();
  display.OnRedraw([&](const std::string& text) { shown += text + "|"; });
  ASSERT_TRUE(Start());
  // Unhooked here because the callback refers to `shown`, which dies before the fixture's rig
  // does.
  display.OnRedraw(nullptr);
  EXPECT_TRUE(
      shown.starts_with("ZOR |INIT|F066|NVRM|FPGA|BUZI|SRAM|RTC |LEDI|SWCH|NETW|"
                        "PROT|SER |ETH |PCI |FSH |FSS |MDIN|SII |MDAT|FTPD|TELN|SAGT|"
                        "FPGI|RED |MENU|MtCF|CfMg|"))
      << shown;
  EXPECT_TRUE(masterMode);
  EXPECT_TRUE(rig.RunUntil([&] { return fpga.buzzer(); }, 1s));

  rig.RunFor(10s);
  EXPECT_FALSE(fpga.buzzer());
  int beats = 0;
  for (const Time end = rig.now() + 3340ms; rig.now() < end;) {
    const bool before = fpga.led(0);
    rig.RunFor(10ms);
    // Counts changes of LED 0, not flashes: 20 in 3340 ms is one every 167 ms. The tolerance of 1
    // covers where the window happens to cut the beat.
    beats += fpga.led(0) != before;
  }
  EXPECT_NEAR(beats, 20, 1);
  EXPECT_TRUE(Contains(rig.Control("status"), "display: \"" + display.text() + "\""));
}

TEST_F(BoardStartTest, ADamagedFpgaFileGivesThreeTriesAndSlaveMode) {
  flash[0x40000 + 300] ^= 1;
  ASSERT_TRUE(Start());
  for (const char* line : {"FPGA load failure no. 1", "unable to locate fpga in the image file",
                           "FPGA load failure no. 3", "Fatal Error, continuing in Slave mode"}) {
    EXPECT_TRUE(rig.console().WaitFor(line, 1ms)) << line;
  }
  rig.RunFor(30s);
  EXPECT_FALSE(masterMode);
  EXPECT_EQ(rig.top().starts(), 1);
}

TEST_F(BoardStartTest, StartsWithGarbageInBothNvBanks) {
  uint32_t seed = 1;
  // A fixed multiplicative sequence, so the garbage is the same on every run. An odd seed times an
  // odd factor stays odd and never sticks at 0. The first byte comes out as 0 (1664525 >> 24), and
  // the next line replaces it.
  for (uint8_t& byte : flash.last(0x80000)) byte = static_cast<uint8_t>((seed *= 1664525) >> 24);
  flash.last(0x80000)[0] = 0xf9;
  ASSERT_TRUE(Start());
  rig.Run([] {
    nvWrite(AsBytes("kept"), kNvFrameName);
    EXPECT_EQ(nvCommit(), 0);
  });
  EXPECT_EQ(rig.top().starts(), 1);
}

TEST_F(BoardStartTest, SettingsOutlastARestartUnlessTheJumperIsFitted) {
  ASSERT_TRUE(Start());
  rig.Run([] { nvWrite(AsBytes("kept"), kNvFrameName); });
  // No nvCommit() here: the second has to be enough for the store to save the value by itself.
  rig.RunFor(1s);
  // The value is written once. The round without the jumper shows that it outlasts a power cycle,
  // so the -1 of the next round is down to the jumper.
  for (const bool jumper : {false, true}) {
    if (jumper) rig.Control("jumper on");
    rig.PowerCycle();
    ASSERT_TRUE(Start());
    rig.Run([&] { EXPECT_EQ(nvReadSize({}, kNvFrameName), jumper ? -1 : 4); });
  }
}

enum Mode { kMaster, kSlave, kUpgrade, kModes };

// The threads whose names start alike.
struct ThreadKind {
  std::string_view name;
  int priority;
  uint32_t stack_kb;
  std::array<int, kModes> count;
};

// The first row whose name begins the thread's name wins, so a longer prefix has to precede a
// shorter one: DORN_RPC_SERVER before DORN, P:VD_HOSTED before P:. The counts are for master,
// slave and upgrade, in the order of Mode.
constexpr ThreadKind kThreads[] = {
    {"FC Redundancy", 14, 32, {1, 1, 1}},
    {"ata_ch_", 16, 32, {2, 2, 2}},
    {"WRITEXPT", 17, 32, {2, 2, 0}},
    {"RPC_SERVER", 17, 32, {1, 1, 0}},
    {"DORN_RPC_SERVER", 17, 32, {1, 1, 0}},
    {"RPC_CONFIG_SERVE", 17, 32, {1, 1, 0}},
    {"StatusServer", 17, 32, {2, 2, 0}},
    {"net", 18, 128, {1, 1, 1}},
    {"DORN", 18, 32, {1, 1, 0}},
    {"RTR_PROT", 18, 32, {5, 13, 0}},
    {"RTR_UPD_PROT", 18, 32, {5, 13, 0}},
    {"SER_", 18, 32, {2, 22, 0}},
    {"ETH_", 18, 32, {6, 6, 0}},
    {"SWITCH_SERV", 18, 128, {1, 1, 1}},
    {"SNMP_AGNT", 19, 32, {1, 1, 1}},
    {"SYSCFG_MANAGER", 19, 32, {1, 1, 1}},
    {"P:VD_HOSTED", 19, 256, {4, 0, 0}},
    {"P:", 19, 10, {19, 0, 0}},
    {"U:", 19, 10, {23, 0, 0}},
    {"AcceptThread", 19, 32, {5, 0, 0}},
    {"ServerThread", 19, 32, {5, 0, 0}},
    {"ClientThread", 19, 32, {1, 0, 0}},
    {"CFG_MANAGER", 22, 256, {1, 1, 0}},
    {"ftpd", 23, 64, {1, 1, 1}},
    {"SerIOd", 25, 32, {1, 1, 1}},
    {"user_menu", 25, 80, {1, 1, 1}},
    {"preset", 26, 128, {1, 1, 1}},
    {"HR-730T Main", 26, 128, {1, 0, 0}},
    {"init", 27, 128, {1, 1, 1}},
    {"bcm", 29, 32, {1, 1, 1}},
    {"iomedia", 31, 512, {1, 1, 1}},
};

// Interrupt handlers have a priority only once they have run.
bool IsHandlerOrTest(std::string_view name) {
  return std::ranges::any_of(std::array{"FCC", "SCC", "IRQ", "test", "dispatcher"},
                             [&](const char* start) { return name.starts_with(start); });
}

void ExpectThreadsOf(Mode mode) {
  std::map<const ThreadKind*, int> counts;
  for (const kthread_t& thread : kthread_all()) {
    const std::string_view name = thread.name;
    if (IsHandlerOrTest(name)) continue;
    const auto* const kind = std::ranges::find_if(
        kThreads, [&](const ThreadKind& each) { return name.starts_with(each.name); });
    ASSERT_NE(kind, std::end(kThreads)) << name;
    EXPECT_EQ(thread.priority, kind->priority) << name;
    EXPECT_EQ(thread.stack_bytes, kind->stack_kb * 1024) << name;
    ++counts[kind];
  }
  // Goes through the rows, not the map, so a kind without threads is compared too: operator[]
  // gives it 0.
  for (const ThreadKind& kind : kThreads) EXPECT_EQ(counts[&kind], kind.count[mode]) << kind.name;
}

TEST(WholeStart, EachModeRunsItsThreads) {
  for (const Mode mode : {kMaster, kSlave, kUpgrade}) {
    SCOPED_TRACE(mode);
    sim::RackOptions options = OneController();
    options.slave = mode == kSlave;
    if (mode == kUpgrade) options.arguments = {"upgrade"};
    KernelRig rig(Firmware::kWhole, options);
    rig.RunFor(45s);
    rig.Run([&] { ExpectThreadsOf(mode); });
    EXPECT_EQ(IsInControl(), mode != kUpgrade);
  }
}

// They have their registers and flash elsewhere, or their SRAM and clock wired otherwise.
TEST(WholeStart, OtherBoardRevisionsSwitchAndRememberIt) {
  for (const char* revision : {"BRDREV", "BRDREV=c", "BRDREV=A1"}) {
    SCOPED_TRACE(revision);
    sim::RackOptions options = LoneSlave();
    options.environment = {revision};
    Rig rig(options);
    RouterDesk desk(rig);
    ASSERT_TRUE(desk.WaitUntilSettled());
    TcpClient brimal = desk.Connect();
    EXPECT_EQ(RouterDesk::Ask(brimal, ".SV3,500"), ".UV003,500");

    for (const char* command : {"power off top", "pull 65", "fit 65", "power on top"}) {
      rig.Control(command);
    }
    // The refitted card must show no route first; otherwise a 500 left from before the power cut
    // could pass for a remembered one.
    ASSERT_EQ(desk.Trace(3), std::nullopt);
    EXPECT_TRUE(rig.RunUntil([&] { return desk.Trace(3) == 500; }, 90s, 100ms));
    EXPECT_EQ(rig.top().starts(), 2);
  }
}

}  // namespace
}  // namespace zor::test
