// One ATA channel with one drive: the register protocol with bounded waits, mode negotiation,
// sector transfers by PIO or bus-master DMA, and the thread that serves the I/O transport.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "arch/cpu.h"
#include "board/ata/ata_identity.h"
#include "board/ata/ioxpt.h"
#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "kernel/thread.h"

namespace zor {

// What a channel needs of its controller.
class AtaPort {
 public:
  virtual void BlockInterrupt() = 0;
  virtual void UnblockInterrupt() = 0;
  virtual void SetTiming(const AtaModes& modes) = 0;

 protected:
  ~AtaPort() = default;
};

struct ata_softc {
  // Set by the controller's driver before ata_channel_attach.
  AtaPort* port = nullptr;
  BusAddress command_block;
  BusAddress control_block;
  BusAddress bus_master;
  AtaModes controller_modes{};

  unsigned unit = 0;
  AtaGeometry geometry{};
  AtaModes modes{};  // Agreed with the drive.
  bool dma_in_use = false;
  BusAddress prd_table;
  uint8_t* scratch = nullptr;  // Reachable by DMA.

  semaphore interrupt;
  std::atomic<int32_t> waiting_for_interrupt = 0;

  ioxpt_channel_t transport{};
  kthread_mutex_t queue_mutex;
  ioxpt_req_t* queue_head = nullptr;
  ioxpt_req_t* queue_tail = nullptr;
  semaphore requests;
  kthread_t thread;
};

// The outcome of a wait or an operation. Bit 0 means failure; a drive's error has its status in
// the low byte and its error register above.
using AtaResult = uint32_t;
inline constexpr AtaResult kAtaOk = 0;
inline constexpr AtaResult kAtaNoDevice = 0x1;
inline constexpr AtaResult kAtaTimeout = 0x10001;
inline constexpr AtaResult kAtaDmaError = 0x20001;
inline constexpr AtaResult kAtaDmaTimeout = 0x40001;
inline constexpr AtaResult kAtaNoData = 0x80001;  // The drive does not offer or want a sector.
constexpr bool AtaFailed(AtaResult result) { return (result & 1) != 0; }

// Resets and probes the drive, starts the channel's thread and registers with the transport.
void ata_channel_attach(ata_softc& channel);
// The transport's start operation.
int ata_channel_start_ioxpt(ata_softc& channel, ioxpt_req_t& request);
// For the controller's interrupt routine.
void ata_intr(ata_softc& channel);

// The rest talks to the drive, which only one thread may do: after the attach, the channel's own.

// Waits until (status & mask) == value. Returns the status, or a failure that it has printed.
AtaResult ata_wait_status(ata_softc& channel, uint8_t mask, uint8_t value,
                          std::chrono::microseconds timeout, const char* state);
// A time-out is only printed: the status that is read next decides.
void ata_wait_intr(ata_softc& channel, std::chrono::microseconds timeout);

AtaResult ata_soft_reset(ata_softc& channel);
AtaResult ata_identify(ata_softc& channel, AtaIdentity& identity);
AtaResult ata_set_features(ata_softc& channel, uint8_t subcommand, bool device1, uint8_t lba_high,
                           uint8_t lba_mid, uint8_t lba_low, uint8_t count);
// Resets the drive, agrees on the fastest modes and reads the geometry.
AtaResult ata_select_mode(ata_softc& channel);
// Makes sure that the drive takes commands; one that an earlier failure left busy is reset.
AtaResult AtaMakeReady(ata_softc& channel);

// While DMA is in use, `buffer` must come from the page allocator.
AtaResult ata_read_sectors(ata_softc& channel, uint8_t* buffer, uint32_t count, uint32_t lba);
AtaResult ata_write_sectors(ata_softc& channel, const uint8_t* buffer, uint32_t count,
                            uint32_t lba);
// Describes the buffer to the bus master.
void dma_setup(ata_softc& channel, const uint8_t* buffer, uint32_t count);
// Runs the transfer of the DMA command just issued.
AtaResult ata_dma_transfer(ata_softc& channel, const uint8_t* buffer, uint32_t count, bool read);

}  // namespace zor
