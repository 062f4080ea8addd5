// Both Pivo layers, over a link that the test owns.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "tests/support/random_bytes.h"
#include "tests/syscon/idle_board.h"
#include "tests/syscon/pivo_site.h"

namespace zor::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Datagrams = std::vector<Bytes>;

constexpr in_addr kServer = MakeAddress(127, 0, 0, 1);
constexpr in_addr kPanel = MakeAddress(127, 0, 0, 2);
// Not a client of the layer unless a test adds it.
constexpr in_addr kStranger = MakeAddress(127, 0, 0, 3);

TEST(PivoTimerQueue, FiresInOrderOfTimeAndLetsCallbacksUseTheQueue) {
  struct Bench {
    CTimerQueue queue;
    std::string fired;
  };
  const auto bench = std::make_unique<Bench>();
  KernelRig rig;
  rig.Run([&] {
    const CTimerQueue::Callback note = [](int32_t id, void* first, void*) {
      Bench& self = *static_cast<Bench*>(first);
      self.fired += std::to_string(id);
      // Cancels a timer from inside a callback, while the queue is busy firing.
      if (id == 0) self.queue.CancelTimer(3);
    };
    CTimerQueue& queue = bench->queue;
    queue.Init();
    for (const uint32_t delay : {100, 50, 200, 150, 100}) {
      queue.AddTimer(delay, note, bench.get(), nullptr);
    }
    kthread_sleep_ms(30);
    EXPECT_TRUE(queue.CancelTimer(1));
    EXPECT_FALSE(queue.CancelTimer(1));
    // Ids count from 0 in the order of adding. At 90 ms nothing has fired, as timer 1 was
    // cancelled. At 110 ms both timers of 100 ms have, the earlier added first. At 190 ms timer 3,
    // due at 150, is missing because timer 0 cancelled it, and at 215 ms timer 2 follows.
    for (const auto& [wait_ms, fired] : {std::pair{60, ""}, {20, "04"}, {80, "04"}, {25, "042"}}) {
      kthread_sleep_ms(wait_ms);
      EXPECT_EQ(bench->fired, fired);
    }
  });
}

class PivoDataLayer : public testing::Test {
 protected:
  struct Layer final : CDataLayer {
    void OnReceive(in_addr, ByteSpan payload) override { delivered += AsText(payload); }
    std::string delivered;
  };

  void Run(const std::function<void()>& body) {
    rig.Run([&] {
      layer->Init(port);
      layer->AddClient(kPanel);
      body();
    });
  }
  // Returns what the layer sends in answer.
  Datagrams Receive(Bytes datagram, in_addr sender = kPanel) {
    port.Arrive(sender, std::move(datagram));
    // Passes that don't wait, so the test goes on at once if there is nothing to do.
    for (int pass = 0; pass < 3; ++pass) layer->WaitAndService(0);
    return port.Sent();
  }

  std::unique_ptr<Layer> layer = std::make_unique<Layer>();
  FakePort port;
  KernelRig rig;
};

