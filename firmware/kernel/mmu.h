// Mappings in the I/O segment, through which drivers reach device registers, and RAM without the
// cache. A mapping lasts for good.
#pragma once

#include <cstdint>
#include <optional>

#include "arch/cpu.h"

namespace zor {

// Starts the page allocator on the memory between the program and `usable_end`, and the page table.
void mmu_init(uint32_t memory_size, BusAddress usable_end);
// Ends the single-threaded phase, in which no mutex can be taken.
void mmu_start_locking();

// Maps the pages that cover the range. Returns the address of its first byte in the I/O segment,
// or nothing when the segment is full.
std::optional<BusAddress> mmu_set_attributes(BusAddress physical, uint32_t size,
                                             PageAttributes attributes);

inline std::optional<BusAddress> mmu_set_uncached(BusAddress physical, uint32_t size) {
  return mmu_set_attributes(physical, size, PageAttributes::kUncached);
}
inline std::optional<BusAddress> mmu_set_cached(BusAddress physical, uint32_t size) {
  return mmu_set_attributes(physical, size, PageAttributes::kCached);
}

}  // namespace zor
