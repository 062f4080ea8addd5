/*
 * Routes accesses to devices, watchers or plain memory. A MemoryBlock keeps one claim index per
 * 4-byte word, so Read and Write find the claim without a search, and a later claim takes over the
 * words it shares with an earlier one.
 */
#include "sim/core/bus.h"

#include <algorithm>
#include <cassert>

namespace zor::sim {
namespace {

// Claim indices are stored in a uint8_t, which allows no more.
constexpr size_t kMaxClaims = 256;

}  // namespace

void Bus::Map(uint32_t base, uint32_t size, BusTarget& target) {
  // The newest range goes first, ahead of older ones that it overlaps.
  ranges_.insert(ranges_.begin(), {base, size, &target});
}

void Bus::Unmap(const BusTarget& target) {
  std::erase_if(ranges_, [&](const Range& range) { return range.target == &target; });
}

void MemoryBlock::Map(uint32_t offset, uint32_t size, BusTarget& target) {
  Add({offset, size, &target, nullptr});
}

void MemoryBlock::Watch(uint32_t offset, uint32_t size, std::function<void(uint32_t)> written) {
  Add({offset, size, nullptr, std::move(written)});
}

void MemoryBlock::Release(uint32_t offset, uint32_t size) {
  assert(Holds(offset, size));
  uint8_t* const words = claim_of_word_.data();
  // Rounds out to whole words: 2 bytes at 0x10 release all of word 4.
  std::fill(words + offset / 4, words + (offset + size + 3) / 4, 0);
}

void MemoryBlock::Add(Claim claim) {
  assert(Holds(claim.offset, claim.size));
  claims_.reserve(kMaxClaims);  // A watcher may add a claim while it runs.
  // A model that claims the same range again, as after each reset, reuses its entry.
  auto entry = std::ranges::find_if(claims_, [&](const Claim& other) {
    return other.offset == claim.offset && other.size == claim.size;
  });
  // A new entry goes at the end, so the indices already stored for other words stay valid.
  if (entry == claims_.end()) {
    assert(claims_.size() < kMaxClaims);
    entry = claims_.emplace(entry);
  }
  uint8_t* const words = claim_of_word_.data();
  std::fill(words + claim.offset / 4, words + (claim.offset + claim.size + 3) / 4,
            static_cast<uint8_t>(entry - claims_.begin()));
  *entry = std::move(claim);
}

uint32_t MemoryBlock::Read(uint32_t offset, unsigned size) {
  const Claim& claim = claims_[claim_of_word_.data()[offset / 4]];
  // A target sees offsets from the start of its claim, whereas Peek and watchers use offsets in
  // the block.
  return claim.target ? claim.target->Read(offset - claim.offset, size) : Peek(offset, size);
}

void MemoryBlock::Write(uint32_t offset, unsigned size, uint32_t value) {
  const Claim& claim = claims_[claim_of_word_.data()[offset / 4]];
  if (claim.target != nullptr) return claim.target->Write(offset - claim.offset, size, value);
  // Stored before the watcher runs, so that it can Peek the new value.
  Poke(offset, size, value);
  if (claim.written) claim.written(offset);
}

}  // namespace zor::sim
