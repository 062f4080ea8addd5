/*
 * Keeps free objects in a linked list that runs through the objects themselves, and carves a new
 * page when the list is empty. Pages are not given back. The granule pool is one such pool, and
 * atomic_init must set it up before its first use.
 */
#include "kernel/pool.h"

#include <cstring>
#include <new>
#include <optional>

#include "base/assert.h"
#include "base/numbers.h"
#include "kernel/memory.h"

namespace zor {
namespace {

mman_pool_t granules;

// Locks the pool for a scope, or does nothing for kNone, where the callers must keep each other
// out.
class PoolLock {
 public:
  explicit PoolLock(mman_pool_t& pool) {
    if (pool.locking == PoolLocking::kMutex) lock_.emplace(pool.mutex);
  }

 private:
  std::optional<MutexLock> lock_;
};

// The link overwrites the start of the object, so its contents do not survive being freed.
void Push(mman_pool_t& pool, void* object) {
  pool.free_objects = new (object) mman_pool_t::FreeObject{pool.free_objects};
}

void Carve(mman_pool_t& pool, BusAddress page) {
  // A tail too short for an object is left unused: 96-byte objects would fill 4032 bytes of a
  // 4096-byte page.
  for (uint32_t offset = 0; offset + pool.object_size <= kPageSize; offset += pool.object_size) {
    Push(pool, ram_pointer(page + offset));
  }
}

// Null when the pool is empty and no page is left.
void* TryAlloc(mman_pool_t& pool) {
  PoolLock lock(pool);
  if (pool.free_objects == nullptr) {
    const std::optional<BusAddress> page = pmem_alloc_page();
    if (!page) return nullptr;
    Carve(pool, *page);
  }
  mman_pool_t::FreeObject* const object = pool.free_objects;
  pool.free_objects = object->next;
  return object;
}

}  // namespace

void mman_pool_init(mman_pool_t& pool, uint32_t object_size, PoolLocking locking) {
  // A larger object would make Carve add nothing, and TryAlloc would then follow a null list.
  ZOR_ASSERT(object_size > 0 && object_size <= kPageSize);
  pool.free_objects = nullptr;
  pool.object_size = RoundUp(object_size, kGranuleSize);
  pool.locking = locking;
}

void mman_pool_add(mman_pool_t& pool, BusAddress page) {
  PoolLock lock(pool);
  Carve(pool, page);
}

void* mman_pool_alloc(mman_pool_t& pool) {
  void* const object = TryAlloc(pool);
  if (object == nullptr) panic("mman_pool_alloc: out of pages\n");
  return object;
}

void mman_pool_free(mman_pool_t& pool, void* object) {
  PoolLock lock(pool);
  Push(pool, object);
}

void atomic_init() { mman_pool_init(granules, kGranuleSize, PoolLocking::kMutex); }

void* atomic_alloc_granule() {
  void* const granule = TryAlloc(granules);
  ZOR_ASSERT_AS(granule != nullptr, "g != NULL");
  // Also clears the list link that the granule held while it was free.
  return std::memset(granule, 0, kGranuleSize);
}

void atomic_free_granule(void* granule) { mman_pool_free(granules, granule); }

}  // namespace zor
