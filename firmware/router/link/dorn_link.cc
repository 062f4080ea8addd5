#include "router/link/dorn_link.h"

#include <algorithm>
#include <array>

#include "base/assert.h"
#include "board/fpga/interrupt.h"
#include "board/fpga/registers.h"
#include "board/front_panel/leds.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/priority_floor.h"
#include "kernel/timer.h"
#include "router/link/dorn_framer.h"
#include "router/ports/port_dump.h"

namespace zor {
namespace {

constexpr uint64_t kTransmitPollMicroseconds = 50;
constexpr uint32_t kRegisterWriteLoops = 6000;  // 60 us.
constexpr auto kStatusWait = 2ms;
constexpr auto kRegisterWait = 3ms;
constexpr auto kLedFlash = 100ms;

struct ReceivedPacket {
  DornPacket bytes;
  size_t length;
};

class Link {
 public:
  explicit Link(uint8_t number) : number_(number) {}

  // Interrupt thread.
  void Receive();

  // The rest needs transaction().
  void DropStalePackets();
  void Transmit(DornBytes request);
  void WaitUntilSent() const;
  void WaitForTurn() const;
  // A unit of `cancel`, if that is given, ends the wait.
  bool WaitForPacket(DornBuffer out, std::chrono::milliseconds timeout, semaphore* cancel);

  kthread_mutex_t& transaction() { return transaction_; }
  const DornFramer::Counters& counters() const { return framer_.counters(); }

 private:
  FpgaRegister Register(FpgaUartWord word) const {
    return FpgaUartRegister(kFirstCardLinkChannel + number_, word);
  }
  bool IsSending() const { return FpgaRead(Register(FpgaUartWord::kTxLevel)) != 0; }
  PortId port() const { return kPortD1 + number_; }

  const uint8_t number_;
  kthread_mutex_t transaction_;
  semaphore arrivals_;
  DornFramer framer_;
  // Guarded by a critical section. Under a mutex, a console thread that was asking a card
  // could keep the FPGA interrupt, and with it the frame pulses, waiting.
  ReceivedPacket latest_{};
};

void Link::Receive() {
  while (uint32_t waiting = FpgaRead(Register(FpgaUartWord::kRxCount))) {
    for (; waiting > 0; --waiting) {
      const auto packet =
          framer_.Feed(static_cast<uint8_t>(FpgaRead(Register(FpgaUartWord::kRxData))));
      if (!packet) continue;
      CriticalSection section;
      std::ranges::copy(*packet, latest_.bytes.begin());
      latest_.length = packet->size();
      // Only the latest packet is kept, so one unit says all there is to say.
      if (arrivals_.count <= 0) sema_post_without_switch(arrivals_);
    }
  }
}

void Link::DropStalePackets() { sema_try_wait(arrivals_); }

void Link::WaitUntilSent() const {
  while (IsSending()) kthread_sleep_us(kTransmitPollMicroseconds);
}

// A sleep lasts until the next tick, which would hold a frame's worth of selectors to one a
// millisecond and every take behind them. A register write has left long before that.
void Link::WaitForTurn() const {
  if (!IsSending()) return;
  cpu_delay_loops(kRegisterWriteLoops);
  WaitUntilSent();
}

void Link::Transmit(DornBytes request) {
  dumpPortData(PortDirection::kOut, port(), request);
  const BusAddress fifo = fpgaBase + Register(FpgaUartWord::kTxData);
  for (uint8_t byte : request) bus_write32(fifo, byte);
}

bool Link::WaitForPacket(DornBuffer out, std::chrono::milliseconds timeout, semaphore* cancel) {
  if (!sema_try_wait(arrivals_)) {
    if (timeout == 0ms) return false;
    ScopedTimeout timer(timeout);
    if (procure_many({&arrivals_, timer.sema(), cancel}, nullptr, "procure_one") != 0) return false;
  }
  const ReceivedPacket received = [this] {
    CriticalSection section;
    return latest_;
  }();
  const DornBytes packet(received.bytes.data(), received.length);
  dumpPortData(PortDirection::kIn, port(), packet);
  if (packet.size() >= out.size()) return false;
  std::ranges::copy(packet, out.begin());
  ledFlash(kLedCardLinkTransaction, kLedFlash);
  return true;
}

std::array<Link, MAX_DORNS> links = {Link(0), Link(1)};
uint8_t own_link;
bool own_link_selected;
uint32_t activity;
semaphore control_changed;

std::chrono::milliseconds Shortened(std::chrono::milliseconds timeout) {
  if (timeout == kDornStatusTimeout) return kStatusWait;
  return timeout == kDornRegisterTimeout ? kRegisterWait : timeout;
}

}  // namespace

void dornInitLinks() { card_link_receive_hook.Set(receiveAndFrameDOrn); }

void dornSetLinkRoles(bool top_controller) { own_link = top_controller ? 0 : 1; }

void dornSelectLink(bool in_control) {
  if (in_control && !own_link_selected) dornClearActivity();
  own_link_selected = in_control;
}

bool dornFollowControl() {
  // Control changes in an interrupt thread, which must not come between the two steps.
  CriticalSection section;
  const bool in_control = IsInControl();
  dornSelectLink(in_control);
  return in_control;
}

void dornControlChanged(bool in_control) {
  dornSelectLink(in_control);
  if (in_control) sema_post_without_switch(control_changed);
}

bool dornTransact(DornBytes request, DornBuffer reply, std::chrono::milliseconds timeout,
                  bool wait) {
  Link& link = links[own_link];
  UrgentMutexLock lock(link.transaction());
  link.WaitForTurn();
  if (!own_link_selected) return false;
  link.DropStalePackets();
  link.Transmit(request);
  if (!wait) return true;
  link.WaitUntilSent();
  return link.WaitForPacket(reply, Shortened(timeout), nullptr);
}

bool dornListen(std::chrono::milliseconds timeout) {
  Link& link = links[1 - own_link];
  MutexLock lock(link.transaction());
  link.DropStalePackets();
  while (sema_try_wait(control_changed)) {
  }
  DornReply ignored;
  return !own_link_selected && link.WaitForPacket(ignored, timeout, &control_changed);
}

void receiveAndFrameDOrn(uint8_t dOrn) {
  ZOR_ASSERT(dOrn < MAX_DORNS);
  links[dOrn].Receive();
}

void dornShowStats() {
  printf("Dorn Stats\n");
  printf(
      " id   in chars   cmds out  too lng malfrmd discrds no outQ  mbufs  stxseq invstx csmerr\n");
  for (int i = 0; i < MAX_DORNS; ++i) {
    // The columns are those of the protocol ports; most cannot occur on a card link.
    const DornFramer::Counters& count = links[i].counters();
    printf("%2d  0x%08x 0x%08x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x\n", i + 1,
           count.in_chars, 0, 0, 0, 0, 0, 0, count.stx_sequence, count.invalid_stx,
           count.checksum_errors);
  }
}

uint32_t dornCountActivity() { return ++activity; }
bool dornActivitySeen() { return activity > 1; }
void dornClearActivity() { activity = 0; }

}  // namespace zor
