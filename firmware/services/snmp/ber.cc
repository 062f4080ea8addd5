#include "services/snmp/ber.h"

#include <algorithm>
#include <bit>

#include "base/numbers.h"

namespace zor {
namespace {

constexpr uint8_t kHighTagNumber = 0x1f;
constexpr uint8_t kLongLength = 0x80;  // The other bits count the bytes of the length.
constexpr size_t kMaxLengthBytes = 4;

// A number of an object identifier travels in groups of seven bits.
constexpr int kGroupBits = 7;
constexpr uint8_t kGroupMask = 0x7f;
constexpr uint8_t kMoreGroups = 0x80;

// The first two numbers travel as one: 40 times the first, which is 0 to 2, plus the second.
constexpr uint32_t kArcsPerRoot = 40;
constexpr uint32_t kLastRoot = 2;

uint32_t ShiftIn(uint32_t value, ByteSpan bytes) {
  for (const uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

int GroupCount(uint32_t number) {
  return DivideRoundingUp<int>(std::bit_width(number | 1), kGroupBits);
}

void WriteGroups(ByteWriter& out, uint32_t number) {
  for (int group = GroupCount(number) - 1; group >= 0; --group) {
    out.U8((number >> group * kGroupBits & kGroupMask) | (group != 0 ? kMoreGroups : 0));
  }
}

uint32_t ReadGroups(ByteReader& in) {
  uint32_t number = 0;
  for (;;) {
    if (number > UINT32_MAX >> kGroupBits) in.Fail();
    const uint8_t byte = in.U8();
    number = number << kGroupBits | (byte & kGroupMask);
    if (!(byte & kMoreGroups)) return number;
  }
}

}  // namespace

size_t BerReader::Length() {
  const uint8_t first = bytes_.U8();
  if (!(first & kLongLength)) return first;
  const size_t count = first & ~kLongLength;
  if (count == 0 || count > kMaxLengthBytes) Fail();
  return ShiftIn(0, bytes_.Bytes(count));
}

BerElement BerReader::Element() {
  const uint8_t tag = bytes_.U8();
  if ((tag & kHighTagNumber) == kHighTagNumber) Fail();
  return {BerTag{tag}, bytes_.Bytes(Length())};
}

ByteSpan BerReader::Contents(BerTag tag) {
  if (PeekTag() != tag) Fail();
  return Element().contents;
}

// A number has one byte at least: `02 00` is no 0.
int32_t BerReader::Integer() {
  const ByteSpan contents = Contents(BerTag::kInteger);
  if (contents.empty() || contents.size() > sizeof(int32_t)) Fail();
  if (!ok()) return 0;
  const bool negative = static_cast<int8_t>(contents.front()) < 0;
  return static_cast<int32_t>(ShiftIn(negative ? UINT32_MAX : 0, contents));
}

uint32_t BerReader::Unsigned(BerTag tag) {
  ByteSpan contents = Contents(tag);
  if (contents.empty()) Fail();
  if (!contents.empty() && contents.front() == 0) contents = contents.subspan(1);
  if (contents.size() > sizeof(uint32_t)) Fail();
  return ok() ? ShiftIn(0, contents) : 0;
}

ByteSpan BerReader::String(size_t limit) {
  const ByteSpan contents = Contents(BerTag::kOctetString);
  if (contents.size() > limit) Fail();
  return ok() ? contents : ByteSpan{};
}

void BerReader::Null() {
  if (!Contents(BerTag::kNull).empty()) Fail();
}

void BerReader::ObjectIdentifier(Oid& oid) {
  ByteReader contents(Contents(BerTag::kObjectIdentifier));
  oid.clear();
  if (contents.empty()) {
    oid.push_back(0);
    return;
  }
  const uint32_t combined = ReadGroups(contents);
  const uint32_t root = std::min(combined / kArcsPerRoot, kLastRoot);
  oid.push_back(root);
  oid.push_back(combined - root * kArcsPerRoot);
  while (!contents.empty()) {
    if (!oid.push_back(ReadGroups(contents))) contents.Fail();
  }
  if (!contents.ok()) Fail();
}

size_t BerWriter::Open(BerTag tag) {
  bytes_.U8(ToUnderlying(tag));
  bytes_.U8(kLongLength | sizeof(uint16_t));
  bytes_.Be16(0);
  return bytes_.size();
}

void BerWriter::Close(size_t contents_start) {
  const size_t length = bytes_.size() - contents_start;
  if (length > UINT16_MAX) Fail();
  if (!ok()) return;
  StoreBe16(&bytes_.written()[contents_start - sizeof(uint16_t)], static_cast<uint16_t>(length));
}

void BerWriter::Header(BerTag tag, size_t length) {
  bytes_.U8(ToUnderlying(tag));
  if (length > UINT16_MAX) {
    Fail();
  } else if (length > UINT8_MAX) {
    bytes_.U8(kLongLength | sizeof(uint16_t));
    bytes_.Be16(static_cast<uint16_t>(length));
  } else {
    if (length >= kLongLength) bytes_.U8(kLongLength | sizeof(uint8_t));
    bytes_.U8(static_cast<uint8_t>(length));
  }
}

// The shortest two's complement: the bits of the magnitude, and one for the sign.
void BerWriter::Number(BerTag tag, int64_t value) {
  const auto magnitude = static_cast<uint32_t>(value < 0 ? ~value : value);
  const int count = std::bit_width(magnitude) / 8 + 1;
  Header(tag, count);
  for (int byte = count - 1; byte >= 0; --byte) bytes_.U8(static_cast<uint8_t>(value >> 8 * byte));
}

void BerWriter::String(BerTag tag, ByteSpan value) {
  Header(tag, value.size());
  bytes_.Bytes(value);
}

void BerWriter::ObjectIdentifier(OidView oid) {
  const uint32_t root = oid.size() > 0 ? oid[0] : 0;
  const uint32_t second = oid.size() > 1 ? oid[1] : 0;
  const uint32_t second_limit =
      root < kLastRoot ? kArcsPerRoot : UINT32_MAX - kLastRoot * kArcsPerRoot;
  if (oid.size() > kMaxOidLength || root > kLastRoot || second > second_limit) return Fail();

  const uint32_t combined = root * kArcsPerRoot + second;
  const OidView rest = oid.subspan(std::min<size_t>(oid.size(), 2));
  size_t length = GroupCount(combined);
  for (const uint32_t number : rest) length += GroupCount(number);
  Header(BerTag::kObjectIdentifier, length);
  WriteGroups(bytes_, combined);
  for (const uint32_t number : rest) WriteGroups(bytes_, number);
}

}  // namespace zor
