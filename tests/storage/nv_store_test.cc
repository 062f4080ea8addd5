/*
 * Runs the record store on simulated flash chips and judges it by the records it returns and by
 * the raw bytes of its two banks. A test lays out the banks, may set a fault on the chips, starts
 * the store with Boot or TryBoot, and usually restarts it to read the records again. That restart
 * matters, because a value that got no further than the RAM cache is lost in it. A fault stays set
 * until it is cleared or replaced.
 */
#include "storage/nv_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "base/byte_order.h"
#include "kernel/timer.h"
#include "sim/board/boot_flash.h"
#include "sim/board/factory_flash.h"
#include "tests/support/board_start.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

using sim::FlashOperation;
using sim::FlashOutcome;
using Bytes = std::vector<uint8_t>;
using Records = std::map<NvId, std::string>;

// Two parameter blocks serve as small banks, which fill and mount quickly.
constexpr uint32_t kBankSize = 0x10000;
constexpr uint32_t kBase = 0x20000;
// Load stops at this id, so the filler with id 99 and the ids from 100 up do not appear in its
// result.
constexpr NvId kLastId = 9;

// Where a kind of chip keeps the banks, and how large they are.
struct BankPlace {
  uint32_t base;
  uint32_t size;
};

class NvStoreTest : public testing::Test {
 protected:
  NvStoreTest() = default;
  // On other chips than the usual ones.
  NvStoreTest(const sim::FlashPart& part, BankPlace place) : place(place), cache(place.size) {
    rig.top().device<sim::BootFlash>().Replace(part);
  }

  std::span<uint8_t> Bank(int n) {
    return chips.contents().subspan(place.base + n * place.size, place.size);
  }

  // Restarts the controller, mounts the store and runs `body`.
  bool TryBoot(const std::function<void()>& body) {
    rig.PowerCycle();
    return rig.TryRun([&] {
      StartFlash();
      nv_init(26, cache, place.base);
      body();
    });
  }
  void Boot(const std::function<void()>& body) { ASSERT_TRUE(TryBoot(body)); }

  Records RecordsAfterRestart() {
    Records found;
    Boot([&] { found = Load(); });
    return found;
  }

  static Records Load() {
    Records found;
    std::vector<char> text(kBankSize);
    for (NvId id = 1; id <= kLastId; ++id) {
      const int size = nvRead(AsWritableBytes(text), id);
      if (size >= 0) found[id].assign(text.data(), size);
    }
    return found;
  }

  static int Store(NvId id, std::string_view text) { return nvWrite(AsBytes(text), id); }

  // Bank 0 gets `records`, and then a deleted one that leaves `room` bytes. Bank 1 is old.
  void Prepare(const Records& records, std::optional<uint32_t> room = {}) {
    std::vector<sim::NvRecord> log;
    // The bank header takes 4 bytes and each record 6 plus its text. For kBeforeRun that makes 4 +
    // 5 * 6 + 24 = 58, so with a room of 50 the filler gets 65536 - 58 - 6 - 50 = 65422 bytes.
    uint32_t end = 4;
    for (const auto& [id, text] : records) {
      log.push_back({id, Bytes(text.begin(), text.end())});
      end += 6 + static_cast<uint32_t>(text.size());
    }
    if (room) log.push_back({99, Bytes(place.size - end - 6 - *room)});
    sim::WriteNvBank(Bank(0), log);
    if (room) Bank(0)[end] = 0x0f;
    sim::WriteNvBank(Bank(1), {{1, Bytes(100, 'x')}});
    Bank(1)[0] = 0xf8;
  }

  // Has `outcome` befall the operation with that number, and with `cut` the power go too.
  void FailOperation(int number, FlashOutcome outcome, bool cut) {
    operations = 0;
    // The captures are copies because the function runs long after this call has returned.
    // Operations count from 0 and include those of the mount.
    chips.set_fault([=, this](const FlashOperation&) {
      if (operations++ != number) return FlashOutcome::kSucceeds;
      if (cut) rig.top().PowerOff();
      return outcome;
    });
  }

  // The power is cut at each flash operation of a run of stores and deletes that ends in a
  // compaction. Each record must then have its value from before or after the step, and any other
  // record the one it had.
  void CutThePowerAtEveryFlashOperation();

