// The platform layer, the reload manager, and the tables that stand alone.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "syscon/config/barred_routes.h"
#include "syscon/config/name_table_manager.h"
#include "syscon/config/special_route_maps.h"
#include "syscon/core/sc_nvram.h"
#include "syscon/platform/platform_timer.h"
#include "syscon/sys_cfg_manager.h"
#include "tests/support/kernel_rig.h"
#include "tests/syscon/test_protocol.h"

namespace zor::test {
namespace {

using Platform = CPlatformServices;

// SemaphorePend answers with the index of the semaphore it took, so 1 means second, the one that
// starts with a count. That count is then used up, and the waits after it time out. TimeUntil
// works across the wrap of the 32-bit tick: from 0xfffffffe to 3 is 5, while a moment already past
// gives 0.
TEST(ScPlatform, TimedWaitsTellWhichSemaphoreEndedThem) {
  KernelRig rig;
  rig.Run([] {
    semaphore first;
    semaphore second(1);
    const std::array both = {&first, &second};
    EXPECT_EQ(Platform::SemaphorePend(both, 50), 1);
    const uint32_t start = Platform::GetTickMs();
    EXPECT_FALSE(Platform::SemaphoreWaitTimeout(&first, 0));
    EXPECT_EQ(Platform::SemaphoreWaitEither(&first, &second, 0), Platform::kTimedOut);
    EXPECT_EQ(Platform::SemaphorePend(both, 50), Platform::kTimedOut);
    EXPECT_NEAR(Platform::TickDiff(Platform::GetTickMs(), start), 50, 2);
  });
  EXPECT_EQ(Platform::TimeUntil(0xfffffffe, 3), 5U);
  EXPECT_EQ(Platform::TimeUntil(3, 0xfffffffe), 0U);
}

TEST(ScPlatform, ATimerFiresOncePerStartWhateverStopsCameBefore) {
  struct Counter final : CPlatformTimer {
    void OnTimer() override { ++fired; }
    int fired = 0;
  } timer;
  KernelRig rig;
  rig.Run([&] {
    EXPECT_FALSE(timer.Start(100));
    timer.InitResources();
    timer.Stop();
    timer.Start(100);
    Platform::Sleep(90);
    EXPECT_EQ(timer.fired, 0);
    Platform::Sleep(300);
    EXPECT_EQ(timer.fired, 1);

    timer.Start(100);
    Platform::Sleep(40);
    EXPECT_NEAR(timer.Stop(), 40, 2);
    timer.Start(100);
    // 130 ms have now passed since the start that was stopped. Had that run survived the stop, it
    // would have fired at 100 ms and the count would be 2.
    Platform::Sleep(90);
    EXPECT_EQ(timer.fired, 1);
    Platform::Sleep(300);
    EXPECT_EQ(timer.fired, 2);
  });
}

// The two requests and the load that Start makes itself give three passes, each logged as "aba".
// The sleep in LoadConfig stretches a pass over some milliseconds, so that a request can arrive
// while loading is under way and must still get its own pass.
TEST(ScReload, EveryRequestRunsEveryLoaderInOrder) {
  struct Loader final : ISysCfgLoader {
    Loader(std::string& log, char letter) : log(log), letter(letter) {}
    void LoadConfig() override {
      Platform::Sleep(5);
      log += letter;
    }
    std::string& log;
    char letter;
  };
  std::string log;
  Loader a(log, 'a');
  Loader b(log, 'b');
  KernelRig rig;
  rig.Run([&] {
    KernelRig::Spawn(20, sysCfgRequestLoad);  // Too early: it waits.
    const std::array<ISysCfgLoader*, 4> loaders = {&a, &b, &a, &b};
    CSysCfgManager::Instance()->Start(loaders, true);
    sysCfgRequestLoad();
    Platform::Sleep(200);
  });
  EXPECT_EQ(log, "abaabaaba");
}

std::vector<uint16_t> sram;

TEST(ScNvram, KeepsAValidTableAndResetsAnInterruptedOne) {
  constexpr unsigned kResetMarker = 10;
  sram.assign(14000, 0);
  CScNvram table([](unsigned word) { return sram.at(word); },
                 [](unsigned word, uint16_t value) { sram.at(word) = value; });
  table.Open(false);
  EXPECT_TRUE(table.WriteSource(1743, 7, 5));
  EXPECT_EQ(table.ReadSource(1743, 7), kInvalidSrcDest);
  // Dest 1743 with level 7 is the last cell of 1744 dests by 8 levels: 1743 * 8 + 7 = 13951, which
  // lies 34 words further on, at 13985. After Open(false) a write reports success but leaves the
  // memory alone.
  EXPECT_EQ(sram[13985], 0);

  table.Open(true);
  EXPECT_EQ(std::vector(sram.begin(), sram.begin() + 11),
            (std::vector<uint16_t>{'H', 'R', '7', '3', '0', 'T', 3, 0, 1236, 1, 0}));
  EXPECT_FALSE(table.WriteSource(1744, 0, 5));
  table.WriteSource(1743, 7, 5);
  table.Open(true);
  EXPECT_EQ(sram[13985], 5);

  // A finished table has 0 in this word, as the header above shows. Another value makes Open clear
  // the table, although the rest of the header is still valid.
  sram[kResetMarker] = 85;
  table.Open(true);
  EXPECT_EQ(table.ReadSource(1743, 7), kInvalidSrcDest);
}

TEST(ScTables, BarredLevelsAreStripped) {
  const auto barred = MakeZeroed<CBarredRoutes>();
  KernelRig rig;
  rig.Run([&] {
    barred->Reset();
    barred->Add(5, 10, 1);
    barred->Add(5, 11, 0);
    // Level 1 is the bit kA, so 3 becomes 1. The entry for source 11 bars level 0 and must not
    // touch source 10.
    TLevel levels = kV | kA;
    barred->StripBarredLevels(5, 10, levels);
    EXPECT_EQ(levels, kV);
    EXPECT_TRUE(barred->IsBarred(kScDests, 0, 0));
    barred->Reset();
    EXPECT_FALSE(barred->IsBarred(5, 10, 1));
  });
}

TEST(ScTables, ASpecialRouteIsFittedToEachTake) {
  using Field = CSpecialRouteMaps::Field;
  const auto maps = MakeZeroed<CSpecialRouteMaps>();
  KernelRig rig;
  rig.Run([&] {
    const auto add_map = [&](int map, int first_dest, TSrcDest route_dest, TSrcDest route_source) {
      maps->ResetMap(map);
      maps->SetMapField(map, Field::kFirstDest, first_dest);
      maps->SetMapField(map, Field::kLastDest, first_dest + 4);
      maps->SetMapField(map, Field::kFirstSource, 100);
      maps->SetMapField(map, Field::kLastSource, 109);
      maps->SetMapField(map, Field::kTriggerLevels, kV);
      maps->AddRoute(map, 0, route_dest, route_source, kA);
      maps->Activate(map);
    };
    maps->Reset();
    add_map(0, 10, 10, 7);
    add_map(1, 20, 50, 100);
    // A lone route is fitted to the take. Its dest 10 is the map's first, so a take to 12 moves it
    // by 2, while source 7 lies outside the map's sources and stays. The next lookup must start
    // from the stored route again: moving the fitted 12 by 3 would give 15.
    EXPECT_EQ(maps->Lookup(12, 105, kV)->crosspoint, (TCrosspoint{7, 12, kA}));
    EXPECT_EQ(maps->Lookup(13, 105, kV)->crosspoint, (TCrosspoint{7, 13, kA}));
    EXPECT_EQ(maps->Lookup(21, 105, kV)->crosspoint, (TCrosspoint{105, 72, kA}));
    EXPECT_EQ(maps->Lookup(12, 110, kV), nullptr);
    EXPECT_EQ(maps->Lookup(12, 105, kA), nullptr);

    add_map(2, 30, 30, 7);
    maps->AddRoute(2, 1, 31, 8, kB);
    // With two routes in the map nothing is moved: a take to 33 gets dests 30 and 31 as entered,
    // linked in the order of their index.
    const auto* routes = maps->Lookup(33, 100, kV);
    EXPECT_EQ(routes->crosspoint, (TCrosspoint{7, 30, kA}));
    EXPECT_EQ(routes->next->crosspoint, (TCrosspoint{8, 31, kB}));
  });
}

TEST(ScTables, PooledNameTablesComeBackAndFixedOnesDoNot) {
  const auto names = MakeZeroed<CNameTableManager>();
  KernelRig rig;
  rig.Run([&] {
    names->Init();
    CNameTable* last = nullptr;
    for (size_t i = 0; i < CNameTableManager::kPooledTables; ++i) last = names->AllocNameTable();
    // The system's table is not one of the pool, so releasing it must not make room once the pool
    // is used up.
    names->ReleaseNameTable(names->GetSystemNameTable());
    EXPECT_EQ(names->AllocNameTable(), nullptr);
    names->ReleaseNameTable(last);
    EXPECT_EQ(names->AllocNameTable(), last);
  });
}

}  // namespace
}  // namespace zor::test
