/*
 * Tests the switch driver against simulated chips: learning card addresses, isolating ports,
 * following links and PHYs, and coping with a chip that fails. The fixture gives the cards their
 * links before the board starts, and Run enters a test's body once the first discovery pass has
 * filled the driver's tables. From there a test changes the simulated hardware, lets NextPass give
 * discovery time to notice, and then asks the driver or reads the chips' registers.
 */
#include <gtest/gtest.h>

#include "board/front_panel/leds.h"
#include "board/switch/bcm5324.h"
#include "board/switch/switch_spi.h"
#include "kernel/timer.h"
#include "sim/board/ethernet_switches.h"
#include "sim/board/fpga.h"
#include "tests/support/board_start.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

constexpr uint64_t kMacBase = 0x02'11'22'33'44'00;

// The card number is the lowest byte of the address, which ReversedMac holds first: card 21 is
// 02-11-22-33-44-15.
ReversedMac MacOf(uint8_t card) { return {card, 0x44, 0x33, 0x22, 0x11, 0x02}; }

class SwitchTest : public testing::Test {
 protected:
  SwitchTest() {
    for (int card = 0; card < 112; ++card) switches.SetCardLink(card, kMacBase + card);
  }

  // Runs `body` once the first discovery pass is over.
  void Run(const std::function<void()>& body) {
    rig.Run([&] {
      StartFlashAndFpga();
      ledInit();
      bcm_init();
      EXPECT_FALSE(bcm_rear_link_up());
      NextPass();
      body();
    });
  }

  static void NextPass() { kthread_sleep_ms(1100); }

  KernelRig rig;
  sim::EthernetSwitches& switches = rig.top().device<sim::EthernetSwitches>();
};

TEST_F(SwitchTest, LearnsTheAddressOfEverySlot) {
  Run([] {
    for (unsigned slot = 0; slot < 72; ++slot) {
      const SwitchPort port = bcm_find_card_port(slot).value();
      const uint8_t card = CardAddressOfSwitchPort(port);
      EXPECT_TRUE(bcm_port_link_up(port));
      EXPECT_EQ(bcm_card_of_mac(MacOf(card)), card);
      EXPECT_EQ(bcm_card_has_mac(card, MacOf(card)), 1);
    }
    EXPECT_EQ(bcm_find_card_port(8), (SwitchPort{0, 3}));
    EXPECT_EQ(bcm_find_card_port(128), kRearNetworkPort);
    // 1 means that the address matches, 0 that the card has another one, and -1, in a later test,
    // that none is known since its link went. Card 70 gets -2 although the fixture gives it a
    // link.
    EXPECT_EQ(bcm_card_has_mac(1, MacOf(2)), 0);
    EXPECT_EQ(bcm_card_has_mac(70, MacOf(70)), -2);
    EXPECT_EQ(bcm_card_has_mac(112, MacOf(112)), -2);
    EXPECT_EQ(bcm_card_of_mac(MacOf(70)), -1);
  });
}

