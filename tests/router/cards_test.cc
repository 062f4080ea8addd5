// The card objects and the router's parts around them, inside the running firmware.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/run_state.h"
#include "kernel/timer.h"
#include "router/cards/path_tests.h"
#include "router/entry_points.h"
#include "router/fault_hooks.h"
#include "router/link/dorn_link.h"
#include "router/model/zor_router.h"
#include "sim/frame/card_link.h"
#include "sim/frame/video_references.h"
#include "storage/nv_store.h"
#include "tests/support/frame_bench.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

// Slots, from 1.
constexpr int kOutputSlot = 1, kInputSlot = 9, kOldInputSlot = 56, kXptSlot = 65;

// Global because the hooks capture nothing. It outlives a router, so the constructor of
// RunningRouter empties it.
std::vector<std::string> faults;

// Runs inside the firmware. Slots are reported from 1, input cards from 0, and only the first
// input card is recorded.
void RecordFaults() {
  router_faults.card_presence.Set([](int slot, bool present) {
    faults.push_back((present ? "arrived " : "departed ") + std::to_string(slot));
  });
  router_faults.input_card_fault.Set([](int card, bool raised) {
    if (card == 0) faults.push_back(raised ? "input fault" : "input fault cleared");
  });
  router_faults.redundant_xpt_alarm.Set(
      [](bool on) { faults.push_back(on ? "alarm on" : "alarm off"); });
  router_faults.redundant_xpt_fault.Set(
      [](bool on) { faults.push_back(on ? "trap on" : "trap off"); });
}

// Starts the whole firmware with a small configuration and records its fault reports from then on.
// What was reported before the hooks were set is not in the list.
class RunningRouter {
 public:
  explicit RunningRouter(const std::string& extra_config = "")
      : rig(Firmware::kWhole, SmallRouter(extra_config)), frame(rig) {
    faults.clear();
    rig.Run(RecordFaults);
  }

  // Waits for a fault report, and takes it off the list.
  bool Reports(const std::string& fault, Time limit = 5s) {
    // Equal reports are taken off together and count as one, while others stay and can satisfy a
    // later call. A call that is expected to fail uses up its whole limit, and the tests below
    // rely on that to measure delays.
    return rig.RunUntil([&] { return std::erase(faults, fault) > 0; }, limit, 10ms);
  }

  // Gives what the simulated card was last told, or -1 for a register that was not written. The
  // slot, counted from 1, must hold a card, as the pointer is not checked.
  int Written(int slot, int type, int index) const {
    const auto value = frame.backplane.CardIn(slot)->Written(type, index);
    return value ? *value : -1;
  }

  // Empties the console first, so that the result holds only what the body printed. The 10 ms
  // afterwards let the output drain, and carriage returns are dropped so that the expected texts
  // need only \n.
  std::string Printed(std::function<void()> body, Time limit = 120s) {
    rig.console().Read();
    rig.Run(std::move(body), limit);
    rig.RunFor(10ms);
    std::string text = rig.console().Read();
    std::erase(text, '\r');
    return text;
  }

  // The order matters: frame is built from rig, so rig has to be constructed first and destroyed
  // last.
  KernelRig rig;
  FrameBench frame;
};

// Without a side the exception names no range. With one, n is both ends of it: ("Timing Plane", 3,
// "Output", 6) adds exceptionOutputStart = 6 and exceptionOutputStop = 6. Every statement has the
// number 1, and a configuration may still hold several.
std::string Exception(const std::string& type, int value, const std::string& side = "", int n = 0) {
  const std::string key = " exception" + side;
  const std::string at = std::to_string(n);
  return "object Exception(1) { exceptionType = \"" + type +
         "\" exceptionValue = " + std::to_string(value) +
         (side.empty() ? "" : key + "Start = " + at + key + "Stop = " + at) + " }\n";
}

