// The page allocator, which owns the RAM above the program. There is no general heap: stacks,
// pools and DMA buffers are taken at start-up and kept. ram_pointer turns an address into a
// pointer.
#pragma once

#include <cstdint>
#include <optional>

#include "arch/cpu.h"

namespace zor {

// Takes over the memory from `base` (rounded up to a page) to `end`. The first page holds the
// allocator's own records; the `reserve` bytes after it are kept out, and their address returned.
BusAddress pmem_init(BusAddress base, BusAddress end, uint32_t reserve);

uint32_t pmem_available();

// Returns the lowest free block of `size` bytes (in whole pages, not cleared) that is aligned and
// lies within lowest..highest. Panics when there is none.
BusAddress pmem_alloc(uint32_t size, uint32_t alignment, BusAddress lowest, BusAddress highest);
BusAddress pmem_alloc_any(uint32_t size, uint32_t alignment);

// Returns the highest free page, if any is left.
std::optional<BusAddress> pmem_alloc_page();

void pmem_free(BusAddress address, uint32_t size);

}  // namespace zor
