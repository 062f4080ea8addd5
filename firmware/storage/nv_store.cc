#include "storage/nv_store.h"

#include <algorithm>
#include <optional>

#include "base/assert.h"
#include "base/numbers.h"
#include "kernel/console.h"
#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "kernel/thread.h"
#include "kernel/time.h"
#include "kernel/timer.h"
#include "storage/boot_flash.h"
#include "storage/nv_cache.h"
#include "storage/nv_log.h"

namespace zor {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kWriteDelayMin{5};
constexpr milliseconds kWriteDelayMax{10};
// Failing flash must neither starve the threads below the flusher nor be worn out by retries.
constexpr milliseconds kRetryPause{5000};

// Banks this small live in the parameter blocks behind the boot area.
constexpr uint32_t kLargestLowBank = 0x8000;
constexpr uint32_t kLowBankBase = 0x10000;

kthread_mutex_t mutex;  // guards the cache and the log
NvCache cache;
NvLog log;
semaphore changed;
kthread_t flusher;

// How long until the first dirty record is due; nothing if all are clean. Needs the mutex.
std::optional<milliseconds> TimeUntilDue() {
  const nv_t* first = cache.FirstDirty();
  if (!first) return std::nullopt;
  return milliseconds(std::max(WrappingDifference(first->due(), tb_msec()), int32_t{0}));
}

// Takes the mutex per record, so that stores wait for one write at most.
bool nv_flush_dirty(bool forced) {
  for (;;) {
    MutexLock guard(mutex);
    const std::optional<milliseconds> wait = TimeUntilDue();
    if (!wait || (!forced && *wait > milliseconds::zero())) return true;
    if (!log.WriteBack(cache.FirstDirty())) return false;
  }
}

void WaitUntilDueOrChanged() {
  std::optional<milliseconds> wait;
  {
    MutexLock guard(mutex);
    wait = TimeUntilDue();
  }
  if (!wait) {
    sema_wait(changed, "p1:nv");
  } else if (*wait > milliseconds::zero()) {
    sema_wait_for(changed, *wait, "p1:nv");
  }
}

void nv_preset_thread() {
  for (;;) {
    WaitUntilDueOrChanged();
    if (!nv_flush_dirty(false)) kthread_sleep_for(kRetryPause);
  }
}

}  // namespace

void nv_init(int priority, std::span<uint8_t> cache_buffer, uint32_t base) {
  kthread_mutex_init(mutex);
  sema_init(changed, 0);
  const auto bank_size = static_cast<uint32_t>(cache_buffer.size());
  if (base == 0) {
    base = bank_size <= kLargestLowBank ? kLowBankBase : bf_size(RawFlashRegion()) - 2 * bank_size;
  }
  {
    MutexLock guard(mutex);
    cache.Reset(cache_buffer);
    if (bank_size > 0) log.nv_mount(cache, base);
  }
  kthread_spawn<nv_preset_thread>(flusher, "preset", priority);
}

int nv_store(NvId id, std::span<const uint8_t> data, milliseconds delay_min,
             milliseconds delay_max) {
  const size_t size = data.size();
  ZOR_ASSERT(size < (1 << 16));
  {
    MutexLock guard(mutex);
    nv_t* record = cache.Allocate(id, static_cast<uint16_t>(size));
    if (!record) return -1;
    std::ranges::copy(data, cache.Data(*record).begin());
    cache.MarkDirty(record, tb_msec(), static_cast<uint32_t>(delay_min.count()),
                    static_cast<uint32_t>(delay_max.count()));
  }
  sema_post(changed);
  return 0;
}

int nv_delete(NvId id, milliseconds delay_min, milliseconds delay_max) {
  return nv_store(id, {}, delay_min, delay_max);
}

int nv_load_size(NvId id, std::span<uint8_t> buffer) {
  MutexLock guard(mutex);
  const nv_t* record = cache.Find(id);
  if (!record || record->size == 0) return -1;
  std::copy_n(cache.Data(*record).begin(), std::min<size_t>(buffer.size(), record->size),
              buffer.begin());
  return record->size;
}

int nv_load(NvId id, std::span<uint8_t> buffer) {
  return std::min(nv_load_size(id, buffer), static_cast<int>(buffer.size()));
}

int nv_flush() { return nv_flush_dirty(true) ? 0 : -1; }

void nv_dump_cache_contents(bool show_data) {
  puts("nv_dump_cache_contents");
  MutexLock guard(mutex);
  if (show_data) cache.DumpContents();
}

void nv_dump_cache_list() {
  MutexLock guard(mutex);
  cache.DumpList();
}

int nvRead(std::span<uint8_t> buffer, NvId id) { return nv_load(id, buffer); }

int nvReadSize(std::span<uint8_t> buffer, NvId id) { return nv_load_size(id, buffer); }

int nvWrite(std::span<const uint8_t> data, NvId id) {
  return nv_store(id, data, kWriteDelayMin, kWriteDelayMax);
}

int nvCommit() { return nv_flush(); }

int eraseNvFlash() {
  constexpr int kBanks = 2;
  const RawFlashRegion flash;
  const uint32_t base = bf_size(flash) - kBanks * NV_BLOCK_SIZE;
  for (int bank = 0; bank < kBanks; ++bank) {
    printf("---> Erasing nv flash block %d\n", bank);
    bf_seek(flash, base + bank * NV_BLOCK_SIZE);
    if (bf_erase(flash, NV_BLOCK_SIZE) != static_cast<int>(NV_BLOCK_SIZE)) {
      printf("bf erased failed for block %d\n", bank);
    }
  }
  return 0;
}

}  // namespace zor
