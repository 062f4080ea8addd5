// Takes, tallies, locks and salvos between protocols, with their real threads and queues.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "syscon/config/name_table_manager.h"
#include "syscon/core/device_manager.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/ports/interface_type.h"
#include "tests/support/kernel_rig.h"
#include "tests/syscon/test_protocol.h"

namespace zor::test {
namespace {

// The router takes a repeated tally as news when its port is the pipe. This class shows the pipe's
// kind and number without opening anything.
class PipeLikePort final : public IPortIO {
  void InitResources() override {}
  void Shutdown() override {}
  EPortKind GetPortType() const override { return EPortKind::kSerial; }
  int GetPortNumber() const override { return SerialIndex(kPipeInterface); }
};

// Two clients and a router. Bodies run above the protocols' threads, so a burst of requests is
// queued whole before any of it is sent.
class ScCore : public testing::Test {
 protected:
  // A lower number means a higher priority, so one less than the protocols' threads puts a body
  // above them. What it queues stays there until a call such as Sent lets those threads run.
  static constexpr int kAboveProtocols = CPlatformServices::kThreadPriority - 1;

  void Run(ESystemMode mode, const std::function<void()>& body) {
    rig.Run(
        [&] {
          config->Reset();
          devices->Init();
          names->Init();
          for (TestProtocol* protocol : {&client, &other, &router}) manager->AddToPool(protocol);
          manager->InitResources(config.get(), devices.get(), names.get());
          manager->SetSystemMode(mode);
          Start();
          body();
        },
        120s, kAboveProtocols);
  }

  // Kept apart from Run so that a test can shut the manager down and start it again. The pool
  // hands protocols out in the order in which they were added, so client is the first Brimal and
  // other the second. A restart clears the protocols' settings, which is why the router's levels
  // are set here.
  void Start() {
    for (TestProtocol* protocol : {&client, &other, &router}) {
      ASSERT_EQ(manager->AllocateProtocol(protocol->type()), protocol);
      protocol->Bind(nullptr, manager.get());
      manager->AddProtocol(protocol, nullptr);
    }
    router.SetControlling(true, kScAllLevels);
    manager->Start();
  }

  void Drain() {
    for (TestProtocol* protocol : {&client, &other, &router}) protocol->Sent();
  }

