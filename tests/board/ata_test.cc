// The ATA driver and the I/O transport, against the simulated controller and card.
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "board/ata/ata_channel.h"
#include "board/ata/ioxpt.h"
#include "board/ata/sii0680.h"
#include "board/pci/host_bridge.h"
#include "kernel/memory.h"
#include "kernel/timer.h"
#include "sim/board/ata_controller.h"
#include "tests/support/fat_image.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

// The channel that the driver's messages call ata1.
constexpr uint8_t kCardChannel = 1;

// The parameter says whether the controller is attached with DMA, so each test of this fixture
// runs once with it and once by PIO alone.
class Ata : public testing::TestWithParam<bool> {
 protected:
  static sim::RackOptions Options() {
    sim::RackOptions options = OneController();
    options.card = sim::CardKind::kBlank;
    options.card_sectors = 0x1001000;  // Beyond 24-bit addresses.
    return options;
  }

  Ata() {
    rig.Run([&] {
      mpc8250_pci_init();
      ioxpt_init();
      // Comes last, since the card is reached through the transport and over the PCI bus set up
      // just before.
      sii0680_attach(dma());
    });
  }

  bool dma() const { return GetParam(); }
  bool Printed(std::string_view text) { return Contains(rig.console().text(), text); }

  // Returns the transport's status, or else the command's.
  static int Request(ScsiCommand command, std::span<char> data) {
    // The request points to the control block, and that to the segment. All three live on this
    // stack, so the function may not return before ioxpt_wait() has.
    const ioxpt_seg_t segment = AsWritableBytes(data);
    ioxpt_scb_t scb{.cdb = command, .segments = {&segment, 1}};
    ioxpt_req_t request{.channel = kCardChannel, .scb = &scb};
    // A result of 0 only means that the request was accepted; how it went is known after the wait.
    EXPECT_EQ(ioxpt_action(request), 0);
    ioxpt_arm(request);
    EXPECT_EQ(ioxpt_wait(request), 0);
    return request.status != 0 ? request.status : scb.status;
  }
  static int Write(uint32_t lba, std::string data) {
    // The count is in whole sectors, so the data must be a multiple of 512 bytes long.
    return Request(ScsiCommand::Make(ScsiOp::kWrite10, lba, data.size() / 512), data);
  }
  static std::optional<std::string> Read(uint32_t lba, uint16_t count) {
    std::string data(count * 512, '\0');
    const int status = Request(ScsiCommand::Make(ScsiOp::kRead10, lba, count), data);
    // A failed read gives no value, which never equals the expected data, so callers can compare
    // the result directly.
    return status == 0 ? std::optional(data) : std::nullopt;
  }

  // Must stay ahead of `card`, which refers to a device inside the rig.
  KernelRig rig{Firmware::kKernelOnly, Options()};
  sim::FlashCard& card = rig.top().device<sim::FlashCard>();
};

INSTANTIATE_TEST_SUITE_P(Modes, Ata, testing::Bool(),
                         [](const auto& mode) { return mode.param ? "Dma" : "Pio"; });

TEST_P(Ata, NegotiatesAndMovesSectors) {
  EXPECT_TRUE(Printed("serial number: SIM00001\r\n"));
  EXPECT_TRUE(Printed(dma() ? "ata1: using PIO mode 4, DMA mode 2, UltraDMA mode 4\r\n"
                            : "ata1: using PIO mode 4\r\n"));
  const auto& chip = rig.top().device<sim::AtaController>();
  EXPECT_EQ(chip.Register(0xe4), 0x10c110c1u);
  EXPECT_EQ(chip.Register(0xf4), dma() ? 0x33u : 0x11u);

  const std::string data = RandomBytes(300 * 512, 1);
  rig.Run([&] {
    // 300 sectors are more than an 8-bit sector count can express. The second transfer also
    // crosses the 24-bit limit: 128 sectors lie below 0x1000000 and 172 from there on.
    for (const uint32_t lba : {5u, 0xffff80u}) {
      EXPECT_EQ(Write(lba, data), 0);
      EXPECT_TRUE(Read(lba, 300) == data);
    }
    uint32_t reply[3] = {};
    EXPECT_EQ(
        Request(ScsiCommand::Make(ScsiOp::kReadCapacity), {reinterpret_cast<char*>(reply), 8}), 0);
    // The reply holds the address of the last sector, 0x1001000 - 1, and not the number of
    // sectors. Only 8 bytes were offered, so the third word must still be 0.
    EXPECT_TRUE(reply[0] == 0x1000fff && reply[1] == 512 && reply[2] == 0);
    // The transport accepts an operation it does not know and reports it in the status, as
    // Request() expects of every call.
    EXPECT_EQ(Request(ScsiCommand::Make(ScsiOp{0x12}), {}), kIoxptUnrecognised);
  });
  // Looks at the card's image directly; an address error made alike in writing and reading would
  // cancel out in the comparison above.
  EXPECT_TRUE(AsText(sim::MappedMemory(card.image()).bytes().subspan(5 * 512, data.size())) ==
              data);
  EXPECT_FALSE(Printed("ata1: timeout"));
}