TEST_F(PivoDataLayer, DeliversEachMessageOnceAndInOrder) {
  Run([&] {
    // The header has five bytes: the first is 1 if an answer is wanted, then come the sequence
    // number, the number acknowledged and the length of an extension to skip. A repeated message
    // is acknowledged again but not delivered. One that leaves a gap, 3 after 1, gets the
    // acknowledgement of 1 once more.
    EXPECT_EQ(Receive({1, 0, 0, 0, 0, 'a'}), (Datagrams{{1, 0, 0, 0, 0}}));
    EXPECT_EQ(Receive({1, 1, 0, 2, 0, 'x', 'x', 'b'}), (Datagrams{{1, 0, 1, 0, 0}}));
    EXPECT_EQ(Receive({1, 1, 0, 0, 0, 'b'}), (Datagrams{{1, 0, 1, 0, 0}}));
    EXPECT_EQ(Receive({1, 3, 0, 0, 0, 'x'}), (Datagrams{{1, 0, 1, 0, 0}}));
    EXPECT_EQ(Receive({1, 2, 0, 2, 0, 'x'}), Datagrams{}) << "the extension passes the end";
    EXPECT_EQ(Receive({1, 2, 0, 0}), Datagrams{});
    EXPECT_EQ(Receive({1, 2, 0, 0, 0, 'x'}, kStranger), Datagrams{});
    EXPECT_EQ(Receive({0, 0, 0, 0, 0, 'c'}), Datagrams{});
    EXPECT_EQ(layer->delivered, "abc");

    // Numbers run up to 255 and go on with 1. Only a first message has 0, so a 0 later on means
    // that the peer has started again.
    for (int sequence = 2; sequence <= 255; ++sequence) Receive({1, uint8_t(sequence), 0, 0, 0, 0});
    EXPECT_EQ(Receive({1, 1, 0, 0, 0, 'd'}), (Datagrams{{1, 0, 1, 0, 0}}));
    EXPECT_EQ(Receive({1, 0, 0, 0, 0, 'e'}), (Datagrams{{1, 0, 0, 0, 0}})) << "a restart";
    EXPECT_TRUE(layer->delivered.ends_with("de"));
  });
}

TEST_F(PivoDataLayer, SendsOneMessageAtATimeAndGivesUpAfterElevenTries) {
  Run([&] {
    // Only the first message goes out; the others wait for its acknowledgement.
    for (int i = 0; i < 258; ++i) ASSERT_TRUE(layer->Send(true, kPanel, AsBytes("m"), nullptr));
    EXPECT_EQ(port.Sent(), (Datagrams{{1, 0, 0, 0, 0, 'm'}}));
    for (int acknowledge = 0; acknowledge <= 255; ++acknowledge) {
      // Gives 1 after 0, 255 after 254 and 1 after 255, the same wrap as on the receiving side.
      const auto next = static_cast<uint8_t>(acknowledge % 255 + 1);
      ASSERT_EQ(Receive({1, 0, uint8_t(acknowledge), 0, 0}), (Datagrams{{1, next, 0, 0, 0, 'm'}}));
    }
    EXPECT_EQ(Receive({1, 0, 130, 0, 0}), Datagrams{}) << "too far ahead of 1 to acknowledge it";

    for (int pass = 0; pass < 20; ++pass) layer->WaitAndService(400);
    // Ten repeats after the first try. The message still queued behind is dropped with it, and the
    // next one starts again at 0.
    EXPECT_EQ(port.Sent(), Datagrams(10, {1, 1, 0, 0, 0, 'm'}));
    layer->Send(true, kPanel, AsBytes("n"), nullptr);
    // A message without acknowledgement goes out at once, cut to 1600 bytes with its header.
    layer->Send(false, kPanel, Bytes(1700), nullptr);
    EXPECT_EQ(port.Sent(), (Datagrams{{1, 0, 0, 0, 0, 'n'}, Bytes(1600)}));
  });
}

TEST_F(PivoDataLayer, ABlockIsFreeOnlyWhenItsSenderAndEveryPeerAreDone) {
  Run([&] {
    EXPECT_EQ(layer->AllocBlock(521, 0), nullptr);
    // Goes round the pool twice, which works only if released blocks come back.
    for (size_t i = 0; i < 2 * TOTAL_DATA_BLOCKS; ++i)
      layer->ReleaseBlock(*layer->AllocBlock(1, 0));
    CDataBlock* block = nullptr;
    // Empties the pool and keeps the last block for the broadcast below.
    for (size_t i = 0; i < TOTAL_DATA_BLOCKS; ++i) ASSERT_TRUE(block = layer->AllocBlock(520, 0));

    layer->AddClient(kStranger);
    layer->Send(true, kPanel, block->data(), block);
    Receive({1, 0, 0, 0, 0});
    EXPECT_FALSE(layer->HasFreeBlock()) << "acknowledged in the middle of a broadcast";
    layer->Send(true, kStranger, block->data(), block);
    layer->ReleaseBlock(*block);
    // The sender has let go, but the second peer has yet to acknowledge, so the wait runs out.
    EXPECT_EQ(layer->AllocBlock(1, 10), nullptr);
    Receive({1, 0, 0, 0, 0}, kStranger);
    EXPECT_EQ(layer->AllocBlock(1, 0), block);

    // The pool is empty again, so only Cancel can end the endless wait below.
    KernelRig::Spawn(KernelRig::kTestPriority, [&] {
      kthread_sleep_ms(5);
      layer->Cancel();
    });
    EXPECT_EQ(layer->AllocBlock(1, kScWaitForever), nullptr);
  });
}

