#include "board/ata/ata_channel.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/format.h"
#include "kernel/console.h"
#include "kernel/memory.h"

namespace zor {
namespace {

constexpr int kPriority = 16;
constexpr uint32_t kStackSize = 0x8000;
constexpr uint32_t kPrdTableAlignment = 0x10000;
constexpr uint32_t kScratchSectors = 64;

// Reads that exercise the drive once; what they bring is not used.
constexpr struct {
  uint32_t lba;
  uint32_t count;
} kProbes[] = {{0, 1}, {10, 1}, {100, 1}, {1000, 1}, {10000, 1}, {2000, kScratchSectors}};

unsigned channel_count;

void AnswerCapacity(const ata_softc& channel, ioxpt_scb_t& scb) {
  const AtaGeometry& geometry = channel.geometry;
  const DriveCapacity capacity{geometry.total_sectors - 1, kAtaSectorSize, geometry.cylinders,
                               geometry.heads, geometry.sectors_per_track};
  const ByteSpan reply(reinterpret_cast<const uint8_t*>(&capacity), sizeof capacity);
  scb.actual = 0;
  for (const ioxpt_seg_t& segment : scb.segments) {
    scb.actual += static_cast<uint32_t>(CopyBytes(segment, reply.subspan(scb.actual)));
  }
  scb.status = 0;
}

void Enqueue(ata_softc& channel, ioxpt_req_t& request) {
  const MutexLock lock(channel.queue_mutex);
  request.next = nullptr;
  (channel.queue_head == nullptr ? channel.queue_head : channel.queue_tail->next) = &request;
  channel.queue_tail = &request;
}

ioxpt_req_t& Dequeue(ata_softc& channel) {
  sema_wait(channel.requests, "procure");
  const MutexLock lock(channel.queue_mutex);
  ioxpt_req_t& request = *channel.queue_head;
  channel.queue_head = request.next;
  return request;
}

AtaResult Transfer(ata_softc& channel, bool read, uint8_t* buffer, uint32_t count, uint32_t lba) {
  return read ? ata_read_sectors(channel, buffer, count, lba)
              : ata_write_sectors(channel, buffer, count, lba);
}

// A caller's buffer may be a static or a stack, which DMA cannot reach.
AtaResult TransferThroughScratch(ata_softc& channel, bool read, uint8_t* buffer, uint32_t count,
                                 uint32_t lba) {
  for (uint32_t done = 0; done < count; done += kScratchSectors) {
    const uint32_t sectors = std::min(count - done, kScratchSectors);
    uint8_t* const piece = buffer + done * kAtaSectorSize;
    if (!read) std::copy_n(piece, sectors * kAtaSectorSize, channel.scratch);
    const AtaResult result = Transfer(channel, read, channel.scratch, sectors, lba + done);
    if (result != kAtaOk) return result;
    if (read) std::copy_n(channel.scratch, sectors * kAtaSectorSize, piece);
  }
  return kAtaOk;
}

void Serve(ata_softc& channel, ioxpt_scb_t& scb) {
  const ScsiCommand& command = scb.cdb;
  AtaResult result = AtaMakeReady(channel);
  if (result == kAtaOk) {
    result = (channel.dma_in_use ? TransferThroughScratch : Transfer)(
        channel, command.op() == ScsiOp::kRead10, scb.segments.front().data(), command.count(),
        command.block());
  }
  scb.status = result == kAtaOk ? 0 : kIoxptDeviceError;
  scb.actual = result == kAtaOk ? command.count() : 0;
}

int ChannelThread(void* argument) {
  ata_softc& channel = *static_cast<ata_softc*>(argument);
  while (true) {
    ioxpt_req_t& request = Dequeue(channel);
    Serve(channel, *request.scb);
    ioxpt_complete(request);
  }
}

}  // namespace

int ata_channel_start_ioxpt(ata_softc& channel, ioxpt_req_t& request) {
  const ScsiOp op = request.scb->cdb.op();
  if (op == ScsiOp::kRead10 || op == ScsiOp::kWrite10) {
    Enqueue(channel, request);
    sema_post(channel.requests);
    return 0;
  }
  if (op == ScsiOp::kReadCapacity) {
    AnswerCapacity(channel, *request.scb);
  } else {
    printf("%s: operation 0x%02x unrecognised\n", __func__, static_cast<unsigned>(op));
    request.status = kIoxptUnrecognised;
  }
  ioxpt_complete(request);
  return 0;
}

void ata_channel_attach(ata_softc& channel) {
  channel.unit = channel_count++;
  channel.prd_table = pmem_alloc_any(kPageSize, kPrdTableAlignment);
  channel.scratch = ram_pointer(pmem_alloc_any(kScratchSectors * kAtaSectorSize, kPageSize));

  channel.port->SetTiming(kAtaSlowestModes);
  ata_soft_reset(channel);
  ata_select_mode(channel);
  for (const auto& probe : kProbes) {
    ata_read_sectors(channel, channel.scratch, probe.count, probe.lba);
  }

  char name[16];
  snprintf(name, sizeof name, "ata_ch_%d", static_cast<int>(channel.unit));
  kthread_spawn(channel.thread, name, kPriority, ChannelThread, &channel, kStackSize);

  printf("ata%u: attaching to ioxpt\n", channel.unit);
  channel.transport.start = [](void* context, ioxpt_req_t& request) {
    return ata_channel_start_ioxpt(*static_cast<ata_softc*>(context), request);
  };
  ioxpt_attach(channel.transport, &channel);
  printf("ata%u: channel initialised\n", channel.unit);
}

}  // namespace zor