TEST_P(Ata, ReportsEveryFailureAndRecovers) {
  const std::string data = RandomBytes(8 * 512, 2);
  rig.Run([&] {
    // The first, an inner and the last of the eight sectors from 100 to 107, so an error must be
    // noticed wherever it falls in the transfer.
    for (const uint32_t bad : {100u, 103u, 107u}) {
      card.faults().read_fails = card.faults().write_fails = [=](uint32_t at) { return at == bad; };
      EXPECT_NE(Write(100, data), 0) << bad;
      EXPECT_FALSE(Read(100, 8)) << bad;
      // The fault is still set but does not touch these sectors: one failed command must not spoil
      // the next. The reads after the hang expect this data.
      EXPECT_EQ(Write(200, data), 0);
    }
    card.faults() = {};
    // Only one command hangs, so the first read fails and the second must find the channel working
    // again.
    card.faults().hangs = 1;
    EXPECT_FALSE(Read(200, 8));
    EXPECT_TRUE(Read(200, 8) == data);
    card.SetFitted(false);
    EXPECT_FALSE(Read(200, 8));
    EXPECT_NE(Write(200, data), 0);
  });
  EXPECT_TRUE(Printed("STATUS=51 ERROR=40"));
}

TEST_P(Ata, ADeadCardLeavesTheProcessorToOthers) {
  card.faults().dead = true;
  bool finished = false;
  // Runs beside the thread below. Both reads must fail for `finished` to become true.
  rig.Post([&] { finished = !Read(0, 1) && !Read(0, 1); });
  int turns = 0;
  rig.Run([&] {
    for (; !finished; ++turns) kthread_sleep_ms(99);
  });
  EXPECT_TRUE(Printed("ata1: HSR2: timeout 32000000 us"));
  // One timeout of 32 s has room for about 323 sleeps of 99 ms. A driver that kept the processor
  // while it waited would leave far fewer.
  EXPECT_GT(turns, 300);
}

class AtaDma : public Ata {};
INSTANTIATE_TEST_SUITE_P(Only, AtaDma, testing::Values(true));

TEST_P(AtaDma, AWriteThatStallsIsRetriedAndThenDoneByPio) {
  const std::string data = RandomBytes(1024, 3);
  rig.Run([&] {
    card.faults().dma_stalls = true;
    EXPECT_EQ(Write(7, data), 0);
    // The stall is lifted before the read, so the comparison tests what PIO put on the card.
    card.faults() = {};
    EXPECT_TRUE(Read(7, 2) == data);
  });
  EXPECT_TRUE(Printed("retry 4 of write sector 7 count 2"));
  EXPECT_TRUE(Printed("try PIO write sector 7 count 2"));
}

TEST_P(AtaDma, ALongReadCrossesDescriptorBoundaries) {
  // A second view of the card's channel. It gets no interrupt, so it finds the end by polling.
  struct : AtaPort {
    void BlockInterrupt() override {}
    void UnblockInterrupt() override {}
    void SetTiming(const AtaModes&) override {}
  } port;
  const std::string data = RandomBytes(300 * 512, 4);
  rig.Run([&] {
    ASSERT_EQ(Write(9, data), 0);
    ata_softc channel;
    channel.port = &port;
    channel.command_block = BusAddress(0xe8108018);
    channel.bus_master = BusAddress(0xe8108008);
    channel.prd_table = pmem_alloc_any(kPageSize, kPageSize);
    channel.dma_in_use = true;
    // A DMA descriptor may not cross a 64 KiB boundary. The buffer starts 0x100 bytes below one,
    // in the middle of a sector, and its 0x25800 bytes cross three, so the transfer needs at least
    // four descriptors.
    uint8_t* const buffer = ram_pointer(pmem_alloc_any(0x40000, 0x10000) + 0xff00);
    EXPECT_EQ(ata_read_sectors(channel, buffer, 300, 9), kAtaOk);
    EXPECT_TRUE(AsText({buffer, data.size()}) == data);
  });
}

TEST(Ioxpt, HasSixteenChannels) {
  KernelRig rig;
  rig.Run([] {
    ioxpt_init();
    ioxpt_req_t request{.channel = 3, .scb = nullptr};
    EXPECT_EQ(ioxpt_action(request), -1);
    ioxpt_channel_t channel{};
    // The same object is attached each time, since only the numbers given out matter here.
    for (int number = 0; number < 16; ++number) EXPECT_EQ(ioxpt_attach(channel, nullptr), number);
    EXPECT_EQ(ioxpt_attach(channel, nullptr), -1);
  });
}

}  // namespace
}  // namespace zor::test