TEST(Cards, AreGivenTheirSettingsAndShownOnTheConsole) {
  RunningRouter router(Exception("Enable KV2 Redundancy Mode", 1) +
                       Exception("Timing Plane", 3, "Output", 6) +
                       Exception("Timing Plane", 2, "Input", 201) +
                       Exception("Force Output Standard", 6, "Input", 2) +
                       Exception("Input Equalisation", 0, "Input", 11));
  // The last two rows mark where the writing ends: register 287 has been set to 0, and 288 was not
  // touched. The three rows of type 55 are the default fan mode, speed and target temperature, 1,
  // 50 and 70, which the NV checks below meet again.
  const struct {
    int slot, type, index, value;
  } registers[] = {
      {kInputSlot, 2, 1, 0x080},  // Equaliser of input 11.
      {kInputSlot, 32, 0, 0x00c},
      {kInputSlot, 32, 1, 0x054},  // Input settings.
      {kInputSlot, 3, 10, 352 / 256},
      {kInputSlot, 3, 11, 352 % 256},  // Offset of plane 1.
      {kInputSlot, 33, 18, 1},         // The spare path protects.
      {kOutputSlot, 32, 5, 0x30c},
      {kOutputSlot, 32, 23, 0x120},  // Output 6, in KV2 mode.
      {kOutputSlot, 34, 56, 0x20c},  // Input 201.
      {kXptSlot, 32, 50, 0x02},
      {kXptSlot, 33, 1, 0x0c},
      {kXptSlot, 34, 0, 0x20},
      {kXptSlot, 55, 0, 1},
      {kXptSlot, 55, 1, 50},
      {kXptSlot, 55, 2, 70},
      {kXptSlot, 57, 0, 0},
      {kXptSlot + 1, 35, 1, 0},
      {71, 33, 287, 0},
      {71, 33, 288, -1},
  };
  for (const auto& [slot, type, index, value] : registers) {
    EXPECT_EQ(router.Written(slot, type, index), value) << slot << ' ' << type << ' ' << index;
  }
  // A new rack has no fan records, and stores the defaults.
  for (const char* line : {"Error reading PRESET_XPT_FAN_MODE use default(Auto)",
                           "Error reading PRESET_XPT_FAN_SPEED use default(50%)",
                           "Error reading PRESET_XPT_TARGET_TEMP use default(70)"}) {
    EXPECT_TRUE(Contains(router.rig.console().text(), line)) << line;
  }

  // Gives the tables something to show: a route on output 1 and an input without a signal.
  router.frame.Take(1, 2);
  router.rig.Control("signal 3 none");
  router.rig.RunFor(1s);
  const std::string text = router.Printed([] {
    std::array<uint8_t, 1> mode;
    std::array<uint8_t, 4> record;
    // nvRead returns the number of bytes read. The mode is a single byte, while speed and
    // temperature are four bytes with the highest first, so 70 is stored as 0, 0, 0, 70.
    EXPECT_EQ(nvRead(mode, PRESET_XPT_FAN_MODE), 1);
    EXPECT_EQ(mode[0], 1);
    EXPECT_EQ(nvRead(record, PRESET_XPT_TARGET_TEMP), 4);
    EXPECT_EQ(record, (std::array<uint8_t, 4>{0, 0, 0, 70}));
    // Mode 0 is a fixed speed, here 80%, with a target of 55. The new speed must be in the NV
    // record as soon as the call returns, and the printed fan mode has to agree.
    pRouter->xpt_fans().SetXptFanControl({0, 80, 55});
    EXPECT_EQ(nvRead(record, PRESET_XPT_FAN_SPEED), 4);
    EXPECT_EQ(record, (std::array<uint8_t, 4>{0, 0, 0, 80}));
    // Cards are counted from 0 here and slots from 1 in this test, hence the - 1.
    EXPECT_EQ(pRouter->GetCardBoardType(kOldInputSlot - 1), 489);
    EXPECT_TRUE(pRouter->cards()[0].inputs.back().IsRedOrMon());

    pRouter->xpt_fans().ShowFanMode();
    dornShowStats();
    using D = RouterDisplays;
    // Calls each display once through a member pointer. The lines expected below are fragments
    // with their exact spaces and tabs, so a changed column width fails here.
    for (auto show :
         {&D::ShowCardInfo, &D::ShowCardAddresses, &D::ShowInputStandards, &D::ShowOutputStandards,
          &D::ShowMainXptOutputStandards, &D::ShowRedXptOutputStandards, &D::ShowRouteTable,
          &D::ShowRedundancyTable, &D::ShowLockTable, &D::ShowOutputPriority, &D::ShowVoltages,
          &D::ShowTemperatures, &D::ShowConfig}) {
      (pRouter->displays().*show)();
    }
  });
  for (const char* line : {
           "Current Fan Mode: Fixed speed 80%\nCurrent Target Temperature = 55\n",
           "1:  0x08       000\t    up(0)    ZOR 3G input [(IP:18 )(SD HD 3G)(RM Red & Mon)]\n",
           "1:  0x44       000\t    down(0)\n",
           "0x 8  10. 20.  0.  9 255.255.255.  0    0.  0.  0.  0   10. 20.  0.255      ZOR 3G",
           "01   0270 1485 No Lock 1485 ",
           "\n03   ---- ---- ",
           "0001: 002 ",
           "0019: MM  MM  ",
           "0037: --- --- ",
           "Frame  1: xpt 0: 1.204 2.502 3.298\n",
           "Frame  1: xpt 4: ----- ----- -----\n",
           "Frame  1: output: 35 35 65535 ",
           " - Redundant XPTS = Auto\n - Frames = 1\n",
       }) {
    EXPECT_TRUE(Contains(text, line)) << line;
  }
  // The new speed has to reach the other crosspoint cards too, not only the one whose defaults
  // were checked above.
  EXPECT_EQ(router.Written(kXptSlot + 3, 55, 1), 80);
  EXPECT_EQ(router.rig.top().starts(), 1);
}