  KernelRig rig;
  sim::FlashChips& chips = rig.top().device<sim::BootFlash>().chips();
  const BankPlace place = {kBase, kBankSize};
  // Sized from place, which must therefore be declared before it, as rig must be before chips.
  Bytes cache = Bytes(place.size);
  int operations = 0;
};

TEST_F(NvStoreTest, WritesTheDocumentedFormatAndKeepsRecords) {
  Boot([] {
    EXPECT_EQ(Store(kNvInvalidId, "x"), -1);
    EXPECT_EQ(nv_delete(2, 0ms, 0ms), -1);
    EXPECT_EQ(Store(1, "abc"), 0);
    Store(2, "never written");
    EXPECT_EQ(nv_delete(2, 5ms, 10ms), 0);
    EXPECT_EQ(Load(), (Records{{1, "abc"}}));
    uint8_t two[2];
    EXPECT_EQ(nvRead(two, 1), 2);
    EXPECT_EQ(nvReadSize(two, 1), 3);
    EXPECT_EQ(nvCommit(), 0);
  });
  // 4 bytes of header, 6 of record header and 3 of text make 13. The fourteenth byte is still
  // blank, so record 2, deleted before its write was due, left no trace.
  const Bytes expected = {0xf9, 1, 0xff, 0xff, 0x1f, 0x2a, 0, 1, 0, 3, 'a', 'b', 'c', 0xff};
  EXPECT_EQ(Bytes(Bank(0).begin(), Bank(0).begin() + 14), expected);

  Boot([] {
    EXPECT_EQ(Load(), (Records{{1, "abc"}}));
    nv_delete(1, 0ms, 0ms);
    kthread_sleep_ms(5);
  });
  EXPECT_EQ(Bank(0)[4], 0x0f);
  EXPECT_EQ(RecordsAfterRestart(), Records{});
}

TEST_F(NvStoreTest, BurstsAreWrittenOnceButNeverPutOffForGood) {
  Prepare({});
  // Each write of record 5 appends another v to the log, so this counts the flash writes.
  const auto copies = [&] { return std::ranges::count(Bank(0).first(200), 'v'); };
  Boot([&] {
    // Stores at 0, 30 and 60 ms each move the write to 50 ms later, so it is due at 110: after the
    // check at 90 and before the one at 120.
    for (int i = 0; i < 3; ++i) {
      nv_store(5, AsBytes("v"), 50ms, 200ms);
      kthread_sleep_ms(30);
    }
    EXPECT_EQ(copies(), 0);
    kthread_sleep_ms(30);
    EXPECT_EQ(copies(), 1);
    // Stores every 30 ms leave no gap of 50 ms, so the limit of 200 ms decides. Counted from the
    // first store still waiting, writes come at 200, 410 and 620 ms; the last store, at 630, is
    // still waiting at 660. With the earlier copy that makes 4.
    for (int i = 0; i < 22; ++i) {
      nv_store(5, AsBytes("v"), 50ms, 200ms);
      kthread_sleep_ms(30);
    }
    EXPECT_EQ(copies(), 4);
  });
}

TEST_F(NvStoreTest, AFullCacheRefusesAndChangesNothing) {
  Boot([] {
    // Three of these are 65535 bytes, which leaves 1 byte of the bank and no room for the record
    // headers.
    const std::string third(kBankSize / 3, 'a');
    Store(1, third);
    Store(2, third);
    EXPECT_EQ(Store(3, third), -1);
    EXPECT_EQ(Store(2, third + "b"), -1);
    Store(1, "small");  // leaves a hole, which the next store closes
    EXPECT_EQ(Store(3, third), 0);
    EXPECT_EQ(Load(), (Records{{1, "small"}, {2, third}, {3, third}}));
    // These 125 ids and the three above make 128, the most that the store takes, though there is
    // room for more bytes.
    for (NvId id = 100; id < 225; ++id) ASSERT_EQ(Store(id, "x"), 0);
    EXPECT_EQ(Store(4, "one id too many"), -1);
  });
}

