// The parts of the take road that need no kernel: queues, the decider, the peers' datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "router/dest_fifo.h"
#include "router/takes/monitor_write_queue.h"
#include "router/takes/peer_exchange.h"
#include "router/takes/route_decider.h"
#include "router/takes/startup_route_table.h"
#include "router/takes/xpt_update_queue.h"

namespace zor {
namespace {

using Changes = std::vector<DestValue>;

TEST(XptUpdateQueue, KeepsOnePlacePerDestinationAndLevel) {
  const auto queue = std::make_unique<CXptUpdateQueue>();
  EXPECT_TRUE(queue->Push(0, 5, 10));
  EXPECT_TRUE(queue->Push(0, 7, 11));
  EXPECT_TRUE(queue->Push(1, 5, 3));
  EXPECT_FALSE(queue->Push(0, 5, 12));

  Changes room(MAX_DESTS);
  EXPECT_TRUE(std::ranges::equal(queue->PopMany(0, room), Changes{{5, 12}, {7, 11}}));
  EXPECT_TRUE(queue->IsQueued(1, 5));

  // The ring now wraps, and still holds every destination.
  Changes all;
  for (TSrcDest dest = MAX_DESTS; dest-- > 0;) {
    ASSERT_TRUE(queue->Push(0, dest, dest));
    all.push_back({dest, dest});
  }
  EXPECT_TRUE(std::ranges::equal(queue->PopMany(0, room), all));
  EXPECT_FALSE(queue->Pop(0));
}

// Each change keeps its place; a full queue keeps the last change of each destination, and one of
// more destinations than it has room for stays within its room.
TEST(MonitorWriteQueue, KeepsEveryChangeInOrderAndOverflowsIntoNothing) {
  MonitorWriteQueue queue;
  queue.Push({577, 1, false});
  queue.Push({578, 2, false});
  queue.Push({577, 3, true});
  EXPECT_EQ(queue.Pop(), (MonitorWriteQueue::Write{577, 1, false}));
  EXPECT_TRUE(queue.IsQueued(577));
  EXPECT_EQ(queue.Pop(), (MonitorWriteQueue::Write{578, 2, false}));
  EXPECT_EQ(queue.Pop(), (MonitorWriteQueue::Write{577, 3, true}));
  EXPECT_FALSE(queue.Pop());

  for (uint16_t round = 0; round < 10; ++round) {
    for (TSrcDest dest = 577; dest < 593; ++dest) queue.Push({dest, round, false});
  }
  EXPECT_LE(queue.size(), 64u);
  for (TSrcDest dest = 0; dest < 100; ++dest) queue.Push({dest, 7, false});
  EXPECT_EQ(queue.size(), 64u);
  size_t popped = 0;
  while (const std::optional<MonitorWriteQueue::Write> write = queue.Pop()) {
    EXPECT_EQ(write->dest, 36 + popped++);
  }
  EXPECT_EQ(popped, 64u);
  for (TSrcDest dest = 0; dest < MAX_DESTS; ++dest) ASSERT_FALSE(queue.IsQueued(dest)) << dest;
}

// A merge appends in order across the end of the ring, adds flags to entries that are queued
// already, and leaves a full queue whole.
TEST(DestFifo, MergesAcrossTheEndOfTheRingAndIntoAFullOne) {
  const auto fifo = std::make_unique<DestFifo>();
  Changes room(MAX_DESTS);
  std::vector<TSrcDest> filler(MAX_DESTS - 3);
  std::iota(filler.begin(), filler.end(), TSrcDest{0});
  ASSERT_TRUE(fifo->Merge(filler, 1));
  ASSERT_EQ(fifo->PopMany(room).size(), filler.size());  // The tail is 3 short of the end.

  EXPECT_TRUE(fifo->Merge(std::vector<TSrcDest>{10, 11, 12, 10, 13, 14, 15}, 2));
  EXPECT_TRUE(fifo->Merge(std::vector<TSrcDest>{16, 12}, 4));
  EXPECT_FALSE(fifo->Merge(std::vector<TSrcDest>{13, 16}, 8));
  EXPECT_FALSE(fifo->Merge({}, 8));
  EXPECT_TRUE(
      std::ranges::equal(fifo->PopMany(room),
                         Changes{{10, 2}, {11, 2}, {12, 6}, {13, 10}, {14, 2}, {15, 2}, {16, 12}}));

  std::vector<TSrcDest> all(MAX_DESTS);
  std::iota(all.begin(), all.end(), TSrcDest{0});
  ASSERT_TRUE(fifo->Merge(all, 1));
  EXPECT_FALSE(fifo->Merge(std::vector<TSrcDest>{MAX_DESTS - 1, 0}, 2));
  const std::span popped = fifo->PopMany(room);
  ASSERT_EQ(popped.size(), all.size());
  for (const TSrcDest dest : all) {
    const uint16_t flags = dest == 0 || dest == MAX_DESTS - 1 ? 3 : 1;
    EXPECT_EQ(popped[dest], (DestValue{dest, flags}));
  }
  EXPECT_TRUE(fifo->empty());
}

TEST(StartupRouteTable, PrefersTheLowestIdAndYieldsToLiveTakes) {
  const auto table = std::make_unique<CStartupRouteTable>();
  table->Init();
  table->Store(9, 100, 0, 130);
  table->Store(9, 101, 0, 5);
  table->Store(9, 102, 0, 7);
  EXPECT_EQ(table->Get(9, 0), 101);
  table->Store(9, 103, 0, 5);
  EXPECT_EQ(table->Get(9, 0), 103);
  table->MarkLive(9, 0);
  table->Store(9, 104, 0, 0);
  EXPECT_FALSE(table->Get(9, 0));
}

class DeciderTest : public testing::Test, protected CRouteDecider {
 protected:
  DeciderTest() { Init(0); }