TEST(Cards, OneThatFailsIsDroppedAloneAndDelaysNoTake) {
  RunningRouter router;
  // Kept across the three faults, so that each take asks for another source than the one before.
  // Otherwise a take that did nothing could pass on the old crosspoint.
  int source = 20;
  for (const std::string fault : {"silent", "slow", "babbling"}) {
    SCOPED_TRACE(fault);
    router.rig.Control("card 9 " + fault);
    const Time end = router.rig.now() + 5s;
    while (router.rig.now() < end) {
      const Time sent = router.rig.now();
      router.frame.Take(20, ++source % 500 + 19);
      ASSERT_EQ(router.frame.Trace(20), source % 500 + 19);
      ASSERT_LT(router.rig.now() - sent, 95ms);  // Two frames, and the way there and back.
      // Moves the next take to another point of the video frame, so that the limit is tried
      // against many phases.
      router.rig.RunFor(7ms);
    }
    // Leaves only departures, of which there must be exactly one. A second entry would mean that
    // the bad card had pulled down a neighbour or had come and gone.
    std::erase_if(faults, [](const std::string& text) { return !Contains(text, "departed"); });
    EXPECT_EQ(faults, std::vector<std::string>{"departed 9"});
    router.rig.Control("card 9 sound");
    EXPECT_TRUE(router.Reports("arrived 9"));
    // The next fault starts from a full frame and an empty list.
    router.frame.AwaitCards();
    faults.clear();
  }
}

TEST(Cards, ReportHeatChangedStandardsAndRedundantPaths) {
  RunningRouter router;
  // Sets the simulated temperature of slot 1, gives the firmware time to poll it, and returns what
  // the router reports. The tolerance is set before the reading is taken.
  const auto reading_at = [&](int degrees) {
    router.rig.Control("temperature 1 " + std::to_string(degrees));
    router.rig.RunFor(1500ms);
    uint16_t temperature = 0;
    uint32_t time = 0;
    router.rig.Run([&] {
      pRouter->SetFanTolerance(20);
      pRouter->GetTemperature(0, kOutputSlot - 1, &temperature, &time);
    });
    return temperature;
  };
  EXPECT_EQ(reading_at(59), 59);
  // From 60 degrees the router reports 250 instead of the reading, and with a tolerance of 20 it
  // does so until the card is down to 40. That is why 41 still gives 250 although 59 was reported
  // as it was on the way up.
  EXPECT_EQ(reading_at(60), 250);
  EXPECT_EQ(reading_at(41), 250);
  EXPECT_EQ(reading_at(40), 40);

  router.rig.RunFor(12s);  // The standards first seen count as changes too.
  faults.clear();
  router.rig.Control("signal 1 2970");
  // The pairs bracket a delay. The fault must come between 6 and 8 seconds after the change, and
  // it must clear between 9.5 and 11 seconds after that.
  EXPECT_FALSE(router.Reports("input fault", 6s));
  EXPECT_TRUE(router.Reports("input fault", 2s));
  EXPECT_FALSE(router.Reports("input fault cleared", 9500ms));
  EXPECT_TRUE(router.Reports("input fault cleared", 1500ms));

  // The constants count sources from 0 and the protocol from 1, hence the + 1.
  router.frame.Take(3, kManualRedundant + 1, 'A');
  EXPECT_TRUE(router.Reports("alarm on", 2s));
  router.frame.Take(3, kManualMain + 1, 'A');
  EXPECT_TRUE(router.Reports("alarm off", 2s));
  // The alarm follows the crosspoint within 2 seconds, but the trap is withdrawn only 9 to 11
  // seconds after the alarm has ended.
  EXPECT_FALSE(router.Reports("trap off", 9s));
  EXPECT_TRUE(router.Reports("trap off", 2s));
}