class Pivo : public testing::Test {
 protected:
  using State = CPivoProtocol::State;
  static constexpr int kDeviceId = 7;

  // Joins the two sites by letting each port's sends arrive at the other. The file is written and
  // its device entered before the managers start, and both managers are shut down before the
  // thread ends.
  void Run(const std::function<void()>& body) {
    board.Run([&] {
      CPlatformServices::SetInControl(true);
      IdleBoard::WriteFile("panel.cfg", file);
      files->Reset();
      files->SetRoot("[cflash]/");
      server.Prepare();
      client.Prepare();
      server.pivo->Init(server.port, server.manager.get(), files.get());
      server.pivo->AddDevice(
          kPanel, files->AddEntry(kDeviceId, EDeviceType::kPanel, 0, "panel.cfg", ""), kDeviceId);
      client.pivo->Init(client.port, client.manager.get());
      server.port.on_send = [&](const Bytes& bytes) { Carry(kServer, bytes, client.port); };
      client.port.on_send = [&](const Bytes& bytes) { Carry(kPanel, bytes, server.port); };
      server.manager->Start();
      client.manager->Start();
      body();
      server.manager->Shutdown();
      client.manager->Shutdown();
    });
  }

  void Carry(in_addr sender, const Bytes& datagram, FakePort& to) {
    // 0 loses nothing and 100 loses everything.
    if (random() % 100 < loss_percent) {
      ++lost;
      return;
    }
    const std::string payload(datagram.begin() + 5, datagram.end());
    // A block sent again equals the last one noted and is skipped. The byte at 8 is the block's
    // flag, and \x80 marks the first block, which starts a new list.
    if (payload.starts_with('B') && (blocks.empty() || blocks.back() != payload)) {
      if (payload[8] == '\x80') blocks.clear();
      blocks.push_back(payload);
    }
    if (payload.starts_with('Q') && sender == kServer) lines += payload.substr(3);
    to.Arrive(sender, datagram);
  }

  static bool Eventually(const std::function<bool()>& condition, int limit_ms = 30000) {
    // Counts only the sleeps, and checks once more after the last.
    for (int waited = 0; waited < limit_ms && !condition(); waited += 10) kthread_sleep_ms(10);
    return condition();
  }
  bool Reaches(State state, int limit_ms = 30000) {
    return Eventually([&] { return server.pivo->GetPanelState(kPanel) == state; }, limit_ms);
  }
  // What the server sends when the panel says `line`.
  std::string Say(const std::string& line) {
    // Drops earlier lines, so the result is what arrives within the 20 ms after this one.
    lines.clear();
    client.pivo->WriteText(line + "\r");
    kthread_sleep_ms(20);
    return lines;
  }

  const std::string file = RandomBytes(1200);
  // A fixed seed, so that the draws are the same in each run.
  std::mt19937 random{5};
  unsigned loss_percent = 0;
  int lost = 0;
  std::vector<std::string> blocks;  // Of the last download.
  std::string lines;

  std::shared_ptr<CDeviceFileTable> files = MakeZeroed<CDeviceFileTable>();
  Site<CPivoProtocol> server;
  Site<CPivoClientProtocol> client;
  IdleBoard board;
};

