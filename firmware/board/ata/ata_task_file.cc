#include "board/ata/ata_task_file.h"

#include <optional>

#include "base/byte_order.h"
#include "kernel/console.h"
#include "kernel/timer.h"

namespace zor {
namespace {

using namespace ata;

// A healthy drive answers within this. Beyond it the poll sleeps between its reads: the channel
// threads rank above the router's, and a dying card must not hold up takes.
constexpr std::chrono::microseconds kSpinTime{200};

void PrintRegisters(const ata_softc& channel, const char* state) {
  uint8_t value[kStatus + 1];
  for (const Register reg : {kStatus, kError, kDevice, kLbaHigh, kLbaMid, kLbaLow, kCount}) {
    value[reg] = Read(channel, reg);
  }
  printf("ata%u: %s: STATUS=%02x ERROR=%02x ADDR=%02x %02x %02x %02x COUNT=%02x\n", channel.unit,
         state, value[kStatus], value[kError], value[kDevice], value[kLbaHigh], value[kLbaMid],
         value[kLbaLow], value[kCount]);
}

// The status that ended the wait, or nothing after a time-out.
std::optional<uint8_t> PollStatus(ata_softc& channel, uint8_t mask, uint8_t value,
                                  std::chrono::microseconds timeout, const char* state) {
  uint8_t status = 0;
  if (Poll([&] { return ((status = Read(channel, kStatus)) & mask) == value; }, timeout)) {
    return status;
  }
  ReportTimeout(channel, state, timeout);
  return std::nullopt;
}

}  // namespace

bool ata::Poll(FunctionRef<bool()> done, std::chrono::microseconds timeout) {
  if (done()) return true;
  const uint64_t spin_end = tb_deadline_usec(kSpinTime.count());
  const uint64_t deadline =
      tb_deadline_msec(std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
  for (bool expired = false; !expired;) {
    tb_ticks_until(spin_end) > 0 ? cpu_relax() : kthread_sleep_ticks(1);
    expired = tb_ticks_until(deadline) < 0;
    if (done()) return true;
  }
  return false;
}

void ata::ReportTimeout(const ata_softc& channel, const char* state,
                        std::chrono::microseconds timeout) {
  printf("ata%u: %s: timeout %u us\n", channel.unit, state, static_cast<unsigned>(timeout.count()));
  PrintRegisters(channel, state);
}

AtaResult ata_wait_status(ata_softc& channel, uint8_t mask, uint8_t value,
                          std::chrono::microseconds timeout, const char* state) {
  const std::optional<uint8_t> status = PollStatus(channel, mask, value, timeout, state);
  if (!status) return kAtaTimeout;
  if ((*status & kStatusError) == 0) return *status;
  PrintRegisters(channel, state);
  return AtaResult{Read(channel, kError)} << 8 | *status;
}

AtaResult ata::Await(ata_softc& channel, const Wait& wait) {
  const AtaResult result = ata_wait_status(channel, wait.mask, 0, wait.timeout, wait.state);
  return AtaFailed(result) ? result : kAtaOk;
}

AtaResult ata::AwaitData(ata_softc& channel, const Wait& wait) {
  const AtaResult result = ata_wait_status(channel, wait.mask, 0, wait.timeout, wait.state);
  if (AtaFailed(result)) return result;
  return (result & kStatusDataRequest) != 0 ? kAtaOk : kAtaNoData | result;
}

AtaResult ata::AwaitIdle(ata_softc& channel) {
  const Wait& wait = kBeforeCommand;
  return PollStatus(channel, wait.mask, 0, wait.timeout, wait.state) ? kAtaOk : kAtaTimeout;
}

void ata::Issue(ata_softc& channel, Command command, uint32_t count, uint32_t lba, uint8_t device) {
  Write(channel, kCount, count);
  Write(channel, kLbaLow, lba);
  Write(channel, kLbaMid, lba >> 8);
  Write(channel, kLbaHigh, lba >> 16);
  Write(channel, kDevice, kDeviceLba | device | (lba >> 24 & 0xf));
  Write(channel, kCommand, static_cast<uint8_t>(command));
}

AtaResult ata::ReceiveSector(ata_softc& channel, uint8_t* sector) {
  ata_wait_intr(channel, kDataTimeout);
  if (const AtaResult result = AwaitData(channel, kPioIn); result != kAtaOk) return result;
  for (uint32_t at = 0; at < kAtaSectorSize; at += 2) {
    StoreBe16(sector + at, bus_read16(channel.command_block + kData));
  }
  return kAtaOk;
}

void ata_intr(ata_softc& channel) {
  channel.port->BlockInterrupt();
  if (channel.waiting_for_interrupt.exchange(0) != 0) sema_post(channel.interrupt);
}

void ata_wait_intr(ata_softc& channel, std::chrono::microseconds timeout) {
  channel.waiting_for_interrupt = 1;
  channel.port->UnblockInterrupt();
  const bool interrupted = sema_wait_for(
      channel.interrupt, std::chrono::ceil<std::chrono::milliseconds>(timeout), "procure_one");
  channel.port->BlockInterrupt();
  const bool still_waiting = channel.waiting_for_interrupt.exchange(0) != 0;
  if (interrupted) return;
  if (still_waiting) {
    printf("ata%u: timeout waiting for interrupt\n", channel.unit);
  } else {
    sema_wait(channel.interrupt, "procure");  // It came just too late; keep the count balanced.
  }
}

}  // namespace zor
