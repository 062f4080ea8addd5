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
#include "router/router_locks.h"

namespace zor {
namespace {

constexpr uint64_t kTransmitPollMicroseconds = 50;
constexpr uint32_t kRegisterWriteLoops = 6000;  // 60 us.
constexpr auto kStatusWait = 2ms;
constexpr auto kRegisterWait = 3ms;
constexpr auto kLedFlash = 100ms;

// How long a transaction that waits for an answer may keep the link beyond its time-out. Sleeps and
// timers end at the first 1 ms tick after their time: the wait for the request to leave lasts up to
// a tick, and so does the overrun of the wait for the answer. No request takes a millisecond to
// send.
constexpr std::chrono::microseconds kTicksAndSending = 2500us;

// Frames shorter or longer than these are no reference's, and no pulse is foreseen.
constexpr std::chrono::microseconds kShortestFrame = 10ms;
constexpr std::chrono::microseconds kLongestFrame = 50ms;
// A pulse that is this late is not waited for any longer.
constexpr std::chrono::microseconds kLatePulse = 2ms;
// After a pulse that woke a writer, the time in which it takes the link for a take or two.
constexpr std::chrono::microseconds kWriterStart = 1ms;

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
  // Sends `request` once the link is quiet and, with `wait`, waits for the answer.
  bool Transact(DornBytes request, DornBuffer reply, std::chrono::milliseconds timeout, bool wait);
  void DropStalePackets();
  void Transmit(DornBytes request);
  void WaitUntilSent() const;
  // Returns whether it had to sleep.
  bool WaitForTurn() const;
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

bool Link::Transact(DornBytes request, DornBuffer reply, std::chrono::milliseconds timeout,
                    bool wait) {
  DropStalePackets();
  Transmit(request);
  if (!wait) return true;
  WaitUntilSent();
  return WaitForPacket(reply, timeout, nullptr);
}

void Link::DropStalePackets() { sema_try_wait(arrivals_); }

void Link::WaitUntilSent() const {
  while (IsSending()) kthread_sleep_us(kTransmitPollMicroseconds);
}

// A sleep lasts until the next tick, which would hold a frame's worth of selectors to one a
// millisecond and every take behind them. A register write has left long before that.
bool Link::WaitForTurn() const {
  if (!IsSending()) return false;
  cpu_delay_loops(kRegisterWriteLoops);
  if (!IsSending()) return false;
  WaitUntilSent();
  return true;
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

// When the take writers want the own link.
class WriterPulses {
 public:
  // Interrupt thread.
  void Pulse(TSwitchReference reference, bool write_due, bool more_due);

  // How long a transaction that may keep the link for `hold` must wait: zero when it may go now.
  std::chrono::microseconds Delay(std::chrono::microseconds hold) const;

 private:
  struct Lane {
    uint64_t last_pulse = 0;  // In microseconds.
    uint64_t period = 0;      // Zero while unknown.
    bool write_due = false;   // At the last pulse.
    bool more_due = false;    // At the next.
  };

  std::array<Lane, SWITCHING_REFS> lanes_{};
};

void WriterPulses::Pulse(TSwitchReference reference, bool write_due, bool more_due) {
  const uint64_t now = tb_usec64();
  CriticalSection section;
  Lane& lane = lanes_[reference];
  const auto period = std::chrono::microseconds(now - lane.last_pulse);
  const bool plausible =
      lane.last_pulse != 0 && period >= kShortestFrame && period <= kLongestFrame;
  lane.period = plausible ? static_cast<uint64_t>(period.count()) : 0;
  lane.last_pulse = now;
  lane.write_due = write_due;
  lane.more_due = more_due;
}

std::chrono::microseconds WriterPulses::Delay(std::chrono::microseconds hold) const {
  const auto now = static_cast<int64_t>(tb_usec64());
  const auto lanes = [this] {
    CriticalSection section;
    return lanes_;
  }();
  std::chrono::microseconds delay{0};
  for (const Lane& lane : lanes) {
    const auto since_pulse = std::chrono::microseconds(now - static_cast<int64_t>(lane.last_pulse));
    if (lane.write_due && since_pulse < kWriterStart) {
      delay = std::max(delay, kWriterStart - since_pulse);
    }
    if (!lane.more_due || lane.period == 0) continue;
    const auto until_pulse = std::chrono::microseconds(lane.period) - since_pulse;
    if (until_pulse < hold && until_pulse > -kLatePulse) {
      delay = std::max({delay, until_pulse, std::chrono::microseconds(1)});
    }
  }
  return delay;
}

std::array<Link, MAX_DORNS> links = {Link(0), Link(1)};
WriterPulses writer_pulses;
uint8_t own_link;
bool own_link_selected;
uint32_t activity;
semaphore control_changed;

std::chrono::milliseconds Shortened(std::chrono::milliseconds timeout) {
  if (timeout == kDornStatusTimeout) return kStatusWait;
  return timeout == kDornRegisterTimeout ? kRegisterWait : timeout;
}

// How long a transaction must wait for the writers. Packets that want no answer are the writers'
// own. One that holds a lock the writer needs goes at once: the writer would only wait for it.
std::chrono::microseconds GiveWay(bool wait, std::chrono::milliseconds timeout) {
  if (!wait || HoldsWriteOutLocks()) return {};
  return writer_pulses.Delay(Shortened(timeout) + kTicksAndSending);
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

void dornDecidePulse(TSwitchReference reference, bool write_due, bool more_due) {
  writer_pulses.Pulse(reference, write_due, more_due);
}

bool dornTransact(DornBytes request, DornBuffer reply, std::chrono::milliseconds timeout,
                  bool wait) {
  Link& link = links[own_link];
  for (;;) {
    std::chrono::microseconds delay;
    {
      UrgentMutexLock lock(link.transaction());
      if (!own_link_selected) return false;
      // Asked before the wait for the link to fall quiet, so that a writer is not held up by a
      // wait for its own packet, and again after a sleep in it.
      do {
        delay = GiveWay(wait, timeout);
      } while (delay == 0us && link.WaitForTurn());
      if (delay == 0us) return link.Transact(request, reply, Shortened(timeout), wait);
    }
    kthread_sleep_us(static_cast<uint64_t>(delay.count()));
  }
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

uint32_t dornPartnerBytes() { return links[1 - own_link].counters().in_chars; }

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
