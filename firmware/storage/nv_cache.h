// The NV store's RAM cache: where each record's data lies, and which records still have to be
// written. Data is laid out as in a freshly compacted bank, so whatever fits here fits in a bank.
// It touches no flash and takes no lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/numbers.h"
#include "storage/nv_ids.h"

namespace zor {

inline constexpr uint32_t kNvBankHeaderSize = 4;
inline constexpr uint32_t kNvRecordHeaderSize = 6;

struct nv_t {
  NvId id;                // kNvInvalidId while the entry is free
  uint16_t size;          // 0 once the record is deleted
  uint32_t offset;        // of the data in the cache
  uint32_t flash_offset;  // of the latest copy in the active bank; the bank size if there is none
  uint32_t deadline_min;  // both on the wrapping millisecond clock
  uint32_t deadline_max;
  nv_t* active_prev;  // every cached record, by offset
  nv_t* active_next;
  nv_t* dirty_prev;  // the changed records, by due time; null while clean
  nv_t* dirty_next;

  // When the record should be written: the earlier of its deadlines.
  uint32_t due() const {
    return WrappingDifference(deadline_min, deadline_max) < 0 ? deadline_min : deadline_max;
  }
};

class NvCache {
 public:
  static constexpr size_t kEntries = 128;

  // Empties the cache. `buffer` is as large as one bank.
  void Reset(std::span<uint8_t> buffer);

  nv_t* Find(NvId id);
  // Returns the entry of `id` with room for `size` bytes, which the caller must fill. Returns
  // null, and changes no record, if there is no room or if a new record would be empty.
  nv_t* Allocate(NvId id, uint16_t size);
  // Frees a clean entry.
  void nv_discard(nv_t* p);

  // Notes a change at `now`. The delays are in milliseconds.
  void MarkDirty(nv_t* p, uint32_t now, uint32_t delay_min, uint32_t delay_max);
  void MarkClean(nv_t* p);
  // The changed record that is due first, or null.
  nv_t* FirstDirty() { return head_.dirty_next == &tail_ ? nullptr : head_.dirty_next; }

  std::span<uint8_t> Data(const nv_t& p) const { return buffer_.subspan(p.offset, p.size); }
  // Free entries included.
  std::span<nv_t> entries() { return entries_; }
  uint32_t bank_size() const { return static_cast<uint32_t>(buffer_.size()); }

  void DumpContents() const;
  void DumpList() const;

 private:
  bool MakeRoom(uint16_t size);
  void nv_cache_gc();
  void CheckInvariants() const;

  std::span<uint8_t> buffer_;
  uint32_t top_;  // the next free offset
  nv_t head_;     // the sentinels of both lists
  nv_t tail_;
  std::array<nv_t, kEntries> entries_;
};

}  // namespace zor