TEST_F(Pivo, ConnectsDownloadsAndTakesOverALinkThatLosesAFifth) {
  // Set before Run, so that connecting and downloading suffer the losses too.
  loss_percent = 20;
  Run([&] {
    ASSERT_TRUE(Reaches(State::kOnline));
    std::string flags;
    std::string received;
    for (const std::string& block : blocks) {
      flags += block[8];
      received += block.substr(9);
    }
    // The first block, one in the middle and the last.
    EXPECT_EQ(flags, "\x80\x01\x42");
    EXPECT_EQ(received, file);

    client.pivo->SetControlling(true, kScAllLevels);
    std::string expected;
    for (TSrcDest dest = 0; dest < 30; ++dest) {
      client.local.Take(dest + 100, dest, kV);
      expected += "tally " + std::to_string(dest) + "<" + std::to_string(dest + 100) + "/1;";
    }
    // Messages arrive in order, so once the last take is there, the others are as well.
    EXPECT_TRUE(Eventually([&] { return server.manager->GetSource(29, 0) == 129; }));
    EXPECT_EQ(server.local.Sent(), expected) << "each once, and in order";
    EXPECT_TRUE(client.pivo->IsOnline());
    EXPECT_GT(lost, 10);
  });
}

TEST_F(Pivo, APanelIsToldOnlyOfWhatWasInterrogated) {
  Run([&] {
    ASSERT_TRUE(Reaches(State::kOnline));
    EXPECT_EQ(Say(".SV005,002"), "");
    EXPECT_EQ(Say(".BI005"), "");
    // From here on, changes to destination 5 are reported. While it is locked, a take changes
    // nothing and gets no answer.
    EXPECT_EQ(Say(".IV005"), ".AV005,002\r");
    EXPECT_EQ(Say(".SV005,003"), ".UV005,003\r");
    EXPECT_EQ(Say(".BL005"), ".BA005,255\r");
    EXPECT_EQ(Say(".SV005,004"), "");
    EXPECT_EQ(Say(".BI005"), ".BA005,255\r");
    // Lines out of range or without meaning get no answer. 65541 is 65536 + 5: cut to 16 bits it
    // would unlock destination 5.
    for (const char* line : {".BI000", ".BI9999", ".BU65541", ".IV1745", ".F000", "noise"}) {
      EXPECT_EQ(Say(line), "") << line;
    }
    EXPECT_EQ(Say(".BU005"), ".BA005,000\r");

    server.pivo->SendToAll(".SA001,002\r");
    // The line counts from 1 and the manager from 0: source 002 on destination 001 is source 1 on
    // destination 0, at level 1 for A.
    EXPECT_TRUE(Eventually([&] { return client.manager->GetSource(0, 1) == 1; }));
  });
}

TEST_F(Pivo, APanelGoesOfflineAndComesBack) {
  Run([&] {
    ASSERT_TRUE(Reaches(State::kOnline));
    kthread_sleep_ms(1000);
    loss_percent = 100;
    // Silence is tolerated for more than four seconds but less than six.
    EXPECT_FALSE(Reaches(State::kOffline, 4000));
    EXPECT_TRUE(Reaches(State::kOffline, 2000));
    EXPECT_FALSE(client.pivo->IsOnline());
    loss_percent = 0;
    ASSERT_TRUE(Reaches(State::kOnline));

    CPlatformServices::SetInControl(false);
    EXPECT_TRUE(Reaches(State::kOffline, 600));
    CPlatformServices::SetInControl(true);
    ASSERT_TRUE(Reaches(State::kOnline));

    client.port.Arrive(kServer, {0, 0, 0, 0, 0, 'Q'});
    EXPECT_TRUE(Reaches(State::kOffline));
    ASSERT_TRUE(Reaches(State::kOnline)) << "a cut message put the panel out of step for good";

    // Forgets the first download, so that three blocks can only come from a new one.
    blocks.clear();
    server.devices->SetPresent(kDeviceId);
    server.devices->RequestReconfigure(kDeviceId);
    EXPECT_TRUE(Eventually([&] { return blocks.size() == 3; }));
  });
}

}  // namespace
}  // namespace zor::test
