#include "kernel/mmu.h"

#include <algorithm>
#include <bit>
#include <new>

#include "arch/upcalls.h"
#include "base/linked_list.h"
#include "base/numbers.h"
#include "kernel/critical_section.h"
#include "kernel/memory.h"
#include "kernel/pool.h"

namespace zor {
namespace {

constexpr uint32_t kMemoryPerTableByte = 128;
constexpr uint32_t kSmallestPageTable = 0x10000;

struct IoMapping : ListNode<> {
  uint32_t start = 0;  // Offsets in the I/O segment.
  uint32_t end = 0;
  BusAddress first_page;
  PageAttributes attributes{};

  void Insert(uint32_t offset) const {
    mmu_pte_insert(offset, first_page + (offset - start), attributes);
  }
};

// In ascending order and without gaps, since none is ever removed.
CLinkedList<IoMapping> mappings;
mman_pool_t mapping_pool;

// Places `mapping` behind the others; false when it does not fit.
bool Append(IoMapping& mapping, uint64_t span) {
  CriticalSection critical;
  mapping.start = mappings.NotEmpty() ? mappings.GetTail()->end : 0;
  if (mapping.start + span >= kIoSegmentSize) return false;
  mapping.end = mapping.start + static_cast<uint32_t>(span);
  return mappings.AddTail(&mapping);
}

}  // namespace

void mmu_init(uint32_t memory_size, BusAddress usable_end) {
  kprintf("total memory = %u bytes\n", memory_size);
  const BusAddress first_pool_page = pmem_init(cpu_image_end(), usable_end, kPageSize);

  const uint32_t table_size =
      std::bit_ceil(std::max(memory_size / kMemoryPerTableByte, kSmallestPageTable));
  mmu_htab_init(pmem_alloc_any(table_size, table_size), table_size, memory_size);

  mman_pool_init(mapping_pool, sizeof(IoMapping), PoolLocking::kNone);
  mman_pool_add(mapping_pool, first_pool_page);
}

void mmu_start_locking() { mapping_pool.locking = PoolLocking::kMutex; }

std::optional<BusAddress> mmu_set_attributes(BusAddress physical, uint32_t size,
                                             PageAttributes attributes) {
  const uint32_t offset_in_page = physical.value() % kPageSize;
  IoMapping& mapping = *new (mman_pool_alloc(mapping_pool)) IoMapping;
  mapping.first_page = physical - offset_in_page;
  mapping.attributes = attributes;
  if (!Append(mapping, RoundUp(uint64_t{offset_in_page} + size, kPageSize))) {
    mman_pool_free(mapping_pool, &mapping);
    return std::nullopt;
  }
  for (uint32_t offset = mapping.start; offset < mapping.end; offset += kPageSize) {
    CriticalSection critical;
    mapping.Insert(offset);
  }
  return kIoSegment + mapping.start + offset_in_page;
}

bool mmu_io_fault(uint32_t offset) {
  for (const IoMapping& mapping : mappings) {
    kprintf("%07x %07x %07x\n", mapping.start, offset, mapping.end);
    if (offset >= mapping.start && offset < mapping.end) {
      mapping.Insert(RoundDown(offset, kPageSize));
      return true;
    }
  }
  return false;
}

}  // namespace zor