  std::shared_ptr<CScConfig> config = MakeZeroed<CScConfig>();
  std::shared_ptr<CDeviceManager> devices = MakeZeroed<CDeviceManager>();
  std::shared_ptr<CNameTableManager> names = MakeZeroed<CNameTableManager>();
  std::shared_ptr<CProtocolManager> manager = MakeZeroed<CProtocolManager>();
  std::shared_ptr<CRouterMap> map = MakeZeroed<CRouterMap>();
  TestProtocol client;
  TestProtocol other;
  TestProtocol router{EProtocolType::BRIMAL_ROUTER};
  KernelRig rig;
};

TEST_F(ScCore, ScModeAppliesATakeAtOnceAndDrivesTheRouter) {
  Run(ESystemMode::kSc, [&] {
    // SetDestRange counts from 1 and includes both ends, so 1 to 10 means the indices 0 to 9. That
    // is why other hears nothing of destination 10 and sees just level V of the first take.
    // kNoSource prints as 9999.
    other.SetDestRange(1, 10, kV);
    EXPECT_TRUE(client.Take(7, 4, kV | kA));
    EXPECT_TRUE(client.Take(kNoSource, 10, kV));
    EXPECT_EQ(manager->GetOwner(4, 1), &client);
    EXPECT_EQ(client.Sent(), "tally 4<7/3;tally 10<9999/1;");
    EXPECT_EQ(other.Sent(), "tally 4<7/1;");
    EXPECT_EQ(router.Sent(), "take 4<7/3;take 10<9999/1;");

    EXPECT_FALSE(client.Take(kScSources, 4, kV));
    EXPECT_FALSE(client.Take(1, kScDests, kV));
    EXPECT_FALSE(client.Take(1, 4, 0xff00));
    EXPECT_FALSE(other.Take(1, 10, kV));
    EXPECT_FALSE(other.Take(1, 4, kA));
    EXPECT_EQ(router.Sent(), "");
    // What the router shows is not the state in this mode.
    EXPECT_FALSE(router.RouterUpdateUnknownSource(4, kV));
    EXPECT_EQ(manager->GetSource(4, 0), 7);
  });
}

TEST_F(ScCore, BridgeModeWaitsForTheRoutersTally) {
  Run(ESystemMode::kBridge, [&] {
    // In this mode a take goes to the router and leaves the state alone. GetSource stays invalid
    // until the router reports, and that report produces the tallies, for the client that asked as
    // well as for the others.
    EXPECT_TRUE(client.Take(7, 4, kV));
    EXPECT_EQ(router.Sent(), "take 4<7/1;");
    EXPECT_EQ(client.Sent(), "");
    EXPECT_EQ(manager->GetSource(4, 0), kInvalidSrcDest);

    EXPECT_TRUE(other.RouterUpdate(9, 4, kV));  // No router: ignored.
    EXPECT_TRUE(router.RouterUpdate(7, 4, kV));
    EXPECT_EQ(client.Sent(), "tally 4<7/1;");
    EXPECT_EQ(other.Sent(), "tally 4<7/1;");
    EXPECT_EQ(router.Sent(), "");

    // The level that changes nothing is answered; the other goes on.
    EXPECT_TRUE(client.Take(7, 4, kV | kA));
    EXPECT_EQ(client.Sent(), "tally 4<7/1;");
    EXPECT_EQ(router.Sent(), "take 4<7/2;");
    EXPECT_FALSE(router.Take(8, 4, kV));

    // A repeated tally is news only from the pipe.
    router.RouterUpdate(7, 4, kV);
    EXPECT_EQ(other.Sent(), "");
    PipeLikePort pipe;
    router.SetPort(&pipe);
    router.RouterUpdate(7, 4, kV);
    EXPECT_EQ(other.Sent(), "tally 4<7/1;");
    // An answer to an interrogation that repeats the state is no news even from the pipe, unlike
    // the tally above.
    router.RouterInterrogateAck(7, 4, kV);
    EXPECT_FALSE(router.RouterInterrogateAck(kInvalidSrcDest, 4, kV));
    EXPECT_EQ(other.Sent(), "");
  });
}

// The router shows an input that stands for no source of the system. Nobody can be told which, but
// the state no longer names the source before, and the next take of it, whatever its source, goes
// to the router.
TEST_F(ScCore, BridgeModeForgetsASourceThatARouterCannotName) {
  Run(ESystemMode::kBridge, [&] {
    router.RouterUpdate(7, 4, kV | kA);
    Drain();
    EXPECT_FALSE(other.RouterUpdateUnknownSource(4, kV));  // No router.
    EXPECT_TRUE(router.RouterUpdateUnknownSource(4, kV));
    EXPECT_EQ(manager->GetSource(4, 0), kInvalidSrcDest);
    EXPECT_EQ(manager->GetSource(4, 1), 7);
    EXPECT_EQ(client.Sent(), "");
    EXPECT_FALSE(client.Interrogate(4, kV));
    EXPECT_TRUE(client.Interrogate(4, kA));
    EXPECT_EQ(client.Sent(), "reply 4<7/2;");

    EXPECT_TRUE(client.Take(7, 4, kV | kA));
    EXPECT_EQ(client.Sent(), "tally 4<7/2;");
    EXPECT_EQ(router.Sent(), "take 4<7/1;");
    router.RouterUpdate(7, 4, kV);
    EXPECT_EQ(client.Sent(), "tally 4<7/1;");
  });
}

TEST_F(ScCore, TriggerLevelsWidenATakeAndTheLevelShiftMovesIt) {
  Run(ESystemMode::kBridge, [&] {
    // Trigger levels replace the level asked for: V (1) becomes V and A (3), and A, whose entry is
    // empty, becomes nothing, so the second take is not sent. With a shift of -1, mask 3 moves up
    // to 6 on its way to the router. On the way back, A in the report becomes V, and V drops out.
    config->TrigLev[0] = kV | kA;
    config->TrigLev[1] = 0;
    router.SetDestRange(0, 0, kV | kA);
    router.SetControlling(true, kA | kB);
    router.ComputeLevelShift();
    EXPECT_EQ(router.GetLevelShift(), -1);

    client.Take(7, 4, kV);
    client.Take(7, 5, kA);
    EXPECT_EQ(router.Sent(), "take 4<7/6;");
    router.RouterUpdate(7, 4, kV | kA);
    EXPECT_EQ(client.Sent(), "tally 4<7/1;");
  });
}

TEST_F(ScCore, InScModeAReportIsATakeOnlyWhereAllowed) {
  Run(ESystemMode::kSc, [&] {
    // The return value true does not mean that a take was made: without SetUpdatesAsTakes the
    // report is accepted and nothing goes to the router.
    EXPECT_TRUE(client.RouterUpdate(3, 5, kV));
    EXPECT_FALSE(client.RouterLockUpdate(5, kDestLocked));
    EXPECT_EQ(router.Sent(), "");

    client.SetUpdatesAsTakes(true);
    client.RouterUpdate(3, 5, kV);
    EXPECT_EQ(router.Sent(), "take 5<3/1;");
    client.RouterUpdate(3, 5, kA);  // Level V has that source; level A does not.
    EXPECT_EQ(router.Sent(), "take 5<3/2;");
    client.RouterInterrogateAck(3, 5, kB);
    EXPECT_EQ(router.Sent(), "take 5<3/4;");
    client.RouterUpdate(3, 5, kA | kB);
    EXPECT_EQ(router.Sent(), "");
    EXPECT_TRUE(client.RouterLockAck(5, kDestLocked));
    EXPECT_EQ(router.Sent(), "lock 5;");
  });
}

TEST_F(ScCore, InterrogateGroupsLevelsAndSkipsThoseWithoutASource) {
  Run(ESystemMode::kSc, [&] {
    EXPECT_FALSE(client.Interrogate(4, kScAllLevels));
    client.Take(7, 4, kV | kB);
    client.Take(8, 4, kA);
    client.Take(kNoSource, 4, LevelBit(3));
    Drain();
    // Bits outside the system's levels are ignored. V and B share source 7 and come as one reply
    // with mask 5, A has its own with mask 2, and the level set to kNoSource gives none.
    EXPECT_TRUE(client.Interrogate(4, 0xffff));
    EXPECT_EQ(client.Sent(), "reply 4<7/5;reply 4<8/2;");
    EXPECT_FALSE(client.Interrogate(kScDests, kV));
  });
}

TEST_F(ScCore, InScModeALockBlocksEveryoneAndAnyoneUnlocks) {
  Run(ESystemMode::kSc, [&] {
    // The lock also holds against the protocol that set it, and it has no owner: other frees it
    // with a plain LockTake.
    EXPECT_TRUE(client.LockTake(4, kDestLocked));
    EXPECT_FALSE(client.Take(7, 4, kV));
    EXPECT_EQ(router.Sent(), "lock 4;");
    EXPECT_EQ(other.Sent(), "locked 4;");

    other.LockTake(4, kDestFree);
    EXPECT_TRUE(other.Take(7, 4, kV));
    other.LockTake(4, kDestLocked);
    EXPECT_EQ(router.Sent(), "unlock 4;take 4<7/1;lock 4;");
    EXPECT_TRUE(client.IsLocked(4));
  });
}

// The take has been tallied, so the router must not find the destination locked.
TEST_F(ScCore, InScModeALockCannotOvertakeATakeThatWasAccepted) {
  Run(ESystemMode::kSc, [&] {
    other.stalled = true;
    // One record more than the queue holds, so that it is full even after the stalled thread has
    // taken one out.
    for (size_t i = 0; i <= MAX_ACTIVE_UPDATES_PER_PROTOCOL; ++i) client.ReportDeviceStatus(7, 1);
    Drain();
    // Both wait for room in the stalled queue, and the second is the first to run again.
    KernelRig::Spawn(kAboveProtocols + 2, [&] { EXPECT_TRUE(client.Take(7, 4, kV)); });
    Drain();
    // The take waits in a thread below the protocols and the lock in one above them. When room
    // appears the lock would go first, unless the earlier request keeps its place.
    KernelRig::Spawn(kAboveProtocols, [&] { client.LockTake(4, kDestLocked); });
    Drain();
    other.stalled = false;
    kthread_sleep_ms(200);
    EXPECT_EQ(router.Sent(), "take 4<7/1;lock 4;");
  });
}

TEST_F(ScCore, InBridgeModeLocksAndTakesReachTheRouterInOrder) {
  Run(ESystemMode::kBridge, [&] {
    client.LockTake(4, kDestFree);
    client.Take(7, 4, kV);
    client.LockTake(4, kDestLocked);
    client.Take(8, 4, kV);  // The router will refuse this one: it must not replace the first.
    EXPECT_EQ(router.Sent(), "unlock 4;take 4<7/1;lock 4;take 4<8/1;");
    EXPECT_FALSE(client.IsLocked(4));

    router.RouterLockUpdate(4, kDestLocked);
    router.RouterLockAck(4, kDestLocked);
    EXPECT_EQ(client.Sent(), "locked 4;");
    EXPECT_EQ(router.Sent(), "");
    EXPECT_TRUE(client.LockInterrogate(4));
    EXPECT_EQ(client.Sent(), "locked 4;");
  });
}

// The router's report is what the state shows, so for a while after a take it still shows the
// source before. A take of that source must then follow the take, not be answered in its place.
TEST_F(ScCore, InBridgeModeARepeatIsAnsweredAtOnceOnlyWhileNoTakeIsOnItsWay) {
  Run(ESystemMode::kBridge, [&] {
    config->TrigLev[0] = kV | kA;
    router.RouterUpdate(2, 4, kV);
    router.RouterUpdate(2, 6, kV);
    router.RouterUpdate(5, 6, kA);
    Drain();
    // V triggers A, but A of destination 4 has not been reported, and such an unknown level does
    // not stop the repeat from being answered. Destination 6, whose A shows 5, covers the other
    // case below.
    EXPECT_TRUE(client.Take(2, 4, kV));
    EXPECT_EQ(client.Sent(), "tally 4<2/1;");
    EXPECT_EQ(router.Sent(), "");

    // Reported one after the other; then the repeat is one again.
    client.Take(3, 4, kV);
    EXPECT_EQ(router.Sent(), "take 4<3/3;");
    // The state still shows 2, but the take of 3 is on its way. Answering from the state would
    // leave 3 as the final source, so this take has to be sent.
    EXPECT_TRUE(other.Take(2, 4, kV));
    EXPECT_EQ(router.Sent(), "take 4<2/3;");
    EXPECT_EQ(other.Sent(), "") << "its tally will be the router's";
    router.RouterUpdate(3, 4, kV);
    Drain();
    EXPECT_TRUE(client.Take(3, 4, kV)) << "the take of 2 is still on its way";
    EXPECT_EQ(router.Sent(), "take 4<3/3;");
    router.RouterUpdate(2, 4, kV);
    router.RouterUpdate(3, 4, kV);
    Drain();
    client.Take(3, 4, kV);
    EXPECT_EQ(client.Sent(), "tally 4<3/1;");
    EXPECT_EQ(router.Sent(), "");

    // Executed in one frame, which reports only the last: a report that changes nothing ends it.
    client.Take(7, 4, kV);
    client.Take(3, 4, kV);
    router.RouterUpdate(3, 4, kV);
    Drain();
    client.Take(3, 4, kV);
    EXPECT_EQ(client.Sent(), "tally 4<3/1;");

    // V repeats, but A, which V triggers, differs.
    client.Take(2, 6, kV);
    EXPECT_EQ(router.Sent(), "take 6<2/3;");
    router.RouterUpdate(2, 6, kV | kA);
    Drain();
    client.Take(2, 6, kV);
    EXPECT_EQ(client.Sent(), "tally 6<2/1;");
    EXPECT_EQ(router.Sent(), "");

    // A take that the router refuses is never reported. Each repeat is sent, until one comes more
    // than three seconds after the last was sent.
    client.Take(5, 4, kV);
    EXPECT_EQ(router.Sent(), "take 4<5/3;");
    for (int repeat = 0; repeat < 3; ++repeat) {
      EXPECT_TRUE(other.Take(3, 4, kV));
      EXPECT_EQ(router.Sent(), "take 4<3/3;");
      kthread_sleep_ms(2900);
    }
    // The repeats went out 2900 ms apart, inside the limit of three seconds, and each started the
    // time again. Now 2900 + 200 = 3100 ms have passed since the last one was sent, so the next is
    // answered from the state.
    kthread_sleep_ms(200);
    other.Take(3, 4, kV);
    EXPECT_EQ(other.Sent(), "tally 4<3/1;");
    EXPECT_EQ(router.Sent(), "");

    // The time in a router's queue does not count.
    router.stalled = true;
    // The take for destination 5 occupies the stalled router, so the one for destination 4 stays
    // in its queue. Ten seconds later that one has still not been sent, so the repeat of 3 is not
    // answered from the state but replaces 7 in the queue.
    client.Take(9, 5, kV);
    client.Take(7, 4, kV);
    kthread_sleep_ms(10'000);
    other.Take(3, 4, kV);
    router.stalled = false;
    EXPECT_EQ(router.Sent(), "take 5<9/3;take 4<3/3;");
    EXPECT_EQ(other.Sent(), "");

    // The repeat replaced the take before it in the router's queue, so the router reports what the
    // view had: that report is the repeat's tally all the same.
    router.RouterUpdate(3, 4, kV);
    Drain();
    client.Sent();
    other.Sent();
    router.stalled = true;
    client.Take(8, 4, kV);
    other.Take(3, 4, kV);
    router.stalled = false;
    EXPECT_EQ(router.Sent(), "take 4<3/3;");
    // The state had 3 and is told 3, yet both protocols get the tally: other asked for 3, and
    // client learns that its take of 8 did not win.
    router.RouterUpdate(3, 4, kV);
    EXPECT_EQ(other.Sent(), "tally 4<3/1;");
    EXPECT_EQ(client.Sent(), "tally 4<3/1;");
  });
}

TEST_F(ScCore, SalvosFireTheirEntriesOrBelongToTheRouter) {
  Run(ESystemMode::kSc, [&] {
    EXPECT_FALSE(client.Salvo(0));
    // Slots 0 and 1 stay empty and are skipped, and the appended entries follow slot 2, as the
    // order of the takes shows. The entry for kScDests is out of range and gives no take.
    config->GetSalvo(0)->Store(2, {7, 4, kV | kA});
    manager->AppendSalvoEntry(0, {8, kScDests, kV});
    manager->AppendSalvoEntry(0, {9, 5, kV});
    EXPECT_TRUE(client.IsSalvoDefined(0));
    EXPECT_FALSE(client.IsSalvoActive(0));
    EXPECT_TRUE(client.Salvo(0));
    EXPECT_EQ(router.Sent(), "take 4<7/3;take 5<9/1;");
    // A salvo is active while the state matches its entries. The first entry covers V and A of
    // destination 4, so moving A alone to source 1 ends it.
    EXPECT_TRUE(client.IsSalvoActive(0));
    client.Take(1, 4, kA);
    EXPECT_FALSE(client.IsSalvoActive(0));
    Drain();

    // With this setting salvos belong to the router: 300 counts as defined without an entry here,
    // and firing it sends one request and no tallies.
    config->targetZorServer = true;
    EXPECT_TRUE(client.IsSalvoDefined(300));
    EXPECT_TRUE(client.Salvo(300));
    EXPECT_EQ(router.Sent(), "salvo 300;");
    EXPECT_EQ(other.Sent(), "");
  });
}

TEST_F(ScCore, AFullQueueHoldsTheProducerAndLosesNothing) {
  Run(ESystemMode::kSc, [&] {
    // This fills the salvo to its limit, as the refused append shows. It is fired from a thread of
    // its own because the body would otherwise wait for the stalled protocol and could not release
    // it.
    for (TSrcDest dest = 0; dest < kScDests; ++dest) manager->AppendSalvoEntry(0, {1, dest, kV});
    EXPECT_FALSE(manager->AppendSalvoEntry(0, {1, 1, kV}));
    other.stalled = true;
    bool fired = false;
    KernelRig::Spawn(CPlatformServices::kThreadPriority, [&] { fired = client.Salvo(0); });
    kthread_sleep_ms(500);
    EXPECT_FALSE(fired);

    other.stalled = false;
    kthread_sleep_ms(500);
    EXPECT_TRUE(fired);
    EXPECT_EQ(CountOf(other.Sent(), "tally"), kScDests);
    EXPECT_EQ(CountOf(router.Sent(), "take"), kScDests);
  });
}

TEST_F(ScCore, ARestartKeepsTheStateAndNothingElse) {
  Run(ESystemMode::kSc, [&] {
    client.Take(7, 4, kV);
    client.LockTake(4, kDestLocked);
    client.SetOffsets(5, 5);
    manager->Shutdown();
    EXPECT_EQ(manager->GetProtocol(0), nullptr);
    Drain();

    Start();
    // Both Brimal protocols were given back by the shutdown and allocated again by Start, so a
    // third request finds none. Sources and locks survive, but they are not sent out again, and
    // the offsets of client are back to 0.
    EXPECT_EQ(manager->AllocateProtocol(EProtocolType::BRIMAL), nullptr);
    EXPECT_EQ(manager->GetProtocolOfType(1, EProtocolType::BRIMAL), &other);
    EXPECT_EQ(other.Sent(), "");
    EXPECT_EQ(client.runs, 2);
    EXPECT_EQ(client.MapDestIn(1), 1);
    EXPECT_EQ(other.GetSource(4, 0), 7);
    EXPECT_TRUE(other.IsLocked(4));
  });
}

TEST_F(ScCore, OnlyItsOwnerTakesADeviceOffline) {
  Run(ESystemMode::kSc, [&] {
    EXPECT_FALSE(devices->RequestReconfigure(7));
    devices->SetPresent(7);
    // The protocol that last reported a device online owns it. client owns device 7 first, so the
    // offline report from other is ignored. Once other has reported it online, the same report
    // counts, and other stays the owner.
    client.ReportDeviceStatus(7, 1);
    EXPECT_EQ(other.Sent(), "online 7;");
    other.ReportDeviceStatus(7, 0);
    EXPECT_EQ(devices->GetDeviceStatus(7), EDeviceStatus::kOnline);
    other.ReportDeviceStatus(7, 1);
    other.ReportDeviceStatus(7, 0);
    EXPECT_EQ(devices->GetDeviceStatus(7), EDeviceStatus::kOffline);
    EXPECT_EQ(devices->GetOwnerProtocol(7), &other);

    EXPECT_TRUE(devices->RequestReconfigure(7));
    // Reading the request clears it, so the second read returns false.
    EXPECT_TRUE(devices->GetDeviceReconfigureRequired(7));
    EXPECT_FALSE(devices->GetDeviceReconfigureRequired(7));
  });
}

TEST_F(ScCore, RenamingOneEntryLeavesItsNamesakesAlone) {
  Run(ESystemMode::kSc, [&] {
    CNameTable& system = *names->GetSystemNameTable();
    CNameTable& display = *names->GetDisplayNameTable();
    system.Init();
    display.Init();
    // The worst case: both tables full and alike, and then every entry renamed, twice.
    for (int n = 0; n < kScDests; ++n) {
      names->AssignName(system, ENameKind::kDest, n, std::to_string(n));
      names->AssignName(display, ENameKind::kDest, n, std::to_string(n));
    }
    // This compares pointers: equal names in the two tables share one stored text. A rename in one
    // table must therefore not write into the text that the other still uses. In the loop,
    // std::to_string makes the comparison one of contents.
    EXPECT_EQ(system.GetName(ENameKind::kDest, 9), display.GetName(ENameKind::kDest, 9));
    for (TSrcDest n = 0; n < kScDests; ++n) {
      ASSERT_TRUE(client.SetName(ENameKind::kDest, ENameTable::kSystem, n, "first"));
      ASSERT_EQ(display.GetName(ENameKind::kDest, n), std::to_string(n));
      ASSERT_TRUE(client.SetName(ENameKind::kDest, ENameTable::kDisplay, n, "other"));
      ASSERT_TRUE(client.SetName(ENameKind::kDest, ENameTable::kSystem, n, "0123456789AB"));
    }

    client.SetOffsets(0, 100);
    client.SetName(ENameKind::kDest, ENameTable::kDisplay, 5, "moved");
    EXPECT_STREQ(display.GetName(ENameKind::kDest, 105), "moved");
    TName name;
    // With a destination offset of 100, 5 means index 105, whose system name was cut from 12
    // characters to 10. No source has been named since Init, so the same calls for a source fail.
    EXPECT_TRUE(client.GetName(ENameKind::kDest, ENameTable::kSystem, 5, name));
    EXPECT_STREQ(name.data(), "0123456789");
    EXPECT_FALSE(client.GetName(ENameKind::kSource, ENameTable::kSystem, 5, name));
    EXPECT_FALSE(client.SetName(ENameKind::kSource, ENameTable::kSystem, 5, "unnamed"));
  });
}

std::vector<TCrosspoint> All(const TCrosspointList& list) { return {list.begin(), list.end()}; }
using Xpts = std::vector<TCrosspoint>;

TEST(ScMapping, OffsetsNeverWrap) {
  TestProtocol protocol;
  protocol.SetOffsets(-10, 100);
  // A result outside the 16-bit range is refused, not wrapped: 5 + 100 = 105 is fine, but 50 - 100
  // is below 0, and 65500 + 100 would wrap to 64.
  EXPECT_EQ(protocol.MapDestIn(5), 105);
  EXPECT_EQ(protocol.MapDestOut(105), 5);
  EXPECT_EQ(protocol.MapDestOut(50), kInvalidSrcDest);
  EXPECT_EQ(protocol.MapDestIn(kInvalidSrcDest), kInvalidSrcDest);  // Destination "0" on a wire.
  EXPECT_EQ(protocol.MapDestIn(65500), kInvalidSrcDest);
  EXPECT_EQ(protocol.MapSourceIn(5), kInvalidSrcDest);
  EXPECT_EQ(protocol.MapSourceOut(5), 15);
  // kNoSource is a mark and not a number, so it passes without the offset. kNoSource + 10, which
  // the offset of -10 would turn into that mark, is refused.
  EXPECT_EQ(protocol.MapSourceIn(kNoSource), kNoSource);
  EXPECT_EQ(protocol.MapSourceIn(kNoSource + 10), kInvalidSrcDest);
  EXPECT_EQ(All(protocol.MapXptToPhysical(5, 105, kA)), (Xpts{{15, 5, kA}}));
  EXPECT_EQ(All(protocol.MapXptToPhysical(5, 50, kA)), Xpts{});
}

TEST(ScMapping, RefreshStartsAtZeroAndThenCirclesTheWindow) {
  TestProtocol protocol;
  // The range counts from 1, so the window is the indices 2 and 3. The first pass runs from 0 up
  // to 3, and later passes return to 2.
  protocol.SetDestRange(3, 4, kV);
  for (const int expected : {0, 1, 2, 3, 2, 3}) EXPECT_EQ(protocol.NextRefreshDest(), expected);
}

TEST(ScMapping, RouterMapTranslatesLevelByLevelAndDropsWhatItDoesNotKnow) {
  const auto map = MakeZeroed<CRouterMap>();
  map->Reset();
  // The arguments are the logical destination and level, then the physical output and level. V and
  // A of destination 10 thus go crosswise to B and V of output 3, and B goes to A of output 30.
  map->SetDestMapping(10, 0, 3, kB);
  map->SetDestMapping(10, 1, 3, kV);
  map->SetDestMapping(10, 2, 30, kA);
  map->SetSourceMapping(4, 0, 40, kB);
  map->SetSourceMapping(4, 1, 40, kV);
  map->SetSourceMapping(4, 2, 41, kA);
  map->SetSourceMapping(5, 0, 40, kB);  // The way back keeps source 4.
  map->SetSourceMapping(6, 1, 60, kB);
  map->SetDestMapping(20, 0, 21, kB);
  map->SetMonitorOutput(0, 20);
  TestProtocol protocol;
  protocol.SetRouterMap(map.get());

  // Levels that land on the same input and output are merged: V and A become one crosspoint from
  // 40 to 3, and B stays apart.
  EXPECT_EQ(All(protocol.MapXptToPhysical(4, 10, 0xffff)), (Xpts{{40, 3, kB | kV}, {41, 30, kA}}));
  EXPECT_EQ(All(protocol.MapXptToPhysical(kNoSource, 10, kV)), (Xpts{{kNoSource, 3, kB}}));
  EXPECT_EQ(All(protocol.MapXptToPhysical(9, 10, kV)), Xpts{});
  EXPECT_EQ(All(protocol.MapDestToPhysical(10, kB)), (Xpts{{kInvalidSrcDest, 30, kA}}));
  EXPECT_EQ(All(protocol.MapXptToLogical(40, 3, 0xffff)), (Xpts{{4, 10, kV | kA}}));
  EXPECT_EQ(All(protocol.MapXptToLogical(40, 4, kB)), Xpts{});
  EXPECT_EQ(All(protocol.MapXptToLogical(60, 3, kB)), Xpts{});  // Two different logical levels.
  EXPECT_EQ(All(protocol.MapDestToLogical(30, 0xff)), (Xpts{{kInvalidSrcDest, 10, kB}}));

  // A monitor output shows a destination.
  EXPECT_EQ(All(protocol.MapXptToPhysical(10, 20, kV)), (Xpts{{3, 21, kB}}));
  EXPECT_EQ(All(protocol.MapXptToLogical(3, 21, kB)), (Xpts{{10, 20, kV}}));

  // The level goes in as an index from 0 but comes back counted from 1, so B is 2 as an argument
  // and 3 as a result. An output without a mapping keeps its number here, where MapXptToLogical
  // returns nothing.
  EXPECT_EQ(protocol.LogicalToPhysical(4, 10, 0).level, 3);
  EXPECT_EQ(protocol.PhysicalToLogical(40, 3, 2).dest, 10);
  EXPECT_EQ(protocol.PhysicalToLogical(40, 4, 2).dest, 4);
}

// What each logical destination and level hears of a report: {source, dest, level}.
Xpts Reported(const CMappedProtocol& protocol, TSrcDest input, TSrcDest output, TLevel levels) {
  Xpts heard;
  protocol.ForEachReportedLevel(input, output, levels,
                                [&](TCrosspoint logical) { heard.push_back(logical); });
  return heard;
}

// Destinations 1 and 4 share output 7; output 300 carries level A of destination 1 and level V of
// destination 300. Input 12 carries both levels of source 2.
TEST(ScMapping, AReportReachesEveryDestinationOfItsOutputWithTheSourceOfEachLevel) {
  const auto map = MakeZeroed<CRouterMap>();
  map->Reset();
  map->SetDestMapping(1, 0, 7, kV);
  map->SetDestMapping(4, 0, 7, kV);
  map->SetDestMapping(1, 1, 300, kV);
  map->SetDestMapping(300, 0, 300, kV);
  map->SetSourceMapping(2, 0, 12, kV);
  map->SetSourceMapping(2, 1, 12, kV);
  map->SetSourceMapping(3, 1, 13, kV);
  TestProtocol protocol;
  protocol.SetRouterMap(map.get());

  EXPECT_EQ(Reported(protocol, 12, 7, kV), (Xpts{{2, 1, kV}, {2, 4, kV}}));
  // Output 300 serves two destinations on different logical levels, so the source is looked up for
  // each. Input 12 is source 2 on both levels, but input 13 is a source on level A only, so
  // destination 300 is told that its source is unknown.
  EXPECT_EQ(Reported(protocol, 12, 300, kV), (Xpts{{2, 1, kA}, {2, 300, kV}}));
  EXPECT_EQ(Reported(protocol, 13, 300, kV), (Xpts{{3, 1, kA}, {kInvalidSrcDest, 300, kV}}));
  EXPECT_EQ(Reported(protocol, 5, 7, kV),
            (Xpts{{kInvalidSrcDest, 1, kV}, {kInvalidSrcDest, 4, kV}}));
  EXPECT_EQ(Reported(protocol, kNoSource, 7, kV), (Xpts{{kNoSource, 1, kV}, {kNoSource, 4, kV}}));
  // 65536 on the wire: a destination never routed, or a stopped monitor destination.
  EXPECT_EQ(Reported(protocol, kInvalidSrcDest, 7, kV),
            (Xpts{{kInvalidSrcDest, 1, kV}, {kInvalidSrcDest, 4, kV}}));
  EXPECT_EQ(Reported(protocol, kInvalidSrcDest, 300, kV),
            (Xpts{{kInvalidSrcDest, 1, kA}, {kInvalidSrcDest, 300, kV}}));
  EXPECT_EQ(Reported(protocol, 12, 8, kV), Xpts{});
  EXPECT_EQ(Reported(protocol, 12, 7, kA), Xpts{});
  // Unlike ForEachReportedLevel, this gives one answer for a shared output, from the mapping that
  // was set first.
  EXPECT_EQ(All(protocol.MapXptToLogical(12, 300, kV)), (Xpts{{2, 1, kA}}));

  Xpts dests;
  protocol.ForEachLogicalDest(7, kScAllLevels,
                              [&](TCrosspoint logical) { dests.push_back(logical); });
  EXPECT_EQ(dests, (Xpts{{kInvalidSrcDest, 1, kV}, {kInvalidSrcDest, 4, kV}}));
}

// A new map of the local router is told from the last by its digest, which the order of the file
// changes too: the first mapping of a shared output names its reports.
TEST(ScMapping, TheDigestOfAMapChangesWithEveryMappingAndWithTheirOrder) {
  using Build = std::function<void(CRouterMap&)>;
  const auto digest = [](const Build& build) {
    const auto map = MakeZeroed<CRouterMap>();
    map->Reset();
    build(*map);
    return map->Digest();
  };
  const Build base = [](CRouterMap& map) {
    map.SetDestMapping(1, 0, 7, kV);
    map.SetDestMapping(4, 0, 7, kV);
    map.SetSourceMapping(1, 0, 11, kV);
  };
  // The first variant holds the same mappings as base with the two destinations swapped. The
  // others each differ in one thing: a source's input, an output's level, a monitor mark, or a
  // second source on an input already in use.
  const Build variants[] = {
      [](CRouterMap& map) {
        map.SetDestMapping(4, 0, 7, kV);
        map.SetDestMapping(1, 0, 7, kV);
        map.SetSourceMapping(1, 0, 11, kV);
      },
      [&](CRouterMap& map) {
        base(map);
        map.SetSourceMapping(1, 0, 12, kV);
      },
      [&](CRouterMap& map) {
        base(map);
        map.SetDestMapping(4, 0, 7, kA);
      },
      [&](CRouterMap& map) {
        base(map);
        map.SetMonitorOutput(0, 4);
      },
      [&](CRouterMap& map) {
        base(map);
        map.SetSourceMapping(2, 1, 11, kV);
      },
  };
  EXPECT_EQ(digest(base), digest(base));
  for (size_t i = 0; i < std::size(variants); ++i)
    EXPECT_NE(digest(variants[i]), digest(base)) << i;
}

class ScQueue : public testing::Test {
 protected:
  void Run(const std::function<void()>& body) {
    rig.Run([&] {
      queue->InitResources();
      queue->Init(true);
      body();
    });
  }

  std::vector<TUpdateRecord> Pending() {
    std::vector<TUpdateRecord> records;
    for (TUpdateRecord record; queue->PopUpdate(record);) records.push_back(record);
    return records;
  }

  std::shared_ptr<CUpdateManager> queue = MakeZeroed<CUpdateManager>();
  KernelRig rig;
};

TEST_F(ScQueue, NewRecordsSupersedeOlderOnesOfTheirDestination) {
  using enum EUpdateType;
  using Records = std::vector<TUpdateRecord>;
  Run([&] {
    queue->QueueRouteUpdate(5, kV);
    queue->QueueRouteUpdate(6, kV);
    queue->QueueRouteUpdate(5, kA);
    // The second update of 5 absorbs the first, so V and A give mask 3, and the merged record goes
    // to the back, behind 6.
    EXPECT_EQ(Pending(), (Records{{kRouteUpdate, 6, kV, 0, {}}, {kRouteUpdate, 5, 3, 0, {}}}));

    queue->QueueRouteTake(5, kB, 1);
    queue->QueueRouteTake(5, kV | kA, 2);
    queue->QueueRouteTake(5, kA | kB, 3);
    // A later take removes just the levels it covers. The third has A and B: it wipes out the
    // first, which was B, and leaves the second with V.
    EXPECT_EQ(Pending(), (Records{{kRouteTake, 5, kV, 2, {}}, {kRouteTake, 5, 6, 3, {}}}));

    queue->QueueLockTake(5, kDestLocked);
    queue->QueueRouteTake(6, kV, 1);
    queue->QueueLockTake(5, kDestFree);
    EXPECT_EQ(Pending(), (Records{{kRouteTake, 6, kV, 1, {}}, {kLockTake, 5, 0, kDestFree, {}}}));

    // Nothing is merged here: the lock state before the salvo requests is kept beside the one
    // after them, and equal salvo requests both stay, which makes four records.
    queue->QueueLockTake(5, kDestFree);
    queue->QueueSalvoRequest(1);
    queue->QueueSalvoRequest(1);
    queue->QueueLockTake(5, kDestLocked);
    EXPECT_EQ(Pending().size(), 4U);
  });
}

TEST_F(ScQueue, ShutdownReleasesAWaitingProducerAndRefusesLaterOnes) {
  Run([&] {
    for (size_t i = 0; i < MAX_ACTIVE_UPDATES_PER_PROTOCOL; ++i) queue->QueueSalvoRequest(1);
    // The optional tells three outcomes apart: empty while the producer waits, false when it is
    // refused, and true when its record was queued.
    std::optional<bool> queued;
    KernelRig::Spawn(19, [&] { queued = queue->QueueSalvoRequest(2); });
    EXPECT_FALSE(queued.has_value());
    queue->Shutdown();
    EXPECT_EQ(queued, false);
    // This makes room, so the refusal that follows comes from the shutdown and not from a full
    // queue. Init opens the queue again.
    Pending();
    EXPECT_FALSE(queue->QueueSalvoRequest(3));
    queue->Init(true);
    EXPECT_TRUE(queue->QueueSalvoRequest(4));
  });
}

}  // namespace
}  // namespace zor::test