TEST_F(SwitchTest, AChangeOfControlIsNotHeldUpByAThreadThatKeepsDiscoveryFromRunning) {
  Run([] {
    bool changed = false;
    // Waits until the lock is held by discovery, then starts a thread that keeps the processor
    // busy and ranks between this one and discovery; lower numbers rank higher. The change gets
    // through in time only if the lock's holder may run ahead of the busy thread.
    KernelRig::Spawn(12, [&] {
      while (switch_lock.owner == nullptr) kthread_sleep_ms(1);
      KernelRig::Spawn(19, [&] {
        for (int ms = 0; ms < 1000 && !changed; ++ms) cpu_delay_loops(100'000);
        EXPECT_TRUE(changed);
      });
      bcm_setup_vlans(true);
      changed = true;
    });
    NextPass();
    NextPass();
    EXPECT_TRUE(changed);
  });
}

TEST_F(SwitchTest, ALostLinkIsCountedAndAged) {
  Run([&] {
    switches.SetCardLink(21, std::nullopt);
    NextPass();
    EXPECT_EQ(bcm_card_has_mac(21, MacOf(21)), -1);
    EXPECT_EQ(switches.chips[2].Register(0x43, 0x08), 0x2u);
    // The card returns with another address, that of card 0; its departure still counts.
    switches.SetCardLink(21, kMacBase);
    NextPass();
    const uint32_t cards[] = {21, 22, 70, 200};
    // The 9s prove that each entry is written, also the zeros for cards that did not leave.
    std::array<uint32_t, 4> counts = {9, 9, 9, 9};
    bcm_get_departure_count(cards, counts);
    EXPECT_EQ(counts, (std::array<uint32_t, 4>{1, 0, 0, 0}));
  });
}

TEST_F(SwitchTest, SocketsFollowTheirPhysAndASilentPhyIsDown) {
  const auto& fpga = rig.top().device<sim::Fpga>();
  rig.Control("socket front 100");
  Run([&] {
    EXPECT_TRUE(bcm_rear_link_up() && bcm_front_link_up());
    EXPECT_EQ(switches.chips[0].Register(0, 0xb9), 0x4bu);
    EXPECT_EQ(switches.chips[2].Register(0, 0xba), 0x47u);
    ledTick();
    EXPECT_EQ(fpga.Register(0x1c00) >> 16 & 0xf, 0b0111u);

    // A PHY that no longer answers has to read as a lost link, not keep its last state.
    switches.rear_phy.set_silent(true);
    rig.Control("socket front down");
    NextPass();
    EXPECT_FALSE(bcm_rear_link_up() || bcm_front_link_up());
    ledTick();
    EXPECT_EQ(fpga.Register(0x1c00) >> 16 & 0xf, 0u);
  });
}

TEST_F(SwitchTest, CardsAreIsolatedUnlessInControl) {
  const auto vlans = [&](int chip) {
    std::vector<uint64_t> masks;
    for (const uint8_t port : {23, 24, 25, 26})
      masks.push_back(switches.chips[chip].Register(0x31, 4 * port));
    return masks;
  };
  using Masks = std::vector<uint64_t>;
  Run([&] {
    const int flushes = switches.chips[1].Writes(0x43, 0);
    bcm_setup_vlans(true);
    bcm_setup_vlans(true);
    // Bit n stands for port n, and none of these masks holds its own port. In control, port 24
    // reaches 0 to 23, 25 and 26, which is 0x6ffffff; out of control it is left with 25 and 26,
    // 0x6000000, and port 23 with nothing.
    EXPECT_EQ(vlans(0), (Masks{0x7000000, 0x6ffffff, 0x5ffffff, 0x3ffffff}));
    EXPECT_EQ(vlans(1), (Masks{0x6000000, 0, 0x4ffffff, 0x2ffffff}));
    bcm_setup_vlans(false);
    EXPECT_EQ(vlans(0), (Masks{0, 0x6000000, 0x5000000, 0x3000000}));
    EXPECT_EQ(vlans(2), (Masks{0, 0, 0x4000000, 0x2000000}));
    // Three calls make two flushes: the repeated one with true changes nothing and flushes
    // nothing.
    EXPECT_EQ(switches.chips[1].Writes(0x43, 0), flushes + 2);
    EXPECT_EQ(switches.chips[1].Register(0, 0), 0xf3u);
  });
}

TEST_F(SwitchTest, ABrokenChipDoesNotBlockAChangeOfControl) {
  Run([&] {
    for (const auto fault :
         {sim::SwitchChip::Fault::kEndlessSearch, sim::SwitchChip::Fault::kSilent}) {
      switches.chips[0].set_fault(fault);
      NextPass();
      for (int change = 0; change < 12; ++change, NextPass()) {
        const uint32_t start = tb_msec();
        bcm_setup_vlans(change % 2 == 0);
        EXPECT_LT(tb_msec() - start, 40u) << "a video frame";
      }
      EXPECT_EQ(bcm_card_has_mac(21, MacOf(21)), 1) << "the other chips are still served";
    }
    switches.chips[0].set_fault(sim::SwitchChip::Fault::kNone);
    NextPass();
    NextPass();
    EXPECT_EQ(bcm_card_has_mac(9, MacOf(9)), 1) << "and so is a chip that recovers";
  });
  EXPECT_TRUE(Contains(rig.console().text(), "F 1"));
}

TEST_F(SwitchTest, Displays) {
  switches.SetCardLink(33, std::nullopt);
  Run([&] {
    // Slot 8 is port 3 of chip 0, which the display calls chip 1. This counter prints as its two
    // 32-bit halves in hexadecimal, 12 and 34.
    switches.chips[0].SetRegister(0x53, 0x44, 0x12'0000'0034);
    switches.chips[0].SetRegister(0x53, 0x08, 0xabc);
    bcm_show_temperatures();
    bcm_show_card_ports();
    bcm_dump_mib(8);
    bcm_show_mac_table();
  });
  for (const char* text : {
           "   45 C    \t    45 C   \t   45 C \r\n",
           "   0    100    Full  No Pause\r\n   1    10     Half  No Pause\r\n",
           // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, split.
           "<Chip 1, Channel 3>\r\n\r\nRxOctets:\t      12       34 \tTXOctets:\t       0        "
           "0\r\n",
           "RxDropPkts:\t       0 \t\tTXDropPkts:\t     abc\r\n",
           " 1      1      02-11-22-33-44-09 (0x29)\r\n",
       }) {
    EXPECT_TRUE(rig.console().WaitFor(text, 1s)) << text;
  }
}

}  // namespace
}  // namespace zor::test
