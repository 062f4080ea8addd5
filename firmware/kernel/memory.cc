#include "kernel/memory.h"

#include <algorithm>
#include <new>

#include "base/assert.h"
#include "base/linked_list.h"
#include "base/numbers.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/pool.h"

namespace zor {
namespace {

struct FreeRange : ListNode<> {
  uint32_t start = 0;
  uint32_t end = 0;
};

// In ascending order. Both are guarded by masking interrupts: any thread may create another.
CLinkedList<FreeRange> free_ranges;
mman_pool_t range_pool;

// May itself take a page, so it is called before a walk of the list and not during one.
FreeRange& NewRange() { return *new (mman_pool_alloc(range_pool)) FreeRange; }

void DropIfEmpty(FreeRange& range) {
  if (range.start != range.end) return;
  free_ranges.Remove(&range);
  mman_pool_free(range_pool, &range);
}

}  // namespace

BusAddress pmem_init(BusAddress base, BusAddress end, uint32_t reserve) {
  const BusAddress first_page(RoundUp(base.value(), kPageSize));
  const BusAddress reserved = first_page + kPageSize;
  mman_pool_init(range_pool, sizeof(FreeRange), PoolLocking::kNone);
  mman_pool_add(range_pool, first_page);

  FreeRange& all = NewRange();
  all.start = reserved.value() + RoundUp(reserve, kPageSize);
  all.end = std::max(RoundDown(end.value(), kPageSize), all.start);
  free_ranges.Init();
  free_ranges.AddTail(&all);
  DropIfEmpty(all);
  kprintf("available memory = %u bytes\n", pmem_available());
  return reserved;
}

uint32_t pmem_available() {
  CriticalSection critical;
  uint32_t total = 0;
  for (const FreeRange& range : free_ranges) total += range.end - range.start;
  return total;
}

BusAddress pmem_alloc(uint32_t size, uint32_t alignment, BusAddress lowest, BusAddress highest) {
  CriticalSection critical;
  FreeRange& remainder = NewRange();
  for (FreeRange& range : free_ranges) {
    const auto start =
        RoundUp<uint64_t>(std::max(range.start, lowest.value()), std::max(alignment, kPageSize));
    const uint64_t end = start + RoundUp<uint64_t>(size, kPageSize);
    if (end - 1 > highest.value()) break;
    if (end > range.end) continue;

    remainder.start = static_cast<uint32_t>(end);
    remainder.end = range.end;
    range.end = static_cast<uint32_t>(start);
    free_ranges.InsertAfter(&range, &remainder);
    DropIfEmpty(remainder);
    DropIfEmpty(range);
    return BusAddress(static_cast<uint32_t>(start));
  }
  kprintf("pmem_alloc: out of memory\n");
  panic("pmem");
}

BusAddress pmem_alloc_any(uint32_t size, uint32_t alignment) {
  return pmem_alloc(size, alignment, BusAddress(0), BusAddress(UINT32_MAX));
}

std::optional<BusAddress> pmem_alloc_page() {
  CriticalSection critical;
  FreeRange* const highest = free_ranges.GetTail();
  if (highest == nullptr) {
    kprintf("pmem_alloc_page: out of memory\n");
    return std::nullopt;
  }
  highest->end -= kPageSize;
  const BusAddress page(highest->end);
  DropIfEmpty(*highest);
  return page;
}

void pmem_free(BusAddress address, uint32_t size) {
  CriticalSection critical;
  FreeRange& freed = NewRange();
  freed.start = address.value();
  freed.end = freed.start + RoundUp(size, kPageSize);

  FreeRange* above = free_ranges.GetHead();
  while (above != nullptr && above->start < freed.start) above = free_ranges.GetNext(above);
  FreeRange* const below = free_ranges.GetPrev(above);
  above != nullptr ? free_ranges.InsertBefore(above, &freed) : free_ranges.AddTail(&freed);

  if (below != nullptr && below->end == freed.start) {
    freed.start = below->end = below->start;
    DropIfEmpty(*below);
  }
  if (above != nullptr && above->start == freed.end) {
    freed.end = above->start = above->end;
    DropIfEmpty(*above);
  }
}

}  // namespace zor
