#include "storage/nv_log.h"

#include <numeric>

#include "base/byte_order.h"
#include "storage/boot_flash.h"

namespace zor {
namespace {

// Each tag is the one before it with one more bit cleared.
enum RecordTag : uint8_t {
  NV_REC_FREE = 0xff,
  NV_REC_STARTED = 0x7f,
  NV_REC_HEADER = 0x3f,  // checksum, id and size are written
  NV_REC_VALID = 0x1f,   // so is the data
  NV_REC_DELETED = 0x0f,
};

// Offsets in a record.
constexpr uint32_t kChecksumField = 1;
constexpr uint32_t kIdField = 2;
constexpr uint32_t kSizeField = 4;

constexpr uint8_t kIgnoredStateBits = 0xf8;
constexpr uint32_t kStartedEmptyField = 1;
constexpr uint8_t kStartedEmpty = 0x01;

uint8_t Checksum(NvId id, std::span<const uint8_t> data) {
  const size_t header_sum = (id >> 8) + id + (data.size() >> 8) + data.size();
  return static_cast<uint8_t>(std::accumulate(data.begin(), data.end(), header_sum));
}

}  // namespace

void NvLog::nv_mount(NvCache& cache, uint32_t base) {
  cache_ = &cache;
  flash_ = bf_open("");
  for (Bank& bank : banks_) {
    bank.start = base;
    bank.state = ReadState(bank);
    bank.write_offset = kNvBankHeaderSize;
    base += bank_size();
  }

  // A bank that is still "copying" beside an old one is complete: power failed just before the
  // last write of the compaction.
  const auto holds_log = [this](size_t i) {
    const BankState state = banks_[i].state;
    const BankState other = banks_[1 - i].state;
    return (state == NV_BANK_ACTIVE && other != NV_BANK_ACTIVE) ||
           (state == NV_BANK_COPYING && other == NV_BANK_OLD);
  };
  if (holds_log(0) || holds_log(1)) {
    active_ = holds_log(0) ? 0 : 1;
    if (active().state == NV_BANK_COPYING) SetState(active(), NV_BANK_ACTIVE);
    active().write_offset = Replay();
  } else {
    active_ = banks_[0].state != NV_BANK_ERASED && banks_[1].state == NV_BANK_ERASED ? 1 : 0;
    active().state = NV_BANK_OLD;  // the first write starts it afresh
  }
  if (spare().state != NV_BANK_ERASED || !IsBlankFrom(spare(), 0)) spare().state = NV_BANK_OLD;
}

// Returns the end of the log, or the bank size if nothing may be appended.
uint32_t NvLog::Replay() {
  uint32_t offset = kNvBankHeaderSize;
  std::array<uint8_t, kNvRecordHeaderSize> header;
  while (offset + header.size() < bank_size() && Read(active(), offset, header)) {
    const uint8_t tag = header[0];
    if (tag == NV_REC_FREE) return IsBlankFrom(active(), offset) ? offset : bank_size();
    if (tag == NV_REC_STARTED) {
      offset += kNvRecordHeaderSize;
      continue;
    }

    const NvId id = LoadBe16(&header[kIdField]);
    const uint16_t size = LoadBe16(&header[kSizeField]);
    const uint32_t end = offset + kNvRecordHeaderSize + size;
    if (end > bank_size()) break;
    if (tag == NV_REC_VALID) {
      LoadRecord(offset, id, size, header[kChecksumField]);
    } else if (tag == NV_REC_DELETED) {
      if (nv_t* record = cache_->Find(id)) cache_->nv_discard(record);
    } else if (tag != NV_REC_HEADER) {
      break;
    }
    offset = end;
  }
  return bank_size();
}

void NvLog::LoadRecord(uint32_t offset, NvId id, uint16_t size, uint8_t checksum) {
  nv_t* record = cache_->Allocate(id, size);
  if (!record) return;
  record->flash_offset = offset;
  const std::span<uint8_t> data = cache_->Data(*record);
  if (!Read(active(), offset + kNvRecordHeaderSize, data) || Checksum(id, data) != checksum) {
    cache_->nv_discard(record);
  }
}

bool NvLog::WriteBack(nv_t* record) {
  // A bank left "copying" holds the only copy of everything: it must never be erased, and no
  // second bank may reach that state beside it.
  if (active().state == NV_BANK_COPYING && !SetState(active(), NV_BANK_ACTIVE)) return false;
  if (active().state != NV_BANK_ACTIVE) StartAfresh();
  return UpdateInPlace(record) || Compact();
}

void NvLog::StartAfresh() {
  Bank& bank = active();
  // Two active banks would cancel out at every start.
  const bool started = (ReadState(spare()) != NV_BANK_ACTIVE || Retire(spare())) && Erase(bank) &&
                       WriteByte(bank, kStartedEmptyField, kStartedEmpty) &&
                       SetState(bank, NV_BANK_ACTIVE);
  if (!started) {
    bank.state = NV_BANK_OLD;
    bank.write_offset = bank_size();
  }
}

// Appends a record to the active bank, or strikes a deleted one out. Returns false if it takes a
// compaction instead.
bool NvLog::UpdateInPlace(nv_t* record) {
  if (record->size > 0) {
    if (!nv_write_record(active(), *record, &record->flash_offset)) return false;
    cache_->MarkClean(record);
    return true;
  }
  const bool in_flash = record->flash_offset != bank_size();
  if (in_flash && !WriteByte(active(), record->flash_offset, NV_REC_DELETED)) return false;
  cache_->MarkClean(record);
  cache_->nv_discard(record);
  return true;
}

// The cache entries go on describing the old bank until the new one has taken over, so a failure
// at any point leaves them true.
bool NvLog::Compact() {
  Bank& target = spare();
  if (target.state != NV_BANK_ERASED && !Erase(target)) return false;
  target.state = NV_BANK_OLD;  // whatever happens now, it is no longer blank
  if (!SetState(target, NV_BANK_COPYING)) return false;
  for (const nv_t& record : cache_->entries()) {
    if (record.size > 0 && !nv_write_record(target, record, nullptr)) return false;
  }
  if (!Retire(active())) return false;

  active_ = 1 - active_;
  AdoptCompactedBank();
  // The next start finds the new bank even if this write fails; the next flush repeats it.
  SetState(active(), NV_BANK_ACTIVE);
  return true;
}

void NvLog::AdoptCompactedBank() {
  uint32_t offset = kNvBankHeaderSize;
  for (nv_t& record : cache_->entries()) {
    cache_->MarkClean(&record);
    if (record.size == 0) {
      cache_->nv_discard(&record);
    } else {
      record.flash_offset = offset;
      offset += kNvRecordHeaderSize + record.size;
    }
  }
}

// Returns false if the record does not fit, or if a write fails, which makes the bank full.
// `flash_offset`, if given, is set as soon as a replay might find this copy.
bool NvLog::nv_write_record(Bank& bank, const nv_t& record, uint32_t* flash_offset) {
  const uint32_t offset = bank.write_offset;
  const uint32_t end = offset + kNvRecordHeaderSize + record.size;
  if (end > bank_size()) return false;

  const std::span<const uint8_t> data = cache_->Data(record);
  std::array<uint8_t, kNvRecordHeaderSize> header = {NV_REC_STARTED, Checksum(record.id, data)};
  StoreBe16(&header[kIdField], record.id);
  StoreBe16(&header[kSizeField], record.size);

  bank.write_offset = bank_size();
  if (!WriteByte(bank, offset, NV_REC_STARTED) ||
      !Write(bank, offset + kChecksumField, std::span(header).subspan(kChecksumField)) ||
      !WriteByte(bank, offset, NV_REC_HEADER)) {
    return false;
  }
  if (flash_offset) *flash_offset = offset;
  if (!Write(bank, offset + kNvRecordHeaderSize, data) || !WriteByte(bank, offset, NV_REC_VALID)) {
    return false;
  }
  bank.write_offset = end;
  return true;
}

NvLog::BankState NvLog::ReadState(const Bank& bank) {
  uint8_t state = 0;
  Read(bank, 0, {&state, 1});
  return static_cast<BankState>(state | kIgnoredStateBits);
}

bool NvLog::SetState(Bank& bank, BankState state) {
  if (!WriteByte(bank, 0, state)) return false;
  bank.state = state;
  return true;
}

// A write that reports failure may still have taken effect, so go by what the bank reads.
bool NvLog::Retire(Bank& bank) {
  if (!WriteByte(bank, 0, NV_BANK_OLD) && ReadState(bank) == NV_BANK_ACTIVE) return false;
  bank.state = NV_BANK_OLD;
  return true;
}

bool NvLog::Erase(Bank& bank) {
  bf_seek(flash_, bank.start);
  if (bf_erase(flash_, bank_size()) != static_cast<int>(bank_size())) return false;
  bank.state = NV_BANK_ERASED;
  bank.write_offset = kNvBankHeaderSize;
  return true;
}

bool NvLog::IsBlankFrom(const Bank& bank, uint32_t offset) {
  bf_seek(flash_, bank.start + offset);
  return bf_blank_check(flash_, bank_size() - offset) == 1;
}

bool NvLog::Read(const Bank& bank, uint32_t offset, std::span<uint8_t> buffer) {
  bf_seek(flash_, bank.start + offset);
  return bf_read(flash_, buffer) == static_cast<int>(buffer.size());
}

bool NvLog::Write(const Bank& bank, uint32_t offset, std::span<const uint8_t> data) {
  bf_seek(flash_, bank.start + offset);
  return bf_write(flash_, data) == static_cast<int>(data.size());
}

bool NvLog::WriteByte(const Bank& bank, uint32_t offset, uint8_t byte) {
  return Write(bank, offset, {&byte, 1});
}

}  // namespace zor
