// The Basic Encoding Rules (ITU-T X.690), as far as SNMPv1 needs them. Both classes work on plain
// buffers and fail for good at the first error, so a whole message needs one test of ok().
#pragma once

#include <cstdint>
#include <span>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/fixed_vector.h"

namespace zor {

enum class BerTag : uint8_t {
  kInteger = 0x02,
  kOctetString = 0x04,
  kNull = 0x05,
  kObjectIdentifier = 0x06,
  kSequence = 0x30,
  kIpAddress = 0x40,
  kCounter = 0x41,
  kGauge = 0x42,
  kTimeTicks = 0x43,
  kUnsigned = 0x47,
  kNoSuchObject = 0x80,
  kNoSuchInstance = 0x81,
  kEndOfMibView = 0x82,
  kGetRequest = 0xa0,
  kGetNextRequest = 0xa1,
  kGetResponse = 0xa2,
  kSetRequest = 0xa3,
  kTrap = 0xa4,
};

inline constexpr size_t kMaxOidLength = 128;
using Oid = FixedVector<uint32_t, kMaxOidLength>;
using OidView = std::span<const uint32_t>;

struct BerElement {
  BerTag tag{};
  ByteSpan contents;
};

// Takes elements from the front of a buffer. After a failure each gives 0 or nothing.
class BerReader {
 public:
  explicit BerReader(ByteSpan bytes) : bytes_(bytes) {}

  // Any element with a one-byte tag and a definite length.
  BerElement Element();
  // The contents of an element that must have that tag.
  ByteSpan Contents(BerTag tag);

  // Each fails without contents, or with more than the number holds.
  int32_t Integer();
  uint32_t Unsigned(BerTag tag);
  // Fails when it is longer than `limit`.
  ByteSpan String(size_t limit);
  void Null();
  // Fails when it does not fit. An empty one reads as the single number 0.
  void ObjectIdentifier(Oid& oid);

  // The tag of the next element; of no type when there is none.
  BerTag PeekTag() const { return empty() ? BerTag{} : BerTag{bytes_.rest().front()}; }
  // Fails unless everything has been read: a sequence holds its elements and nothing after them.
  void ExpectEnd() {
    if (!empty()) Fail();
  }
  void Fail() { bytes_.Fail(); }
  bool ok() const { return bytes_.ok(); }
  bool empty() const { return bytes_.empty(); }

 private:
  size_t Length();

  ByteReader bytes_;
};

// Appends elements to a buffer.
class BerWriter {
 public:
  explicit BerWriter(MutableByteSpan buffer) : bytes_(buffer) {}

  // A sequence or PDU holds what is written between these two. Its header always has four bytes,
  // so that the length can be filled in afterwards. Close takes what Open returned.
  [[nodiscard]] size_t Open(BerTag tag);
  void Close(size_t contents_start);

  void Integer(int32_t value) { Number(BerTag::kInteger, value); }
  void Unsigned(BerTag tag, uint32_t value) { Number(tag, value); }
  void String(BerTag tag, ByteSpan value);
  void Null(BerTag tag = BerTag::kNull) { Header(tag, 0); }
  // Fails when the first two numbers cannot be combined into one.
  void ObjectIdentifier(OidView oid);

  void Fail() { failed_ = true; }
  bool ok() const { return !failed_ && bytes_.ok(); }
  ByteSpan written() const { return bytes_.written(); }

 private:
  void Header(BerTag tag, size_t length);
  void Number(BerTag tag, int64_t value);

  ByteWriter bytes_;
  bool failed_ = false;
};

}  // namespace zor
