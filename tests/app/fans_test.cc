// The fans and the alarms.

#include <algorithm>

#include "app/fans/zor_fan_controller.h"
#include "kernel/timer.h"
#include "router/entry_points.h"
#include "sim/frame/fan_tray.h"
#include "storage/nv_store.h"
#include "tests/app/supervised_frame.h"

namespace zor::test {
namespace {

// Checks how raw tachometer words become speeds for each fan type. A word can also mean a standing
// fan, which gives 0, or a speed that cannot be told: 0x8100 gives kUnknownFanSpeed, not 0, so
// callers must keep the two apart.
TEST(FanArithmetic, TachometerWords) {
  EXPECT_NEAR(CFanType4Wire().ToSpeed(0x3100), 15258.79, 0.01);
  EXPECT_EQ(CFanType4Wire().ToSpeed(0x7ff), 0);
  EXPECT_EQ(CFanType4Wire().ToSpeed(0x8100), kUnknownFanSpeed);
  EXPECT_NEAR(CFanTypeBX().ToSpeed(0x4064), 4882.81, 0.01);
  EXPECT_EQ(CFanTypeBX().ToSpeed(0x4000), 0);
  EXPECT_EQ(CFanTypeStd().ToSpeed(1000), 3906);
  EXPECT_EQ(CFanTypeStd().ToSpeed(1), 0);
  EXPECT_EQ(CFanTypeStd().ToSpeed(3840), 0);
}

// Step returns the output and updates the integral in the record it is given. In the first case
// the integral goes from -300 to -300 + 10 x 1 = -290, and the output stays under the limit of 15.
TEST(FanArithmetic, StepIntegratesAndRestsAtItsLimits) {
  CFanControlAlgorithm algorithm;
  algorithm.Init(1000);
  FanControlRecord code{.error = 10, .integral = -300, .upperLimit = 15, .gainIndex = kCodeGains};
  EXPECT_NEAR(algorithm.Step(code, 1).value(), 14.46, 0.001);
  EXPECT_EQ(code.integral, -290);

  FanControlRecord period{.error = 8, .integral = 1130, .upperLimit = 1137, .lowerLimit = 1};
  // The output is held at the upper limit, 1137, and the integral rests at 1137 + 16 = 1153
  // instead of growing with each step.
  EXPECT_EQ(algorithm.Step(period, 2), 1137);
  EXPECT_EQ(period.integral, 2 * 8 + 1137);
  period.gainIndex = 2;
  // Tests for an empty result, not for zero: no gains belong to index 2.
  EXPECT_FALSE(algorithm.Step(period, 1));
}

class Fans : public SupervisedFrame {
 protected:
  static constexpr double kFullSpeed = 12000;

  double Rpm(int fan) { return rig.rack().device<sim::FanTray>().Rpm(fan); }

  // Edits the pending settings and applies them within one Run. A setter without arguments can be
  // passed as a member pointer, since std::function accepts one.
  void Apply(std::function<void(CZORFanController&)> edit) {
    rig.Run([&] {
      edit(GetFanController());
      GetFanController().ApplyPending();
    });
  }