  // What the decide pulse executes.
  Changes Decide(uint32_t count, TSwitchReference reference = kRef50) {
    DecideTick(reference, count);
    return Executed();
  }
  Changes Executed() { return std::exchange(executed_, {}); }

  // Each execution as "dest/priority", and "|" at the end of each frame.
  std::string log_;

 private:
  // Stands for a pair of monitor routes.
  std::optional<TSrcDest> LinkedDest(TSrcDest dest, TLevelIdx) const override {
    if (dest == 20 || dest == 21) return dest ^ 1;
    return std::nullopt;
  }

  void Execute(TSrcDest dest, TSrcDest source, TLevelIdx, uint32_t priority, uint32_t) override {
    executed_.push_back({dest, source});
    log_ += std::to_string(dest) + "/" + std::to_string(priority) + " ";
  }
  void FrameExecuted() override { log_ += "| "; }

  Changes executed_;
};

TEST_F(DeciderTest, LowestPriorityWinsWhateverTheOrderAndLatestAmongEquals) {
  std::array<uint16_t, 3> priorities = {1, 2, 3};
  uint32_t frame = 0;
  do {
    for (const uint16_t priority : priorities) ReceiveSetXpt(4, priority, 0, priority, {frame, 0});
    EXPECT_EQ(Decide(++frame), (Changes{{4, 1}}));
  } while (std::ranges::next_permutation(priorities).found);

  ReceiveSetXpt(4, 10, 0, 1, {frame, 0});
  ReceiveSetXpt(5, 11, 0, 1, {frame, 0});
  ReceiveSetXpt(4, 12, 0, 1, {frame, 0});
  EXPECT_EQ(Decide(frame + 1), (Changes{{4, 12}, {5, 11}}));
}

TEST_F(DeciderTest, EveryFramesRequestRunsOnTheNextDecidePulseOfItsOwnReference) {
  SetSwitchingReference(1, kRef60);
  for (const TSwitchReference reference : {kRef50, kRef60}) {
    const TSrcDest dest = reference;
    for (uint16_t frame = 0; frame < 70; ++frame) {
      const uint32_t count = frame % FramesPerCycle(reference);
      SyncTick(reference, count);
      SetXptRequest(dest, frame, 0, 0);
      EXPECT_EQ(Decide(count, reference),
                (frame == 0 ? Changes{} : Changes{{dest, static_cast<uint16_t>(frame - 1)}}));
      EXPECT_EQ(Decide(count, reference), Changes{});
    }
  }
  EXPECT_TRUE(IsScheduled(0, 0));
  EXPECT_FALSE(IsScheduled(0, 1));
}

// A request stamped before its destination moved to the other reference is older than any that is
// stamped after: it runs first, whichever pulse comes first and whichever frame of the ring the new
// one falls in, and a new one of a higher priority value is not taken for a rival of its frame.
TEST_F(DeciderTest, ARequestLeftOnTheOldReferenceRunsBeforeAnyOnTheNew) {
  for (const uint32_t count60 : {7u, 8u}) {  // 8 falls in the old request's frame of the ring.
    SCOPED_TRACE(count60);
    Init(0);
    Decide(3);
    Decide(count60, kRef60);
    SyncTick(kRef50, 3);
    SetXptRequest(6, 100, 0, 1);
    SetSwitchingReference(6, kRef60);
    SyncTick(kRef60, count60);
    SetXptRequest(6, 200, 0, 2);
    Changes executed = Executed();
    for (const auto& [count, reference] : {std::pair{count60 + 1, kRef60}, std::pair{4u, kRef50}}) {
      std::ranges::copy(Decide(count, reference), std::back_inserter(executed));
    }
    EXPECT_EQ(executed, (Changes{{6, 100}, {6, 200}}));
    EXPECT_FALSE(IsScheduled(6, 0));
    EXPECT_FALSE(HasScheduled(kRef50));
  }
}

TEST_F(DeciderTest, MissedPulsesAreCaughtUpAndOnlyAVeryLateRequestWaitsACycle) {
  ReceiveSetXpt(1, 1, 0, 0, {22, 0});  // Before the first pulse nothing is late.
  EXPECT_EQ(Executed(), Changes{});
  EXPECT_EQ(Decide(23), (Changes{{1, 1}}));
  ReceiveSetXpt(2, 2, 0, 0, {24, 0});
  ReceiveSetXpt(3, 3, 0, 0, {0, 0});
  EXPECT_EQ(Decide(2), (Changes{{2, 2}, {3, 3}}));
  ReceiveSetXpt(4, 4, 0, 0, {2, 0});
  ReceiveSetXpt(5, 5, 0, 0, {21, 0});  // Six frames late: taken to be a cycle early.
  EXPECT_EQ(Decide(22), (Changes{{4, 4}, {5, 5}}));
}

// The write-out of monitor routes depends on their order, which must be that of the frames.
TEST_F(DeciderTest, MissedPulsesExecuteFrameByFrameAndTellThePriority) {
  Decide(20);
  ReceiveSetXpt(1, 10, 0, 1, {22, 0});
  ReceiveSetXpt(2, 20, 0, 0, {21, 0});
  ReceiveSetXpt(3, 30, 0, 2, {22, 0});
  ReceiveSetXpt(4, 40, 0, 3, {20, 0});
  log_.clear();
  Decide(21);
  EXPECT_EQ(log_, "4/3 | ");
  log_.clear();
  Decide(24);  // Two pulses were missed.
  EXPECT_EQ(log_, "2/0 | 1/1 3/2 | | ");
}

// A faulty reference may give a count beyond its cycle. The pulse still ends, as one window.
TEST_F(DeciderTest, ACountBeyondTheCycleEndsThePulse) {
  Decide(20);
  ReceiveSetXpt(1, 10, 0, 1, {22, 0});
  log_.clear();
  Decide(27);
  EXPECT_EQ(log_, "1/1 | ");
  Decide(3);
  EXPECT_EQ(Decide(4), Changes{});
}

// Priority 0 stands for this controller's requests, 1 for the peer's.
TEST_F(DeciderTest, ALatePeerRequestRunsAtOnceUnlessWhatFollowsItHasRun) {
  Decide(8);
  ReceiveSetXpt(4, 40, 0, 0, {8, 0});
  EXPECT_EQ(Decide(9), (Changes{{4, 40}}));
  ReceiveSetXpt(1, 10, 0, 0, {9, 0});
  ReceiveSetXpt(2, 20, 0, 0, {9, 0});
  ReceiveSetXpt(3, 30, 0, 1, {9, 0});
  ReceiveSetXpt(21, 210, 0, 0, {9, 0});
  EXPECT_EQ(Decide(10), (Changes{{1, 10}, {2, 20}, {3, 30}, {21, 210}}));
  ReceiveSetXpt(5, 52, 0, 0, {10, 0});  // Waits for the next decide pulse.

  const struct {
    TSrcDest dest;
    uint16_t source;
    uint32_t priority;
    uint32_t stamp;
    bool runs;
  } late[] = {
      {1, 11, 1, 8, false},    // Frame 9's request ran after it on the peer too.
      {2, 21, 1, 9, false},    // Outranked in its own frame.
      {3, 31, 0, 9, true},     // Outranks what ran in its frame.
      {4, 41, 1, 9, true},     // Follows what ran.
      {5, 51, 1, 9, true},     // Goes before what waits.
      {6, 61, 1, 5, true},     // Five frames late.
      {20, 201, 1, 8, false},  // Its partner's later route has stopped it.
  };
  Changes runs;
  for (const auto& request : late) {
    EXPECT_EQ(ReceiveSetXpt(request.dest, request.source, 0, request.priority, {request.stamp, 0}),
              request.runs)
        << request.dest;
    if (request.runs) runs.push_back({request.dest, request.source});
  }
  EXPECT_EQ(Executed(), runs);
  EXPECT_EQ(Decide(11), (Changes{{5, 52}}));
  EXPECT_FALSE(IsScheduled(5, 0));
}

TEST_F(DeciderTest, ALateRequestIsPlacedAcrossTheEndOfTheCycle) {
  SetSwitchingReference(7, kRef60);
  Decide(28, kRef60);
  ReceiveSetXpt(7, 70, 0, 0, {0, 28});
  EXPECT_EQ(Decide(1, kRef60), (Changes{{7, 70}}));
  EXPECT_FALSE(ReceiveSetXpt(7, 71, 0, 1, {0, 27}));
  EXPECT_TRUE(ReceiveSetXpt(7, 72, 0, 1, {0, 29}));
  EXPECT_EQ(Executed(), (Changes{{7, 72}}));
}

class PeerCallTest : public testing::Test, PeerCalls {
 protected:
  // Whether a call with these argument words reaches the router.
  bool Accepts(uint32_t procedure, const std::vector<uint32_t>& words) {
    RpcMessage message;
    for (const uint32_t word : words) message.Put(word);
    RpcReader arguments(message.bytes());
    called_ = false;
    EXPECT_TRUE(DecodePeerCall(procedure, arguments, *this));
    return called_;
  }