TEST(Monitors, BorrowASparePathAndGiveItBack) {
  // The row of input monitor 1 is misnumbered: its partner would be output 36. Another row
  // names output 36 itself, which lies below the monitor destinations and stays an output.
  RunningRouter router(R"(
      object RouterConfig() { OutputSize = 52 monitorCard = 1 monitorCardType = "ZOR4MON" }
      object InputMonitor(1) { monDst = 37 } object InputMonitor(2) { monDst = 40 }
      object OutputMonitor(2) { monDst = 39 } object InputMonitor(4) { monDst = 44 }
      object OutputMonitor(3) { monDst = 36 })");
  FrameBench& frame = router.frame;
  // Asks the router and checks the card at the same time: while a monitor borrows the path,
  // register 33/18 must be 0, and 1 when the path protects again. Input 575 is counted from 0.
  const auto blocked = [&] {
    bool result = false;
    router.rig.Run([&] { result = pRouter->monitors().IsBlockedByMonitor(575); });
    EXPECT_EQ(router.Written(kOldInputSlot, 33, 18), result ? 0 : 1);
    return result;
  };

  // Output 36 is an ordinary output in spite of the two rows around it. The take on 37 must not
  // disturb its source.
  frame.Take(36, 7);
  frame.Take(37, 1);
  EXPECT_EQ(frame.Interrogate(36), 7);
  EXPECT_FALSE(blocked());

  frame.Take(40, 560);
  EXPECT_TRUE(blocked());
  // Two destinations claim the same path. When 44 lets go, 40 still holds it, so the path may be
  // given back only with the last claim.
  frame.Take(44, 560);
  frame.Take(44, FrameBench::kNoSource);
  EXPECT_TRUE(blocked());
  EXPECT_EQ(frame.Trace(579), 560);  // Monitor output 2, as the hardware numbers it.
  frame.Take(40, FrameBench::kNoSource);
  EXPECT_FALSE(blocked());

  frame.Take(40, 560);
  // An output monitor take on 39 replaces what the input monitor on 40 was showing and so ends its
  // claim. Destination 39 watches output 36, which carries input 7, and so the trace gives 7.
  frame.Take(39, 36);
  EXPECT_FALSE(blocked());
  EXPECT_EQ(frame.Trace(579), 7);

  frame.Take(40, 560);
  // A claim lasts 300 seconds. The time is passed in, so nobody has to wait for it. Less than a
  // second may pass between the take and this call, or 299 seconds more would already be enough to
  // end the claim.
  router.rig.Run([] { pRouter->monitors().StopExpiredClaims(tb_msec64() + 299'000); });
  EXPECT_FALSE(frame.Tallies(40, 65536, 'V', 200ms));
  router.rig.Run([] { pRouter->monitors().StopExpiredClaims(tb_msec64() + 300'000); });
  // When a claim expires, the clients are told that destination 40 has lost its source, and the
  // monitor output goes dark.
  EXPECT_TRUE(frame.Tallies(40, 65536));
  EXPECT_FALSE(blocked());
  EXPECT_EQ(frame.Trace(579), FrameBench::kDark);
}

TEST(Monitors, AClaimOutlastsNeitherAMonthInStandbyNorItsConfiguration) {
  RunningRouter router(R"(
      object RouterConfig() { OutputSize = 52 monitorCard = 1 monitorCardType = "ZOR4MON" }
      object InputMonitor(2) { monDst = 40 })");
  FrameBench& frame = router.frame;
  frame.Take(40, 560);
  // 30 days are 2,592,000,000 ms, more than a signed 32-bit number holds (2,147,483,647). An age
  // computed in 32 bits would turn negative and the claim would stay.
  router.rig.Run([] { pRouter->monitors().StopExpiredClaims(tb_msec64() + 30 * 86'400'000ull); });
  EXPECT_TRUE(frame.Tallies(40, 65536));

  // The new file has no monitor destination that could give the spare path back.
  frame.Take(40, 560);
  // Once the new configuration is active, the old claim must be gone from the router and the card
  // must protect again, although no take has released it.
  frame.Reconfigure(*SmallRouter().card_files["FrameConfig.zeld"]);
  ASSERT_TRUE(router.rig.console().WaitFor("activated new config"));
  frame.AwaitCards();
  router.rig.Run([] { EXPECT_FALSE(pRouter->monitors().IsBlockedByMonitor(575)); });
  EXPECT_EQ(router.Written(kOldInputSlot, 33, 18), 1);
}

TEST(Monitors, TheFirstTakeCanBeMadeToWin) {
  RunningRouter router(Exception("Monitoring Take Options", 1) + R"(
      object RouterConfig() { OutputSize = 52 monitorCard = 1 monitorCardType = "ZOR4MON" }
      object InputMonitor(1) { monDst = 38 } object InputMonitor(2) { monDst = 40 })");
  FrameBench& frame = router.frame;
  frame.Take(38, 30);
  frame.Take(40, 50);
  // Sources 30 and 50 can be monitored together, but 31 clashes with the 30 on destination 38.
  // With this option the later take is refused with .E, and the earlier one stays.
  frame.client.Send(".SV40,31\r");
  EXPECT_TRUE(frame.client.WaitFor(".E\r"));

  // In one frame both pass the check; the one that is written second keeps its old source.
  frame.client.Send(".MV38+40,1+2\r");
  router.rig.RunFor(200ms);
  EXPECT_EQ(frame.Interrogate(40), 2);
  EXPECT_EQ(frame.Interrogate(38), 30);
  EXPECT_EQ(frame.Trace(580), 2);
  EXPECT_EQ(frame.Trace(578), 30);
}

TEST(CardLink, AStandbyOnlyListensAndDrivesAtOnceWhenItGainsControl) {
  sim::RackOptions options = SmallRouter();
  options.controllers = 2;
  KernelRig rig(Firmware::kWhole, options);
  // With the top controller off, the bottom one takes control. When the top one returns, it finds
  // a controller in charge and stays in standby.
  rig.Control("power off top");
  rig.RunFor(25s);
  int requests = 0;
  // Set before the top controller is switched on again, so that a request made during its start is
  // counted too.
  rig.rack().device<sim::CardLink>(0).on_request = [&](const sim::CardRequest&) { ++requests; };
  rig.Control("power on top");
  rig.RunFor(20s);

  rig.Run([] {
    ASSERT_FALSE(IsInControl());
    const uint8_t status_request[] = {0xff, 2, 1, 0, 5, 8};
    // In standby a transaction fails without sending, which the zero count below confirms, while
    // listening still hears the traffic of the other controller.
    EXPECT_FALSE(dornTransact(status_request, {}, 0ms, false));
    EXPECT_TRUE(dornListen(200ms));
  });
  EXPECT_EQ(requests, 0);

  rig.Control("power off bottom");
  rig.Run([] {
    while (!IsInControl()) kthread_sleep_ms(1);
    kthread_sleep_ms(50);
  });
  EXPECT_GT(requests, 0);
}

// A take that waits for its pulse has the link to itself: in the last 2 ms before the pulse, the
// time-out of a status request, no card is asked anything, and between the pulse and the
// crosspoints only the frame counters go out.
TEST(CardLink, IsLeftToTheCrosspointsOfEachPulse) {
  using Kind = sim::CardRequest::Kind;
  constexpr int kFrameCounters = 126;
  struct Request {
    Time at;
    bool counter;
    bool crosspoints;
  };
  // Declared before the router because the hooks below write to these lists for as long as the rig
  // runs.
  std::vector<Request> requests;
  std::vector<Time> pulses;
  RunningRouter router;
  KernelRig& rig = router.rig;
  rig.rack().device<sim::VideoReferences>().ref50.OnPulse([&](sim::FrameClock::Pulse pulse) {
    if (pulse == sim::FrameClock::Pulse::kDecide) pulses.push_back(rig.now());
  });
  rig.rack().device<sim::CardLink>().on_request = [&](const sim::CardRequest& request) {
    requests.push_back({rig.now(), request.kind == Kind::kWrite && request.type == kFrameCounters,
                        request.kind == Kind::kCrosspoints});
  };
  // Most slots are empty, and a status request to one waits out its time-out.
  for (int take = 0; take < 150; ++take) {
    router.frame.client.Send(".SV" + std::to_string(take % 36 + 1) + "," +
                             std::to_string(take % 500 + 2) + "\r");
    // An uneven step, so that the takes arrive at changing distances from the pulse, some of them
    // shortly before it.
    rig.RunFor(37ms);
  }

  int checked = 0;
  for (auto crosspoints = requests.begin(); crosspoints != requests.end(); ++crosspoints) {
    if (!crosspoints->crosspoints) continue;
    // The last pulse at or before the crosspoints is the one the take waited for.
    const auto pulse = std::ranges::upper_bound(pulses, crosspoints->at) - 1;
    ASSERT_GE(pulse, pulses.begin());
    // Walks back from the crosspoints to 2 ms before their pulse. With the pulse at 1000 ms and
    // the crosspoints at 1001 ms, it looks at each request since 998 ms.
    for (auto before = crosspoints; before != requests.begin() && (--before)->at >= *pulse - 2ms;) {
      EXPECT_TRUE(before->counter || before->crosspoints)
          << "at " << (*pulse - before->at) / 1us << " us before pulse " << pulse - pulses.begin();
    }
    ++checked;
  }
  // Without this the loop could pass by finding nothing to check. Fewer than 150 are allowed for.
  EXPECT_GE(checked, 130);
}

TEST(PathTests, PassOnASoundFrameAndFindAStuckPort) {
  RunningRouter router(R"(
      object RouterConfig() { OutputSize = 20 monitorCard = 1 monitorCardType = "ZOR4MON" }
      object OutputMonitor(1) { monDst = 5 } object InputMonitor(1) { monDst = 6 })");
  std::string text = router.Printed([] { EXPECT_TRUE(VideoPathTest(*pRouter, 0, 1, true)); });
  EXPECT_TRUE(Contains(text, "Starting video path test (20 outputs):\n- Routing 1 & 2 step 1\n"));
  EXPECT_EQ(CountOf(text, "- Routing"), 12u);
  EXPECT_FALSE(Contains(text, "ERROR")) << text;

  // Output 3 no longer follows its crosspoint. The same test that has just passed must now fail
  // and name that output with the standard it saw and the one it expected.
  router.rig.Control("stick 1 3");
  text = router.Printed([] { EXPECT_FALSE(VideoPathTest(*pRouter, 0, 1, true)); });
  EXPECT_TRUE(Contains(text, "- ERROR: Output 3 video error (STD 1485 != 270)\n")) << text;

  text = router.Printed([] { SystemMappingTest(*pRouter, 0, 1, 1, 2); });
  EXPECT_TRUE(Contains(text,
                       "OP2: Routing IP1 to OP2 and IP2 to all other outputs\n"
                       "OP3: Routing IP1 to OP3 and IP2 to all other outputs\n"
                       "- ERROR: Output 3 video error"))
      << text;
}

// Puts each word's highest byte first, as RPC messages have it, whatever the host's own order: 7
// becomes 00 00 00 07.
std::string RpcWords(const std::vector<uint32_t>& words) {
  std::string bytes;
  for (const uint32_t word : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(word >> shift);
  }
  return bytes;
}

TEST(CardRpc, TheServerChecksItsArgumentsAndTheClientReadsReplies) {
  RunningRouter router;
  UdpPort& port = router.frame.peer.Udp(17748);
  using Words = std::vector<uint32_t>;
  constexpr uint32_t kOwn = 256;
  // An empty reply stands for no answer at all. Status 4 is the RPC code for arguments that cannot
  // be decoded, and 3 the one for an unknown procedure.
  const Words silence, garbage = {4};
  // Calls for another card get silence, so that only the card addressed answers. Three registers
  // are 6 bytes, padded to two words: a length of 5 or a single data word is garbage. Four times
  // 0x40000001 is 4 in 32 bits, so a size computed that way would look harmless, and the call must
  // still be refused.
  const struct {
    uint32_t procedure;
    Words arguments, reply;  // The reply from its status on.
  } calls[] = {
      {0, {}, {0}},
      {1, {0, 5}, silence},
      {1, {0, kOwn}, {0, 0, kOwn, 0}},
      {19, {0, 0, 0, 0x40000001, 4, 0}, garbage},
      {48, {0, 127, 1, 2, 3}, silence},
      {49, {0, kOwn, 1, 0, 3, 6, 0, 0}, {0}},
      {49, {0, kOwn, 1, 0, 3, 5, 0, 0}, garbage},
      {49, {0, kOwn, 1, 0, 3, 6, 0}, garbage},
      {68, {0, kOwn, 1, 0, 3}, {0, 6, 0, 0}},
      {68, {0, kOwn, 1, 0, 737}, garbage},
      {70, {0, 1, 2, 3, 4, 5, 6}, silence},
      {99, {}, {3}},
  };
  // Drops what the firmware has sent to this port so far, as it would be taken for the first
  // answer.
  port.TakeAll();
  for (const auto& [procedure, arguments, reply] : calls) {
    port.SendTo(kTopAddress, 17748,
                RpcWords({7, 0, 2, 0x20000000, 2, procedure, 0, 0, 0, 0}) + RpcWords(arguments));
    const auto answer = port.Receive(100ms);
    EXPECT_EQ(answer ? answer->data : "",
              reply.empty() ? "" : RpcWords({7, 1, 0, 0, 0}) + RpcWords(reply))
        << procedure;
  }

  // The peer plays a card at its configured address.
  port.OnDatagram([&](const UdpDatagram& call) {
    // Byte 23 is the low byte of the sixth word, the procedure. Procedure 1 is answered with frame
    // 0, card 3, code 5 and a MAC address, any other with 4 bytes of data: the 16-bit values 1 and
    // 2.
    const Words results = call.data[23] == 1 ? Words{0, 3, 5, 1, 2, 3, 4, 5, 6} : Words{4, 0x10002};
    // A reply has to repeat the first word of the call, by which the client recognises it.
    port.SendTo(kTopAddress, 17749,
                call.data.substr(0, 4) + RpcWords({1, 0, 0, 0, 0}) + RpcWords(results));
  });
  router.rig.Run([] {
    CZorCardServer& server = pRouter->card_server();
    CDornRpcClient& client = pRouter->card_rpc_client();
    const in_addr card = MakeAddress(10, 20, 0, 254);
    server.SetCardAddress(0, 3, MakeAddress(10, 20, 1, 254));
    server.SetCardAddress(0, 3, card);
    uint8_t code = 0;
    EXPECT_EQ(client.Status(0, 3, &code), StatusResult::kAnswered);
    EXPECT_EQ(code, 5);
    // The code is read from the answer, but until the server is enabled the card's address remains
    // the broadcast address and is not taken as local.
    EXPECT_EQ(server.GetCardAddress(0, 3), MakeAddress(10, 20, 0, 255));
    EXPECT_FALSE(server.IsCardLocal(card));

    server.Enable();
    // Asked again because the first answer came before Enable. This one teaches the server the
    // card's address and MAC address.
    client.Status(0, 3, &code);
    EXPECT_EQ(server.GetCardAddress(0, 3), card);
    EXPECT_EQ(server.GetMACAddress(0, 3), (CardMacAddress{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(server.IsCardLocal(card));
    EXPECT_FALSE(server.IsCardLocal(MakeAddress(10, 20, 1, 254)));

    std::array<uint16_t, 3> values;
    EXPECT_TRUE(client.ReadRegisters(0, 3, 2, 0, values));
    // Three registers were asked for and two came back. The call still succeeds, and the last
    // value reads 0xffff.
    EXPECT_EQ(values, (std::array<uint16_t, 3>{1, 2, 0xffff}));
  });
}

}  // namespace
}  // namespace zor::test
