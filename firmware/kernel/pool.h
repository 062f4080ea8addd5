// Pools of equal-sized objects, carved from whole pages as they are needed.
#pragma once

#include <cstdint>

#include "arch/cpu.h"
#include "kernel/mutex.h"

namespace zor {

// Objects are aligned to a cache line, and a whole number of them long.
inline constexpr uint32_t kGranuleSize = 32;

enum class PoolLocking { kMutex, kNone };

struct mman_pool_t {
  struct FreeObject {
    FreeObject* next;
  };

  FreeObject* free_objects = nullptr;
  uint32_t object_size = 0;
  PoolLocking locking = PoolLocking::kMutex;
  kthread_mutex_t mutex;
};

void mman_pool_init(mman_pool_t& pool, uint32_t object_size, PoolLocking locking);
void mman_pool_add(mman_pool_t& pool, BusAddress page);

// Returns the object added or freed last, not cleared. Panics when no page is left to grow by.
void* mman_pool_alloc(mman_pool_t& pool);
void mman_pool_free(mman_pool_t& pool, void* object);

// A zeroed reservation granule, for a word that is updated atomically.
void* atomic_alloc_granule();
void atomic_free_granule(void* granule);
void atomic_init();

}  // namespace zor