  // A slot has to be emptied before another kind goes in, so this is two commands.
  void Exchange(int fan, const std::string& kind) {
    Work("fan " + std::to_string(fan) + " pull");
    Work("fan " + std::to_string(fan) + " fit " + kind);
  }
};

TEST_F(Fans, ApplyingTheMenuSettingsReportsAFullStore) {
  rig.Run([] {
    static constexpr std::array<uint8_t, 60000> kFiller{};
    NvId id = 4000;
    // Fills the store with ever smaller records. When 60000 bytes no longer fit, 1000 are tried
    // and then single bytes, until not even one byte has room. The refused id is used again for
    // the next size.
    for (const size_t size : {kFiller.size(), size_t{1000}, size_t{1}}) {
      while (nvWrite(std::span(kFiller).first(size), id) == 0) ++id;
    }
    GetFanController().SetPendingTolerance(20);
    EXPECT_EQ(GetFanController().ApplyPending(), -1);
  });
}

TEST_F(Fans, FaultsRaiseTrapsAndEnabledAlarmsCloseTheContact) {
  // A stopped fan is not reported in the first four seconds, but it is within eight. Codes come in
  // pairs for each fan, fault and then recovery: fan 3 has 1174 and 1175, and fan 7, four fans on,
  // has 1182 and 1183.
  EXPECT_EQ(TrapsAfter("fan 3 stop", 4s), Codes{});
  rig.RunFor(4s);
  EXPECT_EQ(manager.TakeTrapCodes(), Codes{1174});
  EXPECT_EQ(TrapsAfter("fan 3 run", 3s), Codes{1175});

  EXPECT_EQ(TrapsAfter("fan 7 pull", 8s), Codes{1162});
  // The trap went out although the contact stays open: traps do not depend on the alarm being
  // enabled, but the contact does.
  EXPECT_FALSE(ContactClosed());
  // ALARM_MAX is one past the last alarm and must be refused. The saved enables are what lets the
  // contact close again after the restart further down.
  rig.Run([] {
    EXPECT_FALSE(alarm_enable(ALARM_MAX));
    for (uint32_t alarm = 0; alarm < ALARM_MAX; ++alarm) EXPECT_TRUE(alarm_enable(alarm));
    EXPECT_TRUE(alarm_save_enables());
  });
  EXPECT_TRUE(Contains(rig.Control("status"), "alarm contacts: closed open"));
  EXPECT_TRUE(Contains(Shown(alarm_show), "3: Fan missing          = Active [Enabled]\n"));

  // One that is found standing has ten seconds to spin up.
  Work("fan 7 fit");
  // Fitting the fan clears its three faults at once: missing (1162 before, 1163 now), stopped
  // (1183) and air temperature (1203). The new stop is not reported yet.
  EXPECT_EQ(TrapsAfter("fan 7 stop", 10s), (Codes{1163, 1183, 1203}));
  EXPECT_FALSE(ContactClosed());
  rig.RunFor(5s);
  EXPECT_EQ(TrapsAfter("fan 7 run", 3s), (Codes{1182, 1183}));

  // The limit lies between the two readings: 51 degrees raises the fault and 50 clears it.
  EXPECT_EQ(TrapsAfter("air 10 51", 8s), Codes{1208});
  EXPECT_TRUE(ContactClosed());
  EXPECT_EQ(TrapsAfter("air 10 50", 2s), Codes{1209});
  EXPECT_FALSE(ContactClosed());

  // Heated before the restart, so the alarm has to be found from a condition that already stands,
  // with the enables read back from the store.
  Work("temperature 2 60");
  Restart();
  EXPECT_TRUE(rig.RunUntil([&] { return ContactClosed(); }, 20s, 100ms));
  EXPECT_TRUE(Contains(Shown(alarm_show), "2: Card Over Temp       = Active [Enabled]\n"));
  Work("temperature 2 35");
  EXPECT_TRUE(rig.RunUntil([&] { return !ContactClosed(); }, 5s, 100ms));
}

TEST_F(Fans, AWarningBlinksUnlessAnAlarmOrStandbyOverridesIt) {
  // Samples the contact once a second for four seconds: '#' is closed and '.' is open, so a steady
  // alarm reads "####".
  const auto next_seconds = [&] {
    std::string seen;
    for (int second = 0; second < 4; ++second) {
      rig.RunFor(1s);
      seen += ContactClosed() ? '#' : '.';
    }
    return seen;
  };
  rig.Run([] {
    alarm_enable(kAlarmRedundantXpt);
    alarm_enable(kAlarmHardwareFailure);
    alarm_activate(kAlarmHardwareFailure);
  });
  frame.Take(5, /*manual, redundant=*/2, 'A');
  rig.RunFor(4s);
  EXPECT_EQ(next_seconds(), "####");
  // With the hardware failure gone the redundancy alarm is left alone, and it blinks instead of
  // holding the contact closed.
  rig.Run([] { alarm_clear(kAlarmHardwareFailure); });
  EXPECT_EQ(next_seconds(), ".#.#");
  // Out of control the contact stays open, although the redundancy alarm has not been cleared.
  SetInControlFlag(false);
  EXPECT_EQ(next_seconds(), "....");
}

// The card link raises the redundancy alarm. It must not wait while a thread of low priority that
// holds the alarms' lock is kept from the processor by busier ones.
TEST_F(Fans, TheCardLinkNeverWaitsLongForTheAlarms) {
  constexpr int kCardLinkPriority = 18;
  constexpr int kBusyPriority = 20;
  uint64_t longest_us = 0;
  rig.Run([&] {
    bool done = false;
    alarm_activate(kAlarmHardwareFailure);
    // Toggles the enable without a pause, so that this thread is likely to hold the alarms' lock
    // whenever it loses the processor.
    KernelRig::Spawn(KernelRig::kTestPriority, [&] {
      while (!done) {
        alarm_enable(kAlarmHardwareFailure);
        alarm_disable(kAlarmHardwareFailure);
      }
    });
    KernelRig::Spawn(kBusyPriority, [&] {
      while (!done) {
        kthread_sleep_ms(1);
        cpu_delay_loops(2'000'000);
      }
    });
    KernelRig::Spawn(kCardLinkPriority, [&] {
      // The sleeps run from 3 to 9 ms, so the calls fall at different points of the busy thread's
      // cycle. Alternating the state makes each call a real change.
      for (int round = 0; round < 40; ++round) {
        kthread_sleep_ms(3 + round % 7);
        const uint64_t start = tb_usec64();
        alarm_set_active(kAlarmRedundantXpt, round % 2 == 0);
        longest_us = std::max(longest_us, tb_usec64() - start);
      }
      done = true;
    });
    while (!done) kthread_sleep_ms(10);
    // The threads refer to `done` on this stack, so they need time to see it and leave their loops
    // before it goes away.
    kthread_sleep_ms(50);
    alarm_clear(kAlarmHardwareFailure);
  });
  // The bound is on the worst of the 40 rounds, as one long wait is enough to fail.
  EXPECT_LT(longest_us, 1000u);
}

TEST_F(Fans, EveryKindIsFoundAndShown) {
  const char* const kinds[] = {"bx", "2wire", "std", "old-2wire", "old-std"};
  // Fan 2 gets "bx" and so on up to fan 6 with "old-std". Fans 1, 7 and 9 keep the four-wire kind
  // they came with.
  for (int fan = 2; fan <= 6; ++fan) Exchange(fan, kinds[fan - 2]);
  Work("fan 8 pull");
  Work("fan 9 stop");
  Work("fan 5 stop");
  Work("air 1 -3");
  rig.RunFor(16s);
  EXPECT_TRUE(Contains(Shown([] { GetFanController().ShowFanSpeeds(); }),
                       "Maximum Fan speed reported is 11982\n"
                       "Fan   Speed(RPM)          Type          Protocol\n"
                       " 01     11982             4wire     Advanced\n"
                       " 02      6028,  6028       BX        Advanced\n"
                       " 03    running            2wire     Advanced\n"
                       " 04      5001             std       Advanced\n"
                       " 05    stopped            2wire     Original TQ2\n"
                       " 06      5001             std       Original Standard\n"
                       " 07     11982             4wire     Advanced\n"
                       " 08    missing            None      Unknown\n"
                       " 09    Err(     0)        4wire     Advanced\n"));
  EXPECT_TRUE(Contains(Shown([] { GetFanController().ShowFanTemperatures(); }),
                       " 01    -3\n 02    25\n 03    25\n 04    Unknown\n"));
  // Neither a missing sensor nor a standing "2wire" is a fault: fans 1, 8 and 9 are all.
  Codes traps = manager.TakeTrapCodes();
  // Sorted because the order of the reports is not part of the test. The codes are fan 8 missing
  // (1164), fan 9 stopped (1186) and the cold air at fan 1 (1190).
  std::ranges::sort(traps);
  EXPECT_EQ(traps, (Codes{1164, 1186, 1190}));

  // A fan that cannot be controlled keeps all at full speed.
  Apply(&CZORFanController::SetPendingActiveMode);
  rig.RunFor(10s);
  EXPECT_NEAR(Rpm(1), kFullSpeed, 1);
}

TEST_F(Fans, ActiveControlSettlesAHotCardAtItsTargetAndSurvivesARestart) {
  Apply([](CZORFanController& fans) {
    fans.SetPendingActiveMode();
    fans.SetPendingTolerance(15);
  });
  // The mode and the tolerance must come back from the store, since the restart discards what was
  // applied in memory.
  Restart();
  const std::string mode = Shown([] { GetFanController().ShowFanMode(); });
  EXPECT_TRUE(Contains(mode, "active control mode")) << mode;
  EXPECT_TRUE(Contains(mode, "Tolerance Temperature = 15")) << mode;
  rig.RunFor(60s);
  const double cool = Rpm(1);
  ASSERT_LT(cool, 0.8 * kFullSpeed);

  // The card's limit is 60 degrees, and it takes nine tenths of full speed to hold it at 45.
  Work("heat 9 18");
  rig.RunFor(10s);
  double peak = 0;
  // Watches 48 samples for overshoot: the speed may climb, but it must not drop 100 rpm or more
  // below its highest value so far.
  for (int second = 0; second < 240; second += 5) {
    rig.RunFor(5s);
    peak = std::max(peak, Rpm(1));
    ASSERT_GT(Rpm(1), peak - 100) << "it swings back after " << second << " s";
  }
  rig.RunFor(20s);
  // Settled means back at the peak itself, near 0.9 x 12000 = 10800 rpm, with the card at 60 - 15
  // = 45 degrees.
  EXPECT_NEAR(Rpm(1), peak, 10);
  EXPECT_NEAR(peak, 0.9 * kFullSpeed, 400);
  EXPECT_EQ(frame.backplane.CardIn(9)->temperature, 45);
  // Fan 6 belongs to another row and must not follow the hot card's row.
  EXPECT_LT(Rpm(6), cool);

  // A failed fan sends its own row to full speed.
  Work("fan 10 stop");
  rig.RunFor(10s);
  EXPECT_NEAR(Rpm(6), kFullSpeed, 10);
  EXPECT_NEAR(Rpm(1), peak, 10);
}

TEST_F(Fans, TheTimeInStandbyIsNotIntegrated) {
  Apply(&CZORFanController::SetPendingActiveMode);
  rig.RunFor(2s);
  rig.Run([&] {
    SetInControlFlag(false);
    kthread_sleep_for(20s);
    SetInControlFlag(true);
    // Steps once by hand, right after control returns. The expected period is 2 x 5 for the margin
    // plus an integral of 1 + 5 x 1, so 16; counting the 20 seconds of standby would add another
    // 100.
    GetFanController().ControlStep();
    // From full speed, with a margin of 5 degrees for one second.
    EXPECT_EQ(rig.top().device<sim::Fpga>().Register(FPGA_FAN_SPEED), 2 * 5 + (1 + 5u));
  });
}

TEST_F(Fans, AnOlderFanIsNotMissedAtTheFirstTakeover) {
  Exchange(4, "old-2wire");
  rig.Run([] {
    // With this alarm enabled, a fan wrongly taken for missing would close the contact, which is
    // what the test watches for.
    alarm_enable(kAlarmFanMissing);
    SetInControlFlag(false);
    GetFanController().Init(pRouter);
  });
  rig.RunFor(26s);
  ASSERT_FALSE(IsInControl());
  SetInControlFlag(true);
  EXPECT_FALSE(rig.RunUntil([&] { return ContactClosed(); }, 8s, 100ms));
  // The controller counts fans from 0 and the rig's commands from 1, so this is fan 4.
  EXPECT_TRUE(GetFanController().IsFanPresent(3));
}

TEST_F(Fans, AFixedSpeedRisesWhileItsRowIsHotAndNeverFallsByItself) {
  // Speeds run in a straight line from 3200 rpm at code 0 to 12000 at code 15, so code 1 is about
  // 3787. The setting counts from 1: fixed speed 1 is code 0.
  const auto speed_of_code = [](int code) { return 3200 + (kFullSpeed - 3200) * code / 15; };
  Apply([](CZORFanController& fans) { fans.SetPendingFixedSpeed(1); });
  Work("temperature 41 41");
  rig.RunFor(70s);
  Work("temperature 41 35");
  rig.RunFor(60s);
  // Card 41 heats the row of fan 6, which went up by one step and stayed there after the card
  // cooled. The row of fan 5 never moved.
  EXPECT_NEAR(Rpm(5), speed_of_code(0), 10);
  EXPECT_NEAR(Rpm(6), speed_of_code(1), 10);
  EXPECT_EQ(manager.TakeTrapCodes(), Codes{});

  // The raised speed is not stored, so a restart goes back to the setting.
  Restart();
  rig.RunFor(8s);
  EXPECT_NEAR(Rpm(6), speed_of_code(0), 10);
}

}  // namespace
}  // namespace zor::test
