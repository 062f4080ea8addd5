#include "storage/iomedia.h"

#include <array>
#include <atomic>
#include <chrono>
#include <span>
#include <string_view>

#include "base/assert.h"
#include "board/ata/ioxpt.h"
#include "board/ata/sii0680.h"
#include "kernel/console.h"
#include "kernel/semaphore.h"
#include "kernel/thread.h"
#include "kernel/timer.h"
#include "storage/filesys.h"

namespace zor {
namespace {

constexpr int kPriority = 31;
constexpr uint32_t kStackSize = 0x80000;
constexpr std::chrono::milliseconds kPollPeriod{500};
constexpr uint32_t kDefaultSectorSize = 512;
constexpr std::array<std::string_view, 2> kSlotNames = {"ata0", "ata1"};
constexpr size_t kCardMedium = 1;

std::array<iomedia_t, kSlotNames.size()> attached;
std::atomic<size_t> attached_count;

std::atomic<int32_t> gate_waiters;  // Negative once the gate is open.
semaphore gate;
semaphore mounts;
kthread_t thread;

void PassGate() {
  int32_t waiters = gate_waiters.load();
  while (waiters >= 0 && !gate_waiters.compare_exchange_weak(waiters, waiters + 1)) {
  }
  if (waiters >= 0) sema_wait(gate, "procure");
}

// Runs one command to its end; false when it failed.
bool Execute(const iomedia_t& medium, ioxpt_scb_t& scb) {
  ioxpt_req_t request{.channel = medium.channel, .scb = &scb};
  const IoxptToken token;
  if (ioxpt_action(request) != 0) return false;
  ioxpt_arm(request);
  ioxpt_wait(request);
  if (request.status == 0 && scb.status == 0) return true;
  printf("an ioxpt error occurred %d %d\n", request.status, scb.status);
  return false;
}

void ReadCapacity(iomedia_t& card) {
  DriveCapacity capacity{};
  const ioxpt_seg_t segment(reinterpret_cast<uint8_t*>(&capacity), sizeof capacity);
  ioxpt_scb_t scb{.cdb = ScsiCommand::Make(ScsiOp::kReadCapacity), .segments = {&segment, 1}};
  if (!Execute(card, scb)) return;

  media& medium = card.media;
  medium.num_sec = capacity.last_sector + 1;
  medium.sec_size = capacity.sector_size;
  medium.cylinders = static_cast<uint16_t>(capacity.cylinders);
  medium.heads = static_cast<uint8_t>(capacity.heads);
  medium.sectors = static_cast<uint8_t>(capacity.sectors_per_track);
  printf("%u %u byte sectors (c/h/s = %u/%u/%u)\n", medium.num_sec, medium.sec_size,
         medium.cylinders, medium.heads, medium.sectors);
}

[[noreturn]] void MediaThread() {
  PassGate();
  for (size_t handled = 0;; kthread_sleep_for(kPollPeriod)) {
    for (; handled < attached_count; ++handled) {
      if (handled != kCardMedium) continue;
      iomedia_t& card = attached[handled];
      ReadCapacity(card);
      FileSysHandler::insert_media(card.slot, "cflash", &card.media, FATFS);
    }
  }
}

}  // namespace

void iomedia_start() {
  gate_waiters = 0;
  sema_init(gate, 0);
  sema_init(mounts, 0);
  sii0680_channels_attached.Set(iomedia_release);
  kthread_spawn<MediaThread>(thread, "iomedia", kPriority, kStackSize);
}

void iomedia_release() {
  for (int32_t waiters = gate_waiters.exchange(-1); waiters > 0; --waiters) sema_post(gate);
}

void iomedia_attach(uint8_t channel) {
  const size_t index = attached_count;
  if (index == attached.size()) return;
  iomedia_t& medium = attached[index];
  medium.channel = channel;
  medium.slot = FileSysHandler::attach_media(kSlotNames[index]);
  medium.media.sec_size = kDefaultSectorSize;
  medium.media.action = media_action;
  medium.media.context = &medium;
  attached_count = index + 1;
}

int iomedia_wait_mounted() {
  sema_wait(mounts, "procure");
  return 1;
}

void iomedia_signal_mounted() { sema_post(mounts); }

int media_action(media& medium, uint32_t sector, uint8_t* buffer, uint32_t count, MediaOp op) {
  const auto* iom = static_cast<const iomedia_t*>(medium.context);
  ZOR_ASSERT(sector + count <= iom->media.num_sec);
  const ioxpt_seg_t segment(buffer, count * medium.sec_size);
  ioxpt_scb_t scb{
      .cdb = ScsiCommand::Make(static_cast<ScsiOp>(op), sector, static_cast<uint16_t>(count)),
      .segments = {&segment, 1}};
  if (!Execute(*iom, scb)) return -1;
  ZOR_ASSERT(scb.actual == count);
  return static_cast<int>(count);
}

}  // namespace zor
