#include "storage/nv_cache.h"

#include <algorithm>

#include "base/assert.h"
#include "base/printed_address.h"
#include "kernel/console.h"

namespace zor {
namespace {

// One of the two lists that run through the entries.
struct List {
  nv_t* nv_t::*prev;
  nv_t* nv_t::*next;

  void InsertBefore(nv_t* place, nv_t* p) const {
    p->*prev = place->*prev;
    p->*next = place;
    place->*prev->*next = p;
    place->*prev = p;
  }

  void RemoveIfLinked(nv_t* p) const {
    if (!(p->*next)) return;
    p->*prev->*next = p->*next;
    p->*next->*prev = p->*prev;
    p->*prev = p->*next = nullptr;
  }
};

constexpr List kActive = {&nv_t::active_prev, &nv_t::active_next};
constexpr List kDirty = {&nv_t::dirty_prev, &nv_t::dirty_next};

}  // namespace

void NvCache::Reset(std::span<uint8_t> buffer) {
  buffer_ = buffer;
  top_ = kNvBankHeaderSize;
  head_ = tail_ = {};
  head_.active_next = head_.dirty_next = &tail_;
  tail_.active_prev = tail_.dirty_prev = &head_;
  for (nv_t& entry : entries_) {
    entry = {};
    entry.flash_offset = bank_size();
  }
}

nv_t* NvCache::Find(NvId id) {
  if (id == kNvInvalidId) return nullptr;
  const auto found = std::ranges::find(entries_, id, &nv_t::id);
  return found == entries_.end() ? nullptr : &*found;
}

nv_t* NvCache::Allocate(NvId id, uint16_t size) {
  nv_t* p = Find(id);
  if (p && size <= p->size) {
    p->size = size;
    return p;
  }
  if (!p) {
    const auto unused = std::ranges::find(entries_, kNvInvalidId, &nv_t::id);
    if (id == kNvInvalidId || size == 0 || unused == entries_.end()) return nullptr;
    p = &*unused;
  }
  if (!MakeRoom(size)) return nullptr;

  p->id = id;
  p->size = size;
  p->offset = top_ + kNvRecordHeaderSize;
  top_ = p->offset + size;
  kActive.RemoveIfLinked(p);
  kActive.InsertBefore(&tail_, p);
  CheckInvariants();
  return p;
}

void NvCache::nv_discard(nv_t* p) {
  ZOR_ASSERT_AS(p->dirty_prev == nullptr, "p->dirty_prev == NULL");
  ZOR_ASSERT_AS(p->dirty_next == nullptr, "p->dirty_next == NULL");
  kActive.RemoveIfLinked(p);
  *p = {};
  p->flash_offset = bank_size();
}

void NvCache::MarkDirty(nv_t* p, uint32_t now, uint32_t delay_min, uint32_t delay_max) {
  p->deadline_min = now + delay_min;
  if (!p->dirty_next) p->deadline_max = now + delay_max;
  kDirty.RemoveIfLinked(p);

  nv_t* later = head_.dirty_next;
  while (later != &tail_ && WrappingDifference(later->due(), p->due()) <= 0) {
    later = later->dirty_next;
  }
  kDirty.InsertBefore(later, p);
}

void NvCache::MarkClean(nv_t* p) { kDirty.RemoveIfLinked(p); }

bool NvCache::MakeRoom(uint16_t size) {
  const auto fits = [&] { return top_ + kNvRecordHeaderSize + size <= bank_size(); };
  if (!fits()) nv_cache_gc();
  return fits();
}

void NvCache::nv_cache_gc() {
  uint32_t o = kNvBankHeaderSize;
  for (nv_t* p = head_.active_next; p != &tail_; p = p->active_next) {
    o += kNvRecordHeaderSize;
    ZOR_ASSERT(o <= p->offset);
    if (o != p->offset) std::ranges::copy(Data(*p), buffer_.begin() + o);
    p->offset = o;
    o += p->size;
  }
  top_ = o;
  CheckInvariants();
}

void NvCache::CheckInvariants() const {
  uint32_t o = 0;
  for (const nv_t* p = head_.active_next; p != &tail_; p = p->active_next) {
    ZOR_ASSERT_AS(p->offset + p->size <= bank_size(), "p->offset + p->size <= NV_BLOCK_SIZE");
    ZOR_ASSERT(p->offset > o);
    o = p->offset;
  }
}

void NvCache::DumpContents() const {
  constexpr uint32_t kBytesPerLine = 16;
  for (const nv_t* p = head_.active_next; p != &tail_; p = p->active_next) {
    const bool secret = std::ranges::count(kNvSecretIds, p->id) != 0;
    for (uint32_t i = 0; i < p->size; ++i) {
      if (i % kBytesPerLine == 0) printf("%06x:", p->offset + i);
      if (secret) {
        printf(" **");
      } else {
        printf(" %02x", Data(*p)[i]);
      }
      if ((i + 1) % kBytesPerLine == 0 || i + 1 == p->size) printf("\n");
    }
  }
}

void NvCache::DumpList() const {
  printf("&cache[]: 0x%08x, cache_offset: 0x%x cache_size: 0x%x\n", PrintedAddress(buffer_.data()),
         top_, bank_size());
  printf("&list_head: 0x%08x &list_tail: 0x%08x\n", PrintedAddress(&head_), PrintedAddress(&tail_));
  puts(" #    addr    id   sz   offset  flsh_off act_prv  act_next dirt_prv dirt_nxt");
  puts("--- -------- ---- ---- -------- -------- -------- -------- -------- --------");
  for (const nv_t* p = head_.active_next; p != &tail_; p = p->active_next) {
    printf("%03d %08x %04x %04x %08x %08x %08x %08x %08x %08x\n",
           static_cast<int>(p - entries_.data()), PrintedAddress(p), p->id, p->size, p->offset,
           p->flash_offset, PrintedAddress(p->active_prev), PrintedAddress(p->active_next),
           PrintedAddress(p->dirty_prev), PrintedAddress(p->dirty_next));
  }
}

}  // namespace zor
