/*
 * Checks physical memory, the pools and mappings built on it, and the address ranges they are
 * placed in. The first three tests compare the free memory or the addresses before and after each
 * step, on a rig and in a kernel thread. The last needs no rig, as it only keeps account of
 * ranges.
 */
#include "kernel/memory.h"

#include <gtest/gtest.h>

#include <set>

#include "kernel/address_space.h"
#include "kernel/mmu.h"
#include "kernel/pool.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

TEST(Memory, BlocksAreAlignedAndFreedOnesMergeAgain) {
  KernelRig rig;
  rig.Run([] {
    const uint32_t before = pmem_available();
    // 0x1001 bytes take two pages, and the lower bound 0x1423000 is rounded up to the next
    // multiple of 0x10000.
    const BusAddress aligned =
        pmem_alloc(0x1001, 0x10000, BusAddress(0x1423000), BusAddress(UINT32_MAX));
    EXPECT_EQ(aligned.value(), 0x1430000U);
    EXPECT_EQ(pmem_available(), before - 0x2000);
    // Single pages come from the top end, far from the block above.
    const BusAddress top = *pmem_alloc_page();
    EXPECT_EQ(top.value(), 0x1fc0000U - 0x10000 - kPageSize);

    // Freed with the size that was asked for, not the 0x2000 it took up.
    pmem_free(aligned, 0x1001);
    pmem_free(top, kPageSize);
    EXPECT_EQ(pmem_available(), before);
    // From 0x1400000 this block ends at 0x1fb0000, just where the top page ended. It covers both
    // freed blocks, so it can be had only if they merged with their neighbours.
    EXPECT_EQ(pmem_alloc(0xbb0000, 1, BusAddress(0x1400000), BusAddress(UINT32_MAX)).value(),
              0x1400000U);
  });
}

TEST(Memory, APoolGrowsByAPageAndReusesTheLastObjectFreed) {
  KernelRig rig;
  rig.Run([] {
    mman_pool_t pool;
    mman_pool_init(pool, 24, PoolLocking::kMutex);
    const uint32_t before = pmem_available();
    std::set<void*> objects;
    // 128 objects fill exactly one page; the set shows that no two share an address.
    for (int i = 0; i < 128; ++i) objects.insert(mman_pool_alloc(pool));
    EXPECT_EQ(objects.size(), 128U);
    EXPECT_EQ(pmem_available(), before - kPageSize);
    mman_pool_free(pool, *objects.begin());
    EXPECT_EQ(mman_pool_alloc(pool), *objects.begin());
    // The freed object is in use again, so this is the 129th and needs a second page.
    mman_pool_alloc(pool);
    EXPECT_EQ(pmem_available(), before - 2 * kPageSize);
  });
}

TEST(Memory, IoMappingsReachTheirPhysicalPages) {
  KernelRig rig;
  rig.Run([] {
    const BusAddress block = pmem_alloc_any(2 * kPageSize, kPageSize);
    // 0x100 bytes from offset 0xf80 cross a page border, so two pages are mapped and the offset is
    // kept. The next mapping therefore starts at 0x70002000.
    const BusAddress alias = *mmu_set_uncached(block + 0xf80, 0x100);
    EXPECT_EQ(alias.value(), 0x70000f80U);
    EXPECT_EQ(mmu_set_cached(block, 1)->value(), 0x70002000U);
    bus_write32(alias + 0x80, 0x01020304);
    // 0xf80 + 0x80 is the start of the second page. Its fourth byte is 4 because the write is
    // big-endian.
    EXPECT_EQ(ram_pointer(block + kPageSize)[3], 4);
    EXPECT_FALSE(mmu_set_uncached(block, kIoSegmentSize));
  });
}

TEST(AddressSpace, PlacesSegmentsInGapsAndRefusesOverlaps) {
  space_t root, space, first, second, third;
  space_set_root(root);
  ASSERT_EQ(space_reserve(space, "space", 0x80000000, 0x4000, root), 0);
  space_init(space);
  EXPECT_EQ(space_reserve_offset(first, "first", 0, 0x800, space), 0);
  // The first segment ends at 0x7ff, so this one would share a single byte with it.
  EXPECT_EQ(space_reserve(second, "overlap", 0x800007ff, 2, space), -1);
  EXPECT_EQ(space_reserve_offset(second, "outside", 0x3fff, 2, space), -1);
  EXPECT_EQ(space_alloc(second, "second", 0x1000, 0x1000, space), 0);
  EXPECT_EQ(space_base(second), 0x80001000);
  // The free ranges are now 0x800 to 0xfff and 0x2000 to 0x3fff, so 0x2000 is the most that fits.
  EXPECT_EQ(space_alloc(third, "too large", 0x3000, 1, space), -1);
  EXPECT_EQ(space_alloc(third, "gap", 0x800, 0x800, space), 0);
  EXPECT_EQ(space_offset(third), 0x800U);
}

}  // namespace
}  // namespace zor::test
