// The NV store's two flash banks. The active bank is an append-only log of records; when it is
// full, the cache is copied into the spare bank, which takes over. Every step only clears bits and
// is ordered so that power may fail at any point. docs/flash.md has the format. Takes no lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "storage/nv_cache.h"

namespace zor {

class NvLog {
 public:
  // Finds the active bank of the two at device offset `base` and replays it into an empty cache.
  void nv_mount(NvCache& cache, uint32_t base);

  // Brings flash up to date with a dirty record and marks it clean; a deleted record is freed.
  // Returns false, with the record still dirty, if the flash failed.
  bool WriteBack(nv_t* record);

 private:
  enum BankState : uint8_t {
    NV_BANK_ERASED = 0xff,
    NV_BANK_COPYING = 0xfb,
    NV_BANK_ACTIVE = 0xf9,
    NV_BANK_OLD = 0xf8,
  };

  struct Bank {
    uint32_t start;
    BankState state;
    uint32_t write_offset;  // the bank size when the bank is full or not to be trusted
  };

  Bank& active() { return banks_[active_]; }
  Bank& spare() { return banks_[1 - active_]; }
  uint32_t bank_size() const { return cache_->bank_size(); }

  uint32_t Replay();
  void LoadRecord(uint32_t offset, NvId id, uint16_t size, uint8_t checksum);

  void StartAfresh();
  bool UpdateInPlace(nv_t* record);
  bool Compact();
  void AdoptCompactedBank();
  bool nv_write_record(Bank& bank, const nv_t& record, uint32_t* flash_offset);

  BankState ReadState(const Bank& bank);
  bool SetState(Bank& bank, BankState state);
  bool Retire(Bank& bank);
  bool Erase(Bank& bank);
  bool IsBlankFrom(const Bank& bank, uint32_t offset);
  bool Read(const Bank& bank, uint32_t offset, std::span<uint8_t> buffer);
  bool Write(const Bank& bank, uint32_t offset, std::span<const uint8_t> data);
  bool WriteByte(const Bank& bank, uint32_t offset, uint8_t byte);

  NvCache* cache_;
  int flash_;  // the raw region, open for good
  std::array<Bank, 2> banks_;
  size_t active_;
};

}  // namespace zor
