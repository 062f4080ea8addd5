// The NV record store: small settings, each named by a 16-bit id, served from a RAM cache and
// logged to two flash banks by the thread "preset". A missing record means "use the default".
// Records are raw bytes. Every function may be called from any thread. See docs/flash.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "storage/nv_ids.h"

namespace zor {

// The size of each of the board's two banks, which are the last bytes of the flash.
inline constexpr uint32_t NV_BLOCK_SIZE = 0x40000;

// Mounts the banks and starts the flusher at `priority`. Each bank is as large as `cache`. A
// `base` of 0 picks the usual place for banks of that size. Needs bf_init_flash().
void nv_init(int priority, std::span<uint8_t> cache, uint32_t base);

// Changes a record in the cache. It reaches flash `delay_min` after the last change, but no later
// than `delay_max` after the first. Returns 0, or -1 for id 0 or a full cache.
int nv_store(NvId id, std::span<const uint8_t> data, std::chrono::milliseconds delay_min,
             std::chrono::milliseconds delay_max);

// Deletes a record, with the delays of nv_store(). Returns 0, or -1 if there is none.
int nv_delete(NvId id, std::chrono::milliseconds delay_min, std::chrono::milliseconds delay_max);

// Copies as much of a record as fits. Returns the bytes copied, or -1 if there is none.
int nv_load(NvId id, std::span<uint8_t> buffer);

// As nv_load(), but returns the record's full size.
int nv_load_size(NvId id, std::span<uint8_t> buffer);

// Writes every changed record now, in the caller's thread. Returns 0, or -1 if the flash failed;
// the flusher then keeps trying.
int nv_flush();

// Console dumps of the cached data and of the cache's bookkeeping.
void nv_dump_cache_contents(bool show_data);
void nv_dump_cache_list();

// The application's short forms. nvWrite() has the record in flash within about 10 ms.
int nvRead(std::span<uint8_t> buffer, NvId id);
int nvReadSize(std::span<uint8_t> buffer, NvId id);
int nvWrite(std::span<const uint8_t> data, NvId id);
int nvCommit();

// Erases both banks, so that every setting returns to its default. Call before nv_init().
// Returns 0.
int eraseNvFlash();

}  // namespace zor
