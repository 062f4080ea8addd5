/*
 * Receives the FPGA's interrupts and hands each event to a UART, a card link or a frame reference
 * hook. Initialisation attaches one handler to two interrupt sources, sets the timing and the
 * frame sync role, and then enables the events. The handler masks the events, takes one snapshot
 * of the status and walks a table whose order sets the priority.
 */
#include "board/fpga/interrupt.h"

#include "board/fpga/references.h"
#include "board/fpga/registers.h"
#include "board/serial/fpga_uart.h"
#include "kernel/interrupt.h"

namespace zor {

Hook<void(uint8_t link)> card_link_receive_hook;
Hook<void()> ref50_sync_hook;
Hook<void()> ref60_sync_hook;
Hook<void()> ref50_decide_hook;
Hook<void()> ref60_decide_hook;

namespace {

constexpr int kInterruptSources[] = {kSourceIrq0 + 1, kSourceIrq0 + 2};
constexpr int kInterruptLevel = 12;
constexpr uint32_t kInterruptTiming = 0xa1262;

// The template argument stands in for a parameter, as the table holds functions that take none.
template <uint8_t link>
void CardLink() {
  card_link_receive_hook(link);
}

template <unsigned channel>
void UartRx() {
  fpgaUartByIndex(channel)->ServiceRx();
}

template <unsigned channel>
void UartTx() {
  fpgaUartByIndex(channel)->ServiceTx();
}

void Sync50() {
  // The index moves first, so that the hook already sees the new frame.
  AdvanceFrameIndex(FrameReference::kRef50);
  ref50_sync_hook();
}

void Sync60() {
  AdvanceFrameIndex(FrameReference::kRef60);
  ref60_sync_hook();
}

struct Event {
  uint32_t bit;
  void (*serve)();
};

// In the order of service.
constexpr Event kEvents[] = {
    {0x1, CardLink<0>},
    {0x4, CardLink<1>},
    {0x10, UartRx<7>},
    {0x20, UartTx<7>},
    {0x40, UartRx<8>},
    {0x80, UartTx<8>},
    {0x100, UartRx<1>},
    {0x200, UartTx<1>},
    {0x400, UartRx<2>},
    {0x800, UartTx<2>},
    {0x1000, UartRx<3>},
    {0x2000, UartTx<3>},
    {0x4000, UartRx<4>},
    {0x8000, UartTx<4>},
    {0x10000, Sync50},
    {0x20000, Sync60},
    {0x4000000, [] { ref50_decide_hook(); }},
    {0x8000000, [] { ref60_decide_hook(); }},
    {0x40000, UartRx<0>},
    {0x80000, UartTx<0>},
};

// Built from the table, so a new row is enabled without a second change.
constexpr uint32_t kAllEvents = [] {
  uint32_t mask = 0;
  for (const Event& event : kEvents) mask |= event.bit;
  return mask;
}();

}  // namespace

void initFpgaInterrupts() {
  for (const int source : kInterruptSources) {
    intr_enable(intr_attach(source, kInterruptLevel, fpgaInterrupt, nullptr));
  }
  FpgaWrite(FPGA_CONTROL, 0);
  FpgaWrite(FPGA_INTERRUPT_TIMING, 0, kInterruptTiming);
  FpgaWrite(FPGA_INTERRUPT_TIMING, 1, kInterruptTiming);
  setFrameSyncMaster(static_cast<uint8_t>(FpgaRead(FPGA_FRAME_ID)) == 0);
  // Comes last, so that timing and sync role are set before events are enabled.
  FpgaWrite(FPGA_INTERRUPT_ENABLE, kAllEvents);
}

void fpgaInterrupt(void*) {
  FpgaWrite(FPGA_INTERRUPT_ENABLE, 0);
  // Read once: an event that arrives later is not served in this pass.
  uint32_t pending = FpgaRead(FPGA_INTERRUPT_STATUS);
  for (const Event& event : kEvents) {
    // Ends the walk once nothing is left: 0x14 serves link 1, then UART 7 receive, and stops.
    if (pending == 0) break;
    if (pending & event.bit) event.serve();
    pending &= ~event.bit;
  }
  FpgaWrite(FPGA_INTERRUPT_ENABLE, kAllEvents);
}

}  // namespace zor