// Appends and a delete, then a store that does not fit, then more of both in the new bank.
// An empty text deletes.
const std::pair<NvId, std::string> kRun[] = {
    {1, "one again"}, {2, ""}, {5, "five"}, {3, std::string(40, '3')}, {4, ""}, {2, "two is back"},
};
const Records kBeforeRun = {{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}, {6, "bystander"}};

Records AfterSteps(size_t steps) {
  Records records = kBeforeRun;
  for (const auto& [id, text] : std::span(kRun).first(steps)) {
    records[id] = text;
    if (text.empty()) records.erase(id);
  }
  return records;
}

void NvStoreTest::CutThePowerAtEveryFlashOperation() {
  for (const FlashOutcome outcome : {FlashOutcome::kFails, FlashOutcome::kTorn}) {
    // Has no end of its own: the loop stops at the first number beyond the last operation, when
    // the run finishes uncut.
    for (int cut_at = 0;; ++cut_at) {
      SCOPED_TRACE(cut_at);
      // The 50 bytes shrink to 35 after "one again" and to 25 after "five". The 40 characters of
      // id 3 need 46, which forces the compaction.
      Prepare(kBeforeRun, 50);
      FailOperation(cut_at, outcome, true);
      // Kept outside the body so that it survives the cut. Each step commits before the count goes
      // up, so it names the step that was under way.
      size_t step = 0;
      const bool finished = TryBoot([&] {
        for (; step < std::size(kRun); ++step) {
          Store(kRun[step].first, kRun[step].second);
          nvCommit();
        }
      });
      chips.set_fault(nullptr);
      if (finished) {
        EXPECT_GT(cut_at, 40);
        EXPECT_EQ(Bank(1)[0], 0xf9) << "the run should have compacted";
        EXPECT_EQ(RecordsAfterRestart(), AfterSteps(step));
        break;
      }

      Records found;
      Boot([&] {
        found = Load();
        Store(9, "afterwards");
        EXPECT_EQ(nvCommit(), 0);
      });
      if (found != AfterSteps(step)) {
        ASSERT_EQ(found, AfterSteps(step + 1));
      }
      found[9] = "afterwards";
      ASSERT_EQ(RecordsAfterRestart(), found);
    }
  }
}

TEST_F(NvStoreTest, PowerMayFailAtAnyFlashOperation) { CutThePowerAtEveryFlashOperation(); }

// Banks of two blocks each, programmed a word at a time.
class NvStoreOnC3Test : public NvStoreTest {
 protected:
  NvStoreOnC3Test() : NvStoreTest(sim::kC3Flash, {0x10000, 0x8000}) {}
};

TEST_F(NvStoreOnC3Test, PowerMayFailAtAnyFlashOperation) { CutThePowerAtEveryFlashOperation(); }

TEST_F(NvStoreTest, NothingIsLostWhenAnyOneFlashOperationFails) {
  // operations holds the count from the round before, so round 0 has to be let in separately.
  for (int fail_at = 0; fail_at == 0 || fail_at < operations; ++fail_at) {
    SCOPED_TRACE(fail_at);
    Prepare(kBeforeRun, 50);
    FailOperation(fail_at, FlashOutcome::kTorn, false);
    Boot([] {
      for (const auto& [id, text] : kRun) {
        Store(id, text);
        nvCommit();
      }
      // The results within the loop are ignored, because one of them may fail; by this last commit
      // everything must have been retried and written.
      EXPECT_EQ(nvCommit(), 0);
    });
    ASSERT_EQ(RecordsAfterRestart(), AfterSteps(std::size(kRun)));
  }
}

TEST_F(NvStoreTest, BrokenFlashStarvesNobodyAndIsRetried) {
  Prepare({{1, "old"}});
  chips.set_fault([&](const FlashOperation&) { return ++operations, FlashOutcome::kFails; });
  Boot([&] {
    Store(1, "new");
    EXPECT_EQ(nvCommit(), -1);
    kthread_sleep_s(8);
    EXPECT_LT(operations, 10);
    chips.set_fault(nullptr);
    // No new store is made after the flash works again, so the store must retry by itself.
    kthread_sleep_s(6);
  });
  EXPECT_EQ(RecordsAfterRestart(), (Records{{1, "new"}}));
}

