/*
 * Chains entries through their own next_ pointers, newest first in each bucket. Insert writes the
 * key and link into the entry, so an entry must not be inserted again while it is linked.
 */
#include "syscon/core/hash_table.h"

#include <algorithm>
#include <utility>

namespace zor {

uint32_t CHashTable::Hash(ByteSpan bytes) {
  constexpr uint32_t kTopNibble = 0xf0000000;
  uint32_t hash = 0;
  for (const uint8_t byte : bytes) {
    // The bytes 10, 0, 0, 1 give 10, 160, 2560 and 40961, which is bucket 601 of 1009.
    hash = (hash << 4) + byte;
    const uint32_t top = hash & kTopNibble;
    hash ^= top | top >> 24;
  }
  return hash;
}

bool CHashTable::Insert(ByteSpan key, THashEntry* entry) {
  if (entry == nullptr || key.size() > THashEntry::kMaxKeyLength) return false;
  std::ranges::copy(key, entry->key_.begin());
  entry->key_length_ = key.size();
  entry->next_ = std::exchange(BucketOf(key), entry);
  return true;
}

bool CHashTable::Remove(ByteSpan key) {
  // The reference is to the bucket head or the predecessor's next_, so unlinking needs no special
  // case.
  THashEntry*& link = *LinkTo(key);
  if (link == nullptr) return false;
  link = std::exchange(link->next_, nullptr);
  return true;
}

THashEntry* CHashTable::GetFirst() const {
  for (THashEntry* const head : buckets_) {
    if (head != nullptr) return head;
  }
  return nullptr;
}

THashEntry** CHashTable::LinkTo(ByteSpan key) {
  THashEntry** link = &BucketOf(key);
  while (*link != nullptr && !std::ranges::equal((*link)->key(), key)) link = &(*link)->next_;
  return link;
}

}  // namespace zor
