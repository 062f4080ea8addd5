// The console displays of the switch chips.

#include <array>

#include "base/byte_order.h"
#include "board/fpga/registers.h"
#include "board/switch/bcm5324.h"
#include "board/switch/switch_spi.h"
#include "kernel/console.h"

namespace zor {
namespace {

// Leaves out slot 72, whose card address sits on port 24, beyond the card ports.
constexpr unsigned kCardSlots = 72;

// A bit per port.
constexpr SwitchRegister kPortIs100Mbit = {0x01, 0x18, 4};
constexpr SwitchRegister kPortIsFullDuplex = {0x01, 0x1c, 4};
constexpr SwitchRegister kPortIsPaused = {0x01, 0x20, 4};

// Each port has a page of its own: port 3 is read from page 0x53.
constexpr uint8_t kFirstMibPage = 0x50;

// `bytes` is 4 or 8 and decides whether one or two words are printed.
struct Counter {
  const char* name;
  uint8_t address;
  uint8_t bytes;
  const char* tabs;  // between name and value
};

// The tabs between the halves even out the columns: a left side with a long name or an 8-byte
// value gets one tab, the others two.
struct CounterRow {
  Counter left;
  const char* tabs;
  Counter right;
};

constexpr CounterRow kCounterRows[] = {
    {{"RxOctets", 0x44, 8, "\t"}, "\t", {"TXOctets", 0x00, 8, "\t"}},
    {{"RxDropPkts", 0x84, 4, "\t"}, "\t\t", {"TXDropPkts", 0x08, 4, "\t"}},
    {{"RxQoSQPkt", 0xa4, 4, "\t"}, "\t\t", {"Reserved", 0x0c, 4, "\t"}},
    {{"RxQoSQOctet", 0xa8, 8, "\t"}, "\t", {"TxQoSQOctet", 0x3c, 8, "\t"}},
    {{"RxBroadcastPkts", 0x90, 4, ""}, "\t\t", {"TxBroadcastPkts", 0x10, 4, ""}},
    {{"RxMulticastPkts", 0x8c, 4, ""}, "\t\t", {"TxMulticastPkts", 0x14, 4, ""}},
    {{"RxUnicastPkts", 0x88, 4, "\t"}, "\t\t", {"TxUnicastPkts", 0x18, 4, "\t"}},
    {{"RxPausePkts", 0x50, 4, "\t"}, "\t\t", {"TxPausePkts", 0x38, 4, "\t"}},
    {{"RxSAChanges", 0x94, 4, "\t"}, "\t\t", {"TxCollisions", 0x1c, 4, "\t"}},
    {{"RxFragments", 0x98, 4, "\t"}, "\t\t", {"TxSingleCollision", 0x20, 4, "\t"}},
    {{"RxExcessSizeDisc", 0x9c, 4, ""}, "\t\t", {"TxMultipleCollision", 0x24, 4, "\t"}},
    {{"RxSymbolError", 0xa0, 4, "\t"}, "\t\t", {"TxDeferredTransmit", 0x28, 4, "\t"}},
    {{"RxOversizePkts", 0x6c, 4, "\t"}, "\t\t", {"TxLateCollision", 0x2c, 4, "\t"}},
    {{"RxJabbers", 0x70, 4, "\t"}, "\t\t", {"TxExcessiveCollision", 0x30, 4, "\t"}},
    {{"RxAlignmentErrors", 0x74, 4, "\t"}, "\t", {"TxFrameInDisc", 0x34, 4, "\t"}},
    {{"RxPkts64Octets", 0x54, 4, "\t"}, "\t\t", {"RxFcsErrors", 0x78, 4, "\t"}},
    {{"RxPkts65To127Octets", 0x58, 4, "\t"}, "\t", {"RxGoodOctets", 0x7c, 8, "\t"}},
    {{"RxPkts128To255Octets", 0x5c, 4, "\t"}, "\t", {"RxPkts512To1023Octets", 0x64, 4, "\t"}},
    {{"RxPkts256To511Octets", 0x60, 4, "\t"}, "\t", {"RxPkts1024To1522Octets", 0x68, 4, "\t"}},
};

// Holds the lock for one read and prints after releasing it, so the console does not hold up other
// users of the bus. The counters of a dump are therefore taken at slightly different moments.
void ShowCounter(SwitchPort port, const Counter& counter, char end) {
  std::array<uint8_t, 8> value;
  {
    const SwitchGuard guard;
    bcm_read_bytes(port.chip, static_cast<uint8_t>(kFirstMibPage + port.port), counter.address,
                   std::span(value).first(counter.bytes));
  }
  // The bytes arrive most significant first, so the high word of an 8-byte counter comes first:
  // 0x123456789 prints as 1, then 23456789. A 4-byte counter fills the first word only, and the
  // rest of `value` is not read.
  printf("%s:%s%8x", counter.name, counter.tabs, LoadBe32(&value[0]));
  if (counter.bytes == value.size()) printf(" %8x", LoadBe32(&value[4]));
  putchar(end);
}

// A chip that fails all the retries reads as 0, which the card table shows as 10, Half or No
// Pause.
bool ReadPortBit(SwitchPort port, SwitchRegister reg) {
  const SwitchGuard guard;
  return ReadSwitchWithRetries(port.chip, reg).value_or(0) >> port.port & 1;
}

int Temperature(int chip) {
  const int64_t raw = FpgaRead(FPGA_SWITCH_TEMPERATURE, chip);
  // A higher reading means a cooler chip: 500 gives 215460 / 7955 = 27 degrees, with the fraction
  // cut off. The signed 64-bit `raw` lets the difference go below zero.
  return static_cast<int32_t>(715460 - 1000 * raw) / 7955;
}

}  // namespace

void bcm_show_temperatures() {
  puts("Broadcom #1\tBroadcom #2\tBroadcom #3");
  puts("-----------\t-----------\t-----------");
  printf("   %d C    \t    %d C   \t   %d C \n", Temperature(0), Temperature(1), Temperature(2));
}

void bcm_show_card_ports() {
  puts("Card   Speed  Duplex Pause");
  for (unsigned slot = 0; slot < kCardSlots; ++slot) {
    const std::optional<SwitchPort> port = bcm_find_card_port(slot);
    if (!port) continue;
    // Slots print in hexadecimal, so slot 10 shows as a.
    printf("  %2x   ", slot);
    printf("%s", ReadPortBit(*port, kPortIs100Mbit) ? " 100   " : " 10    ");
    printf("%s", ReadPortBit(*port, kPortIsFullDuplex) ? " Full " : " Half ");
    puts(ReadPortBit(*port, kPortIsPaused) ? " Paused" : " No Pause");
  }
}

void bcm_dump_mib(unsigned slot_or_address) {
  const std::optional<SwitchPort> port = bcm_find_card_port(slot_or_address);
  if (!port) return;
  // Chips count from 1 here but channels from 0, while bcm_show_mac_table() counts both from 1.
  printf("<Chip %d, Channel %d>\n\n", port->chip + 1, port->port);
  for (const CounterRow& row : kCounterRows) {
    ShowCounter(*port, row.left, ' ');
    printf("%s", row.tabs);
    ShowCounter(*port, row.right, '\n');
  }
}

}  // namespace zor
