#pragma once

#include "base/byte_order.h"
#include "base/bytes.h"

namespace zor {

// Takes fields from the front of a span without ever passing its end. A read that does not fit
// gives 0 or an empty span and fails the reader for good, so a parser can read a whole header and
// test ok() once.
class ByteReader {
 public:
  explicit ByteReader(ByteSpan bytes) : rest_(bytes) {}

  uint8_t U8() {
    return Load<uint8_t>([](const uint8_t* p) { return *p; });
  }
  uint16_t Be16() { return Load<uint16_t>(LoadBe16); }
  uint32_t Be32() { return Load<uint32_t>(LoadBe32); }
  uint64_t Be64() { return Load<uint64_t>(LoadBe64); }
  uint16_t Le16() { return Load<uint16_t>(LoadLe16); }
  uint32_t Le32() { return Load<uint32_t>(LoadLe32); }

  // Returns a view of the next `count` bytes.
  ByteSpan Bytes(size_t count) {
    if (count > rest_.size()) {
      Fail();
      return {};
    }
    const ByteSpan taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
  }
  // Fills `out` with the next bytes, or leaves it alone when there are too few.
  void Read(MutableByteSpan out) { CopyBytes(out, Bytes(out.size())); }
  void Skip(size_t count) { Bytes(count); }

  // Fails the reader, for a parser that finds a field it cannot accept.
  void Fail() {
    ok_ = false;
    rest_ = {};
  }

  bool ok() const { return ok_; }
  bool empty() const { return rest_.empty(); }
  size_t remaining() const { return rest_.size(); }
  ByteSpan rest() const { return rest_; }

 private:
  template <typename T, typename Loader>
  T Load(Loader load) {
    const ByteSpan field = Bytes(sizeof(T));
    return field.empty() ? T{0} : load(field.data());
  }

  ByteSpan rest_;
  bool ok_ = true;
};

}  // namespace zor
