// An intrusive hash table keyed by byte strings of at most four bytes, such as IPv4 addresses.
// It owns no memory and has no lock. All-zero memory is an empty table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace zor {

// The base of every record that a table holds.
class THashEntry {
 public:
  static constexpr size_t kMaxKeyLength = 4;

  ByteSpan key() const { return {key_.data(), key_length_}; }

 private:
  friend class CHashTable;

  std::array<uint8_t, kMaxKeyLength> key_{};
  size_t key_length_ = 0;
  THashEntry* next_ = nullptr;
};

class CHashTable {
 public:
  static constexpr size_t kBuckets = 1009;

  // The PJW hash.
  static uint32_t Hash(ByteSpan bytes);

  // False for a null entry or a key that is too long. An entry with the same key is hidden until
  // this one is removed.
  bool Insert(ByteSpan key, THashEntry* entry);
  // The entry that was inserted last with this key, or null.
  THashEntry* Find(ByteSpan key) { return *LinkTo(key); }
  // Unlinks what Find returns. False when there is none.
  bool Remove(ByteSpan key);
  // The head of the first bucket that has one; null when the table is empty.
  THashEntry* GetFirst() const;

 private:
  THashEntry*& BucketOf(ByteSpan key) { return buckets_[Hash(key) % kBuckets]; }
  // The pointer to the first entry with `key`, or else the null that ends its bucket.
  THashEntry** LinkTo(ByteSpan key);

  std::array<THashEntry*, kBuckets> buckets_{};
};

}  // namespace zor
