// What the menu, the SNMP agent and the main loop do with the ports and the router's entry points.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "app/chop_tests.h"
#include "kernel/timer.h"
#include "router/entry_points.h"
#include "router/model/frame_name.h"
#include "router/model/zor_router.h"
#include "router/ports/ipfb.h"
#include "router/ports/port_dump.h"
#include "router/ports/protocol_task.h"
#include "router/ports/serial_lines.h"
#include "router/ports/serial_ports.h"
#include "sim/board/fpga.h"
#include "storage/nv_store.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

class PortsTest : public testing::Test {
 protected:
  // What `show` prints on the console.
  std::string Shown(const std::function<void()>& show) {
    rig_.console().Read();
    rig_.Run(show);
    rig_.RunFor(10ms);
    return rig_.console().Read();
  }

  KernelRig rig_{Firmware::kWhole, LoneSlave()};
  RouterDesk desk_{rig_};
};

TEST_F(PortsTest, RouterWaitsForItsDipSwitchAndThePortsRefuseMeanwhile) {
  rig_.Control("strap router off");
  TcpClient client = desk_.Connect();
  rig_.RunFor(30s);
  EXPECT_TRUE(Contains(rig_.console().text(), "ZOR-FC: DIP1 Down - Router functions disabled"));
  client.Send(".#01\r.SV1,2\r.IV1\r.BL1\r.LV-,-\r");
  EXPECT_EQ(client.ReadFor(1s), ".A\r.E\r.E\r.E\r.A\r");
  rig_.Run([] {
    EXPECT_EQ(pRouter, nullptr);
    EXPECT_STREQ(dornGetRouter()->GetCardName(0), "");
    dornPrintCardInfo();
  });

  rig_.Control("strap router on");
  ASSERT_TRUE(desk_.WaitUntilSettled());
  EXPECT_EQ(VideoTallies(client.TakeAll()).size(), 592u);
  rig_.Run([] {
    EXPECT_TRUE(pRouter->IsCardPresent(71));
    for (const int position : {-1, 72, 73, 128}) {
      EXPECT_FALSE(pRouter->IsCardPresent(position));
      EXPECT_STREQ(pRouter->GetCardName(position), "");
    }
  });
}

TEST_F(PortsTest, TakesReportTheLevelsThatWereTaken) {
  ASSERT_TRUE(desk_.WaitUntilSettled());
  rig_.Run([] {
    for (const auto& [asked, taken] : {std::pair{3, 1}, {2, 2}, {4, 0}, {0, 0}}) {
      auto levels = static_cast<uint16_t>(asked);
      EXPECT_EQ(update_xpt_SINGLE(1, 10, &levels), taken != 0);
      EXPECT_EQ(levels, taken);
    }

    const TSrcDest sources[] = {4, 4, 4, kInvalidSrcDest};
    const TSrcDest dests[] = {20, 21, 22, 23};
    std::array<uint16_t, 4> levels = {3, 4, 0, 1};
    EXPECT_TRUE(update_xpt_ARRAY(sources, dests, levels.data(), 2));
    EXPECT_FALSE(update_xpt_ARRAY(sources + 2, dests + 2, levels.data() + 2, 1));
    EXPECT_FALSE(update_xpt_ARRAY(sources + 3, dests + 3, levels.data() + 3, 1));
    EXPECT_EQ(levels, (std::array<uint16_t, 4>{3, 0, 0, 0}));
    kthread_sleep_ms(120);
  });
  EXPECT_EQ(desk_.switches().size(), 2u);
  EXPECT_EQ(desk_.Trace(21), 5);
}

// A port's protocol thread reads an answer and is held up before it sends it, as a thread may be
// preempted, while a take of the destination is executed and the port's update thread is woken to
// tally it. Both go out in the order in which they were read, or the client would keep the old
// source.
TEST_F(PortsTest, AnAnswerReadBeforeAChangeNeverFollowsItsTally) {
  ASSERT_TRUE(desk_.WaitUntilSettled());
  TcpClient taking = desk_.Connect();
  TcpClient asking = desk_.Connect(Position::kTop, kBrimalPort2);
  ASSERT_EQ(RouterDesk::Ask(asking, ".SV1,3"), ".UV001,003");
  rig_.Run([] {
    getPcb(kPortE2)->handlers.in_queue = [](PCB& pcb, const zor_mbuf& question) {
      TSrcDest source = 0;
      get_xpt_SINGLE(0, kVideoLevelMask, &source);
      kthread_sleep_ms(200);
      const std::string answer = ".AV001," + std::to_string(source + 1) + "\r";
      pcb.Answer(question, AsBytes(answer));
    };
  });
  asking.Send(".IV1\r");
  rig_.RunFor(2ms);
  taking.Send(".SV1,7\r");
  rig_.RunFor(500ms);
  EXPECT_EQ(VideoTallies(taking.TakeAll()).at(1), 7);
  EXPECT_EQ(asking.TakeAll(), ".AV001,3\r.UV001,007\r");
}

