// The product's SNMP variables and traps.

#include <algorithm>
#include <sstream>

#include "app/mib/faults.h"
#include "app/mib/var_proxy.h"
#include "kernel/timer.h"
#include "net/ether/arp.h"
#include "storage/nv_store.h"
#include "tests/app/supervised_frame.h"

namespace zor::test {
namespace {

using namespace std::string_literals;

const std::string kSysName = "1.3.6.1.2.1.1.5.0";
const std::string kController = "1.3.6.1.4.1.99917.50.58";
const std::string kFcDesc = kController + ".3.1.0";

// Makes a function from row to variable name by appending the row to the column. It keeps just the
// pointer, so it must be given a string literal or other text that lasts.
auto Column(const char* column) {
  return [column](int row) { return kController + column + std::to_string(row); };
}
const auto CardAddress = Column(".3.10.1.3.");
const auto CardStatus = Column(".3.10.1.4.");
const auto CardDepartures = Column(".3.10.1.5.");
const auto XptIndex = Column(".3.13.1.1.");
// 0 while the main path is in use and 1 for the redundant one. A set is carried out as a take.
const auto XptInUse = Column(".3.13.1.2.");
// Setting 1 hands the choice of path to the controller, after which a set of XptInUse for that
// output fails.
const auto RedXptCtl = Column(".3.13.1.3.");
// 1 lets the fault send its trap and 0 mutes it. The row of a card's fault is its slot plus 3:
// slot 1 is row 4.
const auto FltTx = Column(".4.1.1.2.");
// Read-only, and kept up to date even while the trap of the same row is muted.
const auto FltPres = Column(".4.1.1.3.");

// With `outputs` rows of crosspoints.
constexpr size_t Variables(size_t outputs) {
  // The sum of columns times rows over the tables, plus 26. The 74 rows are the cards, the 139 the
  // faults. With 34 outputs it gives 961 + 102 = 1063.
  return 26 + 6 * 74 + 5 * 10 + 6 * 4 + 3 * outputs + 3 * 139;
}

TEST(MibScalar, KeepsTheZerosOfAnAddress) {
  // The explicit length matters: the first byte is zero, so a plain C string would be empty.
  constexpr std::string_view kMac("\0\x1a\0\0\2\0", 6);
  VarProxyStrRW scalar;
  scalar.Init(kMac);
  SnmpValue value;
  EXPECT_EQ(scalar.Get(value, {}), SnmpResult::kOk);
  EXPECT_EQ(AsText(value.bytes()), kMac);
}

// It keeps 31 characters, and refuses a longer text rather than cut it.
TEST(MibScalar, ATextLongerThanItKeepsIsRefusedAndChangesNothing) {
  VarProxyStrRW scalar;
  scalar.Init("before");
  // The whole length decides, not the part before a zero byte: 31 + 1 + 13 = 45 bytes are refused
  // although 31 stand before the zero, while 3 + 1 + 27 = 31 are accepted and kept as "ABC".
  const std::pair<std::string, SnmpResult> writes[] = {
      {std::string(31, 'a'), SnmpResult::kOk},
      {std::string(32, 'b'), SnmpResult::kBadValue},
      {std::string(250, 'c'), SnmpResult::kBadValue},
      {"", SnmpResult::kOk},
      {std::string(31, 'd') + '\0' + "after the end", SnmpResult::kBadValue},
      {"ABC" + std::string(1, '\0') + std::string(200, 'D'), SnmpResult::kBadValue},
      {"ABC" + std::string(1, '\0') + std::string(27, 'E'), SnmpResult::kOk}};
  std::string kept = "before";
  for (const auto& [text, result] : writes) {
    SnmpValue value;
    value.SetText(text);
    EXPECT_EQ(scalar.Set(value, {}), result) << text.size();
    // Without a zero byte find() gives npos, and substr() then takes the whole text.
    if (result == SnmpResult::kOk) kept = text.substr(0, text.find('\0'));
    scalar.Get(value, {});
    EXPECT_EQ(AsText(value.bytes()), kept) << text.size();
  }
}

using Mib = SupervisedFrame;

TEST_F(Mib, TheSystemGroupRefusesATextLongerThanItKeeps) {
  for (const std::string& name : {"1.3.6.1.2.1.1.4.0"s, kSysName, "1.3.6.1.2.1.1.6.0"s}) {
    const SnmpData before = manager.Get(name);
    const std::vector<SnmpBinding> set = {{name, std::string(250, 'x')}};
    // Exchange() gives the whole response, so this also checks that the error index is 1 and that
    // the refused binding comes back unchanged.
    EXPECT_EQ(manager.Exchange(MakeSnmpRequest(SnmpVerb::kSet, manager.community, set)),
              (SnmpResponse{kBadValue, 1, set}))
        << name;
    EXPECT_EQ(manager.Get(name), before) << name;
    EXPECT_EQ(manager.Set({{name, std::string(31, 'y')}}), kNoError) << name;
    EXPECT_EQ(manager.Get(name), SnmpData(std::string(31, 'y'))) << name;
  }
}

// Only what stands before a zero byte is kept, whatever the length; and the answer echoes that.
TEST_F(Mib, ATextWithAZeroByteIsMeasuredWholeAndEchoedAsKept) {
  const std::string name = "1.3.6.1.2.1.1.4.0";
  const std::string cut = "ABC" + std::string(1, '\0');
  const std::vector<SnmpBinding> long_set = {{name, cut + std::string(200, 'D')}};
  const SnmpData before = manager.Get(name);
  EXPECT_EQ(manager.Exchange(MakeSnmpRequest(SnmpVerb::kSet, manager.community, long_set)),
            (SnmpResponse{kBadValue, 1, long_set}));
  EXPECT_EQ(manager.Get(name), before);

  // Once alone and once with a binding behind it: the first value shrinks from six bytes to three
  // in the answer, and the second must still be encoded correctly after it.
  for (const std::vector<SnmpBinding>& set :
       {std::vector<SnmpBinding>{{name, cut + "DE"}},
        std::vector<SnmpBinding>{{name, cut + "DE"}, {kSysName, "Frame 2"}}}) {
    // Has two entries in either case. For the single binding the second is a copy of the first,
    // which the range below leaves out.
    const std::vector<SnmpBinding> kept = {{name, SnmpData("ABC")}, set.back()};
    EXPECT_EQ(manager.Exchange(MakeSnmpRequest(SnmpVerb::kSet, manager.community, set)),
              (SnmpResponse{kNoError, 0, {kept.begin(), kept.begin() + set.size()}}))
        << set.size();
    EXPECT_EQ(manager.Get(name), SnmpData("ABC"));
  }
}

TEST_F(Mib, AWriteThatCannotBeStoredFails) {
  rig.Run([] {
    NvId id = 20000;
    // Fills the store with ever smaller records, from 16384 bytes down to one, until not even a
    // single byte fits. The identifier goes up after each success, so that every record takes new
    // room instead of replacing one.
    for (size_t size = 0x4000; size > 0; size /= 2) {
      while (nv_store(id, std::vector<uint8_t>(size), 60s, 60s) == 0) ++id;
    }
  });
  EXPECT_EQ(manager.Set({{kFcDesc, "Studio 2"}}), kGenErr);
  EXPECT_EQ(manager.Set({{FltTx(1), 0}}), kGenErr);
  // The failed write must not have changed the value in memory either.
  EXPECT_EQ(manager.Get(FltTx(1)), SnmpData(1));
}

TEST_F(Mib, CardsReportTheirComingAndGoing) {
  // Rows 73 and 74 stand for the two controllers, and the rows from 1 for the card slots.
  EXPECT_EQ(manager.Get(CardAddress(73)), SnmpData("10.20.0.201"));
  EXPECT_EQ(manager.Get(CardStatus(74)), SnmpData(0));
  EXPECT_EQ(TrapsAfter("pull 1", 5s), Codes{1006});
  EXPECT_EQ(manager.Get(CardAddress(1)), SnmpData("Card Missing"));
  EXPECT_EQ(manager.Get(CardStatus(1)), SnmpData(1));
  EXPECT_EQ(manager.Get(FltPres(4)), SnmpData(1));
  Work("fit 1");
  frame.AwaitCards();
  const Codes traps = manager.TakeTrapCodes();
  // A card that returns may cause other traps too, so just this code is counted, and it must come
  // once.
  EXPECT_EQ(std::ranges::count(traps, 1007), 1) << testing::PrintToString(traps);
  EXPECT_EQ(manager.Get(CardStatus(1)), SnmpData(2));
  // Counts departures, so it stays at 1 after the card is back.
  EXPECT_EQ(manager.Get(CardDepartures(1)), SnmpData(1));
  EXPECT_EQ(manager.Get(FltPres(4)), SnmpData(0));
}

// A quiet manager drops out of the ARP table after 15 minutes, so this is the usual case.
TEST_F(Mib, ABurstOfTrapsWaitsForArpAndAbsentManagersUseUpNoBuffers) {
  rig.Run([] {
    // Forgets the manager's hardware address, so the four traps that follow have to wait for an
    // ARP answer. They must arrive complete and in order.
    arp_delete(MakeAddress(10, 20, 0, 254));
    snmpSetControlFault(false);
    snmpSetControlFault(true);
  });
  rig.RunFor(100ms);
  EXPECT_EQ(manager.TakeTrapCodes(), (Codes{1001, 1276, 1000, 1277}));

  rig.Run([] {
    TrapDestinations absent;
    // Fills the list with hosts that do not answer, so that packets to them stay queued for ARP.
    for (uint8_t host = 240; !absent.full(); ++host) absent.push_back(MakeAddress(10, 20, 0, host));
    ApplyTrapDestinations(absent);
    const int spare = m_free_count();
    for (int slot = 1; slot <= 72; ++slot) snmpSetCardFault(slot, true);
    // While the 72 faults wait for those hosts, at least half of the buffers must stay free for
    // other traffic. After 1.1 seconds the waiting packets must have given theirs back.
    EXPECT_GE(m_free_count(), spare / 2);
    kthread_sleep_for(1100ms);
    EXPECT_GE(m_free_count(), spare);
  });
}

TEST_F(Mib, AChangedInputIsAPulse) {
  EXPECT_EQ(TrapsAfter("signal 19 1485", 8s), Codes{1214});
  // The fault clears by itself: nothing is done to the signal between the two codes.
  rig.RunFor(12s);
  EXPECT_EQ(manager.TakeTrapCodes(), Codes{1215});
}

TEST_F(Mib, SettingsOutliveARestartAndAMutedFaultIsStillNoted) {
  EXPECT_EQ(manager.Set({{FltTx(5), 0}, {kFcDesc, "Studio 2"}, {kSysName, std::string(31, 'n')}}),
            kNoError);
  EXPECT_EQ(manager.Get(kSysName), SnmpData(std::string(31, 'n')));
  rig.Run([] {
    // One character longer than is kept. After the restart the manager gets its answer with the
    // first 15.
    EXPECT_TRUE(SaveSnmpCommunities("sixteen-letters!", "writer"));
    EXPECT_TRUE(SaveSnmpTrapCommunity("listener"));
  });
  // Drops the traps sent so far, so that the list read after the restart begins with those of the
  // start.
  manager.TakeTraps();
  Restart();

  const std::vector<SnmpTrap> traps = manager.TakeTraps();
  ASSERT_GE(traps.size(), 6u);
  // Generic trap 0 is a cold start. It comes twice, before the controller's own traps.
  for (const int i : {0, 1}) {
    EXPECT_EQ(traps[i].enterprise, "1.3.6.1.4.1.8072.3.2.255");
    EXPECT_EQ(traps[i].generic, 0);
  }
  EXPECT_EQ(traps[2].enterprise, kController + ".5.1");
  EXPECT_EQ(traps[2].community, "listener");
  EXPECT_EQ((Codes{traps[2].specific, traps[3].specific, traps[4].specific, traps[5].specific}),
            (Codes{1001, 1276, 1000, 1277}));

  // The old community gets no answer at all, which reads as empty data.
  EXPECT_EQ(manager.Get(kSysName), SnmpData());
  manager.community = "sixteen-letters";
  // Unlike the description, the system name is back at its default: the set was accepted but
  // lasted only until the restart.
  EXPECT_EQ(manager.Get(kSysName), SnmpData("ZOR-FC"));
  EXPECT_EQ(manager.Get(kFcDesc), SnmpData("Studio 2"));
  rig.RunFor(60s);
  manager.TakeTraps();
  // Slot 2 belongs to fault row 5, muted before the restart. The pull sends nothing, yet the fault
  // is marked present.
  EXPECT_EQ(TrapsAfter("pull 2", 5s), Codes{});
  EXPECT_EQ(manager.Get(FltPres(5)), SnmpData(1));

  manager.community = "writer";
  // An empty description brings the default back.
  EXPECT_EQ(manager.Set({{kFcDesc, ""}}), kNoError);
  EXPECT_EQ(manager.Get(kFcDesc), SnmpData("ZOR 3G"));
}

TEST_F(Mib, RedundancyModesAreTakesAndARefusedSetChangesNothing) {
  // The redundant path is one above the main path, and automatic is three above manual.
  enum Mode { kManualMain = 1, kManualRedundant = 2, kAutoMain = 4, kAutoRedundant = 5 };
  frame.Take(5, kManualMain, 'A');
  EXPECT_EQ(manager.Set({{XptInUse(5), 1}}), kNoError);
  EXPECT_TRUE(frame.Tallies(5, kManualRedundant, 'A'));
  EXPECT_EQ(manager.Set({{RedXptCtl(5), 1}}), kNoError);
  // The switch to automatic keeps the path in use, so mode 2 becomes 5 and not 4.
  EXPECT_TRUE(frame.Tallies(5, kAutoRedundant, 'A'));
  EXPECT_EQ(manager.Get(XptInUse(5)), SnmpData(1));
  EXPECT_EQ(manager.Get(RedXptCtl(5)), SnmpData(1));
  rig.RunFor(15s);
  EXPECT_EQ(manager.TakeTrapCodes(), (Codes{1210, 1211}));

  frame.Take(6, kManualMain, 'A');
  frame.Take(7, kAutoMain, 'A');
  // One case for each reason to refuse: an output under automatic control, rows that do not exist,
  // a value other than 0 or 1, a text of 16 characters and a read-only variable.
  const std::pair<SnmpBinding, int> refusals[] = {
      {{XptInUse(7), 1}, kGenErr},        // The controller chooses its path.
      {{RedXptCtl(37), 1}, kNoSuchName},  // The router has no such output.
      {{FltTx(2), 2}, kBadValue},        {{kFcDesc, std::string(16, 'x')}, kBadValue},
      {{FltTx(140), 0}, kNoSuchName},    {{FltPres(1), 0}, kNoSuchName}};
  for (const auto& [refused, status] : refusals) {
    EXPECT_EQ(manager.Set({refused}), status) << refused.name;
    // The refused binding comes last, behind four that are good by themselves. If sets were
    // applied one by one, those four would show in the reads after the loop.
    EXPECT_EQ(
        manager.Set({{kSysName, "x"}, {kFcDesc, "x"}, {FltTx(1), 0}, {XptInUse(6), 1}, refused}),
        status);
  }
  // Gives a take that was wrongly started time to reach the router before the modes are read.
  rig.RunFor(500ms);
  EXPECT_EQ(manager.Get(kSysName), SnmpData("ZOR-FC"));
  EXPECT_EQ(manager.Get(kFcDesc), SnmpData("ZOR 3G"));
  EXPECT_EQ(manager.Get(FltTx(1)), SnmpData(1));
  EXPECT_EQ(frame.Interrogate(6, 'A'), kManualMain);
  EXPECT_EQ(frame.Interrogate(7, 'A'), kAutoMain);
}

// Output monitor 1 and input monitor 1 are destinations 21 and 22 of the 36. Those two have no
// mode, nor have the numbers beyond 36, so the crosspoint table has no row for them. 23 to 36
// stand in no monitor row, and are outputs.
class MonitorFrameMib : public SupervisedFrame {
 protected:
  MonitorFrameMib()
      : SupervisedFrame(R"(
          object RouterConfig() { monitorCard = 1 monitorCardType = "ZOR4MON" }
          object OutputMonitor(1) { monDst = 21 } object InputMonitor(1) { monDst = 22 })") {}

