// The hashed page table. RAM and the board's windows stay in the block translations that the boot
// loader set up; only the I/O segment is paged. vectors.S reloads the TLB from the table.

#include <algorithm>
#include <array>
#include <span>

#include "arch/ppc/port.h"
#include "arch/upcalls.h"
#include "base/assert.h"
#include "base/numbers.h"

namespace zor {

using namespace ppc;

namespace {

// Maps pages of the I/O segment on demand through a hashed table of eight-entry groups.
// mmu_htab_init must run first, since it sets the table that the lookups and insertions share. A
// page may sit in its primary group or in the secondary one, whose index is the complement of the
// first. On a miss, mmu_page_fault and ram_address turn to mmu_io_fault, and mmu_pte_insert fills
// a free entry or replaces one in the primary group.
constexpr uint32_t kSegmentShift = 28;
constexpr uint32_t kSegmentCount = 16;
constexpr uint32_t kIoSegmentId = 1;
constexpr uint32_t kUserKeyAndNoExecute = 0x30000000;
constexpr uint32_t kTlbClasses = 32;

// 128 MB, valid for supervisor and user; uncached, coherent, guarded and writable.
constexpr uint32_t kRegisterBlockUpper = 0xfff;
constexpr uint32_t kRegisterBlockLower = 0x3a;

// The layout is the processor's: two words an entry and 64 bytes a group, so a table of 0x10000
// bytes has 1024 groups.
struct Entry {
  volatile uint32_t tag;
  volatile uint32_t page;
};
using Group = std::array<Entry, 8>;

std::span<Group> table;

void InvalidateTlb(uint32_t address) { asm volatile("tlbie %0; sync" : : "r"(address) : "memory"); }

void SetSegment(uint32_t address, uint32_t value) {
  asm volatile("isync; mtsrin %0,%1; isync" : : "r"(value), "r"(address) : "memory");
}

// The mask requires a power of two as the number of groups. With 4 KB pages and 1024 groups,
// offset 0x5000 hashes to 5 ^ 1 = 4, so its groups are 4 and 1019.
Group& GroupOf(uint32_t offset, bool secondary) {
  const uint32_t hash = offset / kPageSize ^ kIoSegmentId;
  return table[(secondary ? ~hash : hash) & (table.size() - 1)];
}

// Holds only the top six bits of the page number; the group's position implies the rest. Offset
// 0xc05000 gives 3 there, and with the segment's 0x80 the low byte is 0x83 in the primary group.
uint32_t TagOf(uint32_t offset, bool secondary) {
  return PTE_VALID | kIoSegmentId << 7 | (secondary ? PTE_SECONDARY : 0) | offset >> 22;
}

// The table walk must never see a valid entry that is half written.
void Store(Entry& entry, uint32_t tag, uint32_t page) {
  entry.page = page;
  Synchronise();
  entry.tag = tag;
  Synchronise();
}

[[noreturn]] void SegmentationViolation(uint32_t address, const ExceptionFrame& frame,
                                        const char* why) {
  kprintf("page_fault: %p,%p,%p: %s\n", At<void>(frame.srr0), At<void>(frame.srr1),
          At<void>(address), why);
  trap_dump_registers(frame);
  panic("segmentation violation");
}

}  // namespace

void mmu_htab_init(BusAddress base, uint32_t size, uint32_t memory_size) {
  memory_top = memory_size;
  for (uint32_t i = 0; i < kTlbClasses; ++i) InvalidateTlb(i * kPageSize);
  for (uint32_t i = 0; i < kSegmentCount; ++i) SetSegment(i << kSegmentShift, 0);

  // The table is emptied before SDR1 points to it, as leftover memory could look like valid
  // entries.
  std::fill_n(ram_pointer(base), size, 0);
  table = {At<Group>(base.value()), size / sizeof(Group)};
  Synchronise();
  // The low bits are the mask that widens the hash: 0 for a table of 0x10000 bytes, 3 for 0x40000.
  // The base must be aligned to the size.
  WriteSpr<SPR_SDR1>(base.value() | (size - 1) >> 16);
  SetSegment(kIoSegment.value(), kIoSegmentId | kUserKeyAndNoExecute);
}

// Looks only for a free entry, not for one that already maps the offset.
void mmu_pte_insert(uint32_t offset, BusAddress physical, PageAttributes attributes) {
  const uint32_t page = RoundDown(physical.value(), kPageSize) | ToUnderlying(attributes);
  for (const bool secondary : {false, true}) {
    for (Entry& entry : GroupOf(offset, secondary)) {
      if (!(entry.tag & PTE_VALID)) return Store(entry, TagOf(offset, secondary), page);
    }
  }
  // The victim's page faults when it is next missed, and mmu_io_fault puts it back.
  Group& group = GroupOf(offset, false);
  // The time base serves as a cheap arbitrary choice: a reading of 1003 picks entry 3 of 8.
  Entry& victim = group[cpu_time_base() % group.size()];
  victim.tag = 0;
  InvalidateTlb(offset);
  Store(victim, TagOf(offset, false), page);
}

void mmu_map_register_block(BusAddress base) {
  Synchronise();
  // The upper register holds the valid bits, so it is written last, when the lower one is
  // complete. The same base in both maps the block onto itself.
  WriteSpr<SPR_DBAT2L>(base.value() | kRegisterBlockLower);
  WriteSpr<SPR_DBAT2U>(base.value() | kRegisterBlockUpper);
  Synchronise();
}

// Outside the I/O segment an address is its own bus address. Inside, the page comes from the
// table: an entry for page 0x1234000 and offset 0x5abc give 0x1234abc. If no entry matches,
// mmu_io_fault is asked to supply the mapping and the search repeats; a refusal ends in a panic.
BusAddress ram_address(const void* pointer) {
  const uint32_t offset = BusAddress(AddressOf(pointer)) - kIoSegment;
  // The subtraction is unsigned, so an address below the segment wraps to a large offset and this
  // one test covers both sides.
  if (offset >= kIoSegmentSize) return BusAddress(AddressOf(pointer));
  do {
    for (const bool secondary : {false, true}) {
      for (const Entry& entry : GroupOf(offset, secondary)) {
        // The compared tag includes the valid bit, so an empty entry cannot match.
        if (entry.tag != TagOf(offset, secondary)) continue;
        return BusAddress(RoundDown<uint32_t>(entry.page, kPageSize) + offset % kPageSize);
      }
    }
  } while (mmu_io_fault(offset));
  panic("segmentation violation");
}

void ppc::mmu_page_fault(uint32_t address, const ExceptionFrame& frame) {
  const uint32_t offset = BusAddress(address) - kIoSegment;
  if (offset >= kIoSegmentSize) SegmentationViolation(address, frame, "not managed");
  if (!mmu_io_fault(offset)) SegmentationViolation(address, frame, "no io mapping");
}

void ppc::mmu_dump_page_table() {
  const auto is_valid = [](const Entry& entry) { return (entry.tag & PTE_VALID) != 0; };
  const auto flag = [](uint32_t word, uint32_t bit, char letter) {
    return word & bit ? letter : '-';
  };
  kprintf("page table:\n");
  for (uint32_t g = 0; g < table.size(); ++g) {
    // Groups without a valid entry are left out, which keeps the dump of a sparse table short.
    if (std::ranges::none_of(table[g], is_valid)) continue;
    kprintf("%05x\n", g);
    for (uint32_t e = 0; e < table[g].size(); ++e) {
      if (!is_valid(table[g][e])) continue;
      const uint32_t tag = table[g][e].tag;
      const uint32_t page = table[g][e].page;
      kprintf("%05x.%x %08x %08x %c %c %c%c%c%c %c %c %c%c\n", g, e, tag, page,
              flag(tag, PTE_VALID, 'V'), flag(tag, PTE_SECONDARY, 'H'), flag(page, 0x40, 'W'),
              flag(page, 0x20, 'I'), flag(page, 0x10, 'M'), flag(page, PTE_GUARDED, 'G'),
              flag(page, PTE_REFERENCED, 'R'), flag(page, PTE_CHANGED, 'C'), flag(page, 2, 'P'),
              flag(page, 1, 'P'));
    }
  }
}

}  // namespace zor