// A client that has stopped reading fills its port's output with the tallies of its own takes.
// Takes need no answer, so those it sends after that are still executed.
TEST_F(PortsTest, AClientThatStopsReadingStillHasItsTakesExecuted) {
  ASSERT_TRUE(desk_.WaitUntilSettled());
  TcpClient client = desk_.Connect();
  client.Stall(1000);
  std::string takes;
  for (int source = 2; source <= 40; ++source) {
    for (int output = 1; output <= 400; ++output) {
      takes += ".SV" + std::to_string(output) + "," + std::to_string(source) + "\r";
    }
  }
  client.Send(takes);
  ASSERT_TRUE(client.Flush(20s));
  rig_.RunFor(1s);
  EXPECT_EQ(desk_.Trace(400), 40);

  for (const int source : {5, 6, 7}) {
    client.Send(".SV500," + std::to_string(source) + "\r");
    rig_.RunFor(200ms);
    EXPECT_EQ(desk_.Trace(500), source);
  }
  client.Resume();
  rig_.RunFor(5s);
  EXPECT_EQ(VideoTallies(client.TakeAll()).at(500), 7);
}

// A client that asks more than it reads fills its port's share, and the port stops reading,
// maybe in the middle of a line whose end has arrived. The minute that the port then waits for
// its answers to leave is not the client's silence, so that line is answered like the others.
TEST_F(PortsTest, ALineThatThePortLeftUnreadIsNotGivenUpForItsSilence) {
  ASSERT_TRUE(desk_.WaitUntilSettled());
  TcpClient client = desk_.Connect();
  client.Stall(0);
  constexpr int kOutputs = 500;
  constexpr int kRounds = 4;
  std::string questions;
  for (int round = 0; round < kRounds; ++round) {
    for (int output = 1; output <= kOutputs; ++output) {
      questions += ".IV" + std::to_string(output) + "\r";
    }
  }
  client.Send(questions);
  rig_.RunFor(70s);
  client.Resume();
  const std::string answers = client.ReadFor(20s);
  for (int output = 1; output <= kOutputs; ++output) {
    std::array<char, 16> answer;
    std::snprintf(answer.data(), answer.size(), ".AV%03d,", output);
    size_t count = 0;
    for (size_t at = 0; (at = answers.find(answer.data(), at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, kRounds) << output;
  }
}

TEST_F(PortsTest, BankThatIsNotValidIsNeverActivated) {
  ASSERT_TRUE(desk_.WaitUntilSettled());
  rig_.Run([] {
    const CFrameConfig* active = &pRouter->ActiveConfig();
    pRouter->RequestConfigActivation();
    kthread_sleep_ms(100);
    EXPECT_EQ(&pRouter->ActiveConfig(), active);
  });

  TcpClient client = desk_.Connect();
  client.Send(".#12\r");
  EXPECT_TRUE(rig_.console().WaitFor("activated new config"));
  EXPECT_EQ(CountOf(rig_.console().text(), "activated new config"), 1u);
}

TEST_F(PortsTest, ChopTestsKeepOutputsSwitching) {
  ASSERT_TRUE(desk_.WaitUntilSettled());
  const auto sources_of = [&](int output) {
    std::vector<int> sources;
    for (const RouterDesk::Switch& seen : desk_.switches()) {
      if (seen.dest == output) sources.push_back(seen.source);
    }
    return sources;
  };

  rig_.Run([] { output_chop.period_ms = 500; });
  rig_.RunFor(2800ms);
  rig_.Run([] { output_chop.period_ms = 0; });
  EXPECT_EQ(sources_of(144), (std::vector{1, 5, 2, 6, 1}));
  EXPECT_EQ(sources_of(433), (std::vector{7, 295, 8, 296, 7}));
  desk_.switches().clear();

  rig_.Run([] {
    source_switch = {.period_frames = 3,
                     .reference = SourceSwitch::kOn50Hz,
                     .output = 9,
                     .source_one = 11,
                     .source_two = 12};
  });
  // Five periods hold five switches, whatever the phase of the first.
  rig_.RunFor(600ms);
  ASSERT_EQ(sources_of(9), (std::vector{12, 11, 12, 11, 12}));
  const Time period = desk_.switches()[4].time - desk_.switches()[3].time;
  EXPECT_NEAR(period / 1ms, 120, 10);
}

TEST_F(PortsTest, StoredSettingsAndNameApplyAtTheNextStart) {
  ASSERT_TRUE(rig_.console().WaitFor("Done mounting"));
  rig_.Run([] {
    EXPECT_TRUE(SaveSerialPortSettings(2, {{38400, 7, Parity::kEven, 2, 0}, /*rs422=*/true}));
    std::array<uint8_t, 25> record{};
    ASSERT_EQ(nvRead(record, 18), 24);
    EXPECT_EQ(UnpackWords(AsText(std::span(record).first(24))),
              (std::vector<uint32_t>{38400, 7, 2, 2, 0, 1}));
    nvWrite(record, 19);  // Too long to be a port's settings.
    EXPECT_TRUE(SaveFrameName("Studio Seventeen B"));
    nvCommit();
  });
  rig_.PowerCycle();
  EXPECT_TRUE(rig_.console().WaitFor("Port 1 = 232\r\nPort 2 = 422\r\nPort 3 = 232"));

  const sim::Fpga& fpga = rig_.top().device<sim::Fpga>();
  constexpr uint32_t kRs232Ports = 0x1c04;
  rig_.RunFor(10s);
  EXPECT_EQ(fpga.Register(kRs232Ports), 0u) << "a standby drives no line";
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(Position::kTop); }));
  EXPECT_EQ(fpga.Register(kRs232Ports), 0b1101u);
  rig_.Run([] {
    serSetPortStandard(4, /*rs232=*/false);
    std::array<char, kFrameNameSize> name;
    EXPECT_TRUE(LoadFrameName(name));
    EXPECT_STREQ(name.data(), "Studio Seventee");
  });
  EXPECT_EQ(fpga.Register(kRs232Ports), 0b0101u);
}