  SnmpResponse Ask(SnmpVerb verb, const std::vector<SnmpBinding>& bindings) {
    // value() throws if no answer came, which fails the test at once.
    return manager.Exchange(MakeSnmpRequest(verb, manager.community, bindings)).value();
  }
};

// As numbers, row 10 sorts after row 9; as text, ".10" would come before ".9".
std::vector<uint32_t> Numbers(const std::string& name) {
  std::vector<uint32_t> numbers;
  std::istringstream fields(name);
  for (std::string field; std::getline(fields, field, '.');) numbers.push_back(std::stoul(field));
  return numbers;
}

TEST_F(MonitorFrameMib, HasNoCrosspointRowWhereTheRouterHasNoMode) {
  enum Mode { kManualMain = 1, kManualRedundant = 2, kAutoRedundant = 5 };
  frame.client.Send(".SA21,1\r");
  EXPECT_TRUE(frame.client.WaitFor(".E\r"));
  frame.Take(23, kManualMain, 'A');

  // The two monitor destinations, the first number beyond the router, and the last row of the
  // table when there is no router.
  for (const int row : {21, 22, 37, 576}) {
    for (const auto& name : {XptIndex(row), XptInUse(row), RedXptCtl(row)}) {
      // A good name goes first, so the error index must be 2, and the first binding must come back
      // without its value.
      EXPECT_EQ(Ask(SnmpVerb::kGet, {{XptInUse(23)}, {name}}),
                (SnmpResponse{kNoSuchName, 2, {{XptInUse(23)}, {name}}}))
          << name;
    }
    for (const auto& name : {XptInUse(row), RedXptCtl(row)}) {
      const std::vector<SnmpBinding> set = {{name, 1}};
      EXPECT_EQ(Ask(SnmpVerb::kSet, set), (SnmpResponse{kNoSuchName, 1, set})) << name;
      // The good set in front must not take effect. Output 23 is therefore still on its manual
      // main path further down.
      EXPECT_EQ(manager.Set({{XptInUse(23), 1}, {name, 0}}), kNoSuchName) << name;
    }
  }
  // The walk steps over the gap from 20 to 23, also from a row that does not exist. After row 36
  // comes row 1 of the next column, and after the last column the fault table.
  const std::pair<std::string, std::string> successors[] = {
      {XptIndex(20), XptIndex(23)},
      {XptInUse(20), XptInUse(23)},
      {RedXptCtl(21), RedXptCtl(23)},
      {XptInUse(36), RedXptCtl(1)},
      {RedXptCtl(36), kController + ".4.1.1.1.1"}};
  for (const auto& [name, next] : successors) {
    EXPECT_EQ(Ask(SnmpVerb::kGetNext, {{name}}).bindings.at(0).name, next) << name;
  }

  const std::vector<SnmpBinding> walk = manager.Walk();
  // 36 destinations less the two monitors.
  EXPECT_EQ(walk.size(), Variables(34));
  EXPECT_TRUE(std::ranges::is_sorted(
      walk, {}, [](const SnmpBinding& binding) { return Numbers(binding.name); }));

  // The outputs keep theirs.
  EXPECT_EQ(frame.Interrogate(23, 'A'), kManualMain);
  EXPECT_EQ(manager.Get(XptInUse(23)), SnmpData(0));
  EXPECT_EQ(manager.Set({{XptInUse(23), 1}}), kNoError);
  EXPECT_TRUE(frame.Tallies(23, kManualRedundant, 'A'));
  EXPECT_EQ(manager.Set({{RedXptCtl(23), 1}}), kNoError);
  EXPECT_TRUE(frame.Tallies(23, kAutoRedundant, 'A'));
  EXPECT_EQ(manager.Get(XptInUse(23)), SnmpData(1));
  EXPECT_EQ(manager.Get(RedXptCtl(23)), SnmpData(1));
}

TEST(MibWithoutRouter, EveryRowAnswers) {
  sim::RackOptions options;
  options.arguments = {"upgrade"};
  Rig rig(options);
  NetPeer peer(rig);
  SnmpManager manager(peer);
  ASSERT_TRUE(rig.console().WaitFor("Initialize Redundancy"));
  rig.RunFor(1s);
  // Without a router to give the number of outputs, the table has all 576 rows.
  EXPECT_EQ(manager.Walk().size(), Variables(576));
  // The row exists, so the failure is a general error and not kNoSuchName as for a missing row.
  EXPECT_EQ(manager.Set({{XptInUse(1), 1}}), kGenErr);
  EXPECT_EQ(manager.Get(CardStatus(74)), SnmpData(2));
  // Asked from the other side, the rows keep their meaning: 74 is now the answering controller,
  // and 73 its peer, shown by its address on the link between them.
  manager.agent = kBottomAddress;
  EXPECT_EQ(manager.Get(CardAddress(73)), SnmpData("10.20.1.1"));
  EXPECT_EQ(manager.Get(CardAddress(74)), SnmpData("10.20.0.202"));
}

}  // namespace
}  // namespace zor::test