TEST_F(NvStoreTest, MountsEveryPairOfBankStates) {
  const struct {
    uint8_t state0, state1;
    const char* found;
  } kCases[] = {
      {0xf9, 0xfb, "0"},     {0xf8, 0xf9, "1"},     {0x09, 0x08, "0"},     {0xff, 0xf9, "1"},
      {0xf8, 0xfb, "1"},     {0xfb, 0xf8, "0"},     {0xf9, 0xf9, nullptr}, {0xff, 0xff, nullptr},
      {0xf8, 0xff, nullptr}, {0xfb, 0xfb, nullptr},
  };
  for (const auto& [state0, state1, found] : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << +state0 << " " << +state1);
    // Both banks hold id 1 with different texts, so the value read tells which one was mounted.
    // Where found is null, the store must start empty.
    sim::WriteNvBank(Bank(0), {{1, {'0'}}});
    sim::WriteNvBank(Bank(1), {{1, {'1'}}});
    Bank(0)[0] = state0;
    Bank(1)[0] = state1;
    Records expected;
    if (found) expected[1] = found;
    const auto store = [&](char letter) {
      // Half a bank of text. The first such record leaves less than the 32774 bytes that the
      // second needs, so storing b has to compact.
      expected[2] = std::string(0x8000, letter);
      Store(2, expected[2]);
      EXPECT_EQ(nvCommit(), 0);
    };
    Boot([&] {
      EXPECT_EQ(Load(), expected);
      store('a');
    });
    Boot([&] {
      EXPECT_EQ(Load(), expected);
      store('b');  // compacts into a spare that is not blank, whatever its state says
    });
    EXPECT_EQ(RecordsAfterRestart(), expected);
  }
}

TEST_F(NvStoreTest, DamageStaysWithTheDamagedRecord) {
  const auto prepare = [&] {
    sim::WriteNvBank(Bank(0), {{1, {'a'}}, {2, {'b'}}, {1, {'c'}}, {3, {'d'}}});
    return Bank(0).subspan(4 + 2 * 7);  // the third record
  };
  // Byte 6 is the text of the damaged record. Its header is intact, so the replay goes on to id 3,
  // but the older "a" of id 1 must not come back.
  prepare()[6] ^= 1;
  EXPECT_EQ(RecordsAfterRestart(), (Records{{2, "b"}, {3, "d"}}));

  // With a length of 65520 the record would end at 18 + 6 + 65520 = 65544, past the bank. The
  // replay stops there, so id 3 is lost and id 1 keeps "a".
  StoreBe16(&prepare()[4], 0xfff0);
  Boot([] {
    Store(4, "e");
    nvCommit();
  });
  EXPECT_EQ(RecordsAfterRestart(), (Records{{1, "a"}, {2, "b"}, {4, "e"}}));
}

TEST_F(NvStoreTest, SurvivesBanksOfGarbage) {
  std::mt19937 random(1);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Mostly bytes that mean something, so that the replay gets far.
    const uint8_t kLikely[] = {0x1f, 0x1f, 0x3f, 0x0f, 0x7f, 0, 0, 0, 1, 2, 0xff};
    for (const int bank : {0, 1}) {
      for (uint8_t& byte : Bank(bank)) byte = kLikely[random() % std::size(kLikely)];
    }
    Bank(round % 2)[0] = 0xf9;
    Boot([] {
      Store(7, "works");
      EXPECT_EQ(nvCommit(), 0);
    });
    // Just id 7 is compared, because the garbage may happen to contain other records.
    EXPECT_EQ(RecordsAfterRestart()[7], "works");
  }
}

TEST_F(NvStoreTest, TheDumpHidesSecrets) {
  Boot([] {
    Store(1, "AB");
    Store(kNvSnmpCommunities, "pw");
    nv_dump_cache_contents(true);
  });
  // The offsets follow the record layout: the first text is at 4 + 6 = 10 and the second at 10 + 2
  // + 6 = 18.
  EXPECT_TRUE(rig.console().WaitFor("00000a: 41 42\r\n000012: ** **\r\n", 1s));
}

}  // namespace
}  // namespace zor::test