 private:
  void xptmtake(uint32_t, const FrameCounts&, TLevelIdx, std::span<const DestValue>) override {
    called_ = true;
  }
  void CheckReferences(uint32_t, const FrameCounts&) override { called_ = true; }
  void SendRouteTable(uint32_t, const FrameCounts&) override { called_ = true; }
  void ReceiveRouteTable(uint32_t, const FrameCounts&, TSrcDest, TLevelIdx,
                         std::span<const uint16_t>) override {
    called_ = true;
  }

  bool called_ = false;
};

TEST_F(PeerCallTest, OnlyCallsThatAreWholeAndInRangeReachTheRouter) {
  const struct {
    uint32_t procedure;
    std::vector<uint32_t> words;
    bool accepted;
  } cases[] = {
      {23, {1, 24, 29, 2, 0, 5, 1743 << 16 | 9999}, true},
      {23, {1, 0, 0, 1, 1, 5}, true},
      {23, {1, 0, 0, 1, 1, 6}, false},
      {23, {1, 0, 0, 1, 3, 0}, false},
      {23, {1, 25, 0, 1, 0, 0}, false},
      {23, {1, 0, 30, 1, 0, 0}, false},
      {23, {1, 255, 0, 1, 0, 0}, false},
      {23, {1, 0, 0, 2, 0, 5, 1744 << 16}, false},
      {23, {1, 0, 0, 2, 0, 5}, false},
      {23, {1, 0, 0, 0xffffffff, 0, 5}, false},
      {23, {1, 0, 0, 0}, false},
      {69, {0, 1, 255}, true},
      {69, {0, 254, 1}, false},
      {69, {0, 1}, false},
      {72, {129, 24, 29}, true},
      {72, {129, 24, 255}, false},
      {73, {0, 0, 0, 1742, 2, 1, 5 << 16 | 5}, true},
      {73, {0, 0, 0, 1742, 2, 1, 5 << 16 | 6}, false},
      {73, {0, 0, 0, 1743, 2, 0, 0}, false},
      {73, {0, 0, 0, 0xfffffffe, 2, 0, 0}, false},
      {73, {0, 0, 0, 0, 1, 0, 0}, false},
      {73, {0, 0, 0, 0, 4, 0, 0}, false},
      {73, {0, 0, 0, 0, 2, 3, 0}, false},
  };
  for (const auto& call : cases) {
    EXPECT_EQ(Accepts(call.procedure, call.words), call.accepted)
        << call.procedure << testing::PrintToString(call.words);
  }
}

}  // namespace
}  // namespace zor