TEST_F(PortsTest, EchoDumpsAndCounters) {
  ASSERT_TRUE(desk_.WaitUntilSettled());
  rig_.RunFor(40s);  // The tallies of the start take long on a serial line.
  Terminal& s1 = rig_.serial("S1");

  rig_.Run([] { serEchoSet(true); });
  s1.Send(".SV1,2\r");
  rig_.RunFor(200ms);
  EXPECT_EQ(s1.Read(), ".SV1,2\r");

  rig_.Run([] {
    serEchoSet(false);
    setCmdDump(true, kPortS1);
    setCmdDump(true, kPortE1);
    EXPECT_FALSE(getCmdDump(kPortE1));
    serClearOutStats();
  });
  s1.Send("xyz.#01\r");
  EXPECT_TRUE(rig_.console().WaitFor("dir: in   port: S1\r\n000000: 2e 23 30 31 0d"));
  EXPECT_TRUE(rig_.console().WaitFor("dir: out   port: S1\r\n000000: 2e 41 0d"));

  rig_.Run([] { EXPECT_EQ(sumIpfbErrors(ProtocolKind::kBrimal), 3u); });
  const std::pair<std::function<void()>, const char*> displays[] = {
      {showAllIpfbStats, " 1BM  1S1    0  0x00000008 0x00000001 0x00000 0x00003 0x00000"},
      {showIpfbs, "  2  VD   6  V1     0 0x"},
      {serShowStats, "  S1   0x00000001"},
      {serShowStatus, " DV1   no protocol set             ready"},
      {showPcbStats, "           pkts from framer: 0x00000001"},
      {showPcbState, "router protocol task state: ready"},
      {showPcbBlocks, "   11\r\n      no disp block routine"},
      {zor_m_stats, "buffers in use: 28"},
      {zor_m_dump, "m->em_len: 3\r\n000000: 2e 41 0d"},
  };
  for (const auto& [show, line] : displays) EXPECT_TRUE(Contains(Shown(show), line)) << line;
}

}  // namespace
}  // namespace zor::test
