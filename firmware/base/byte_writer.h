#pragma once

#include "base/byte_order.h"
#include "base/bytes.h"

namespace zor {

// Appends fields to a buffer without ever passing its end. A field that does not fit is left out,
// as is everything after it, so a builder can write a whole message and test ok() once.
class ByteWriter {
 public:
  explicit ByteWriter(MutableByteSpan buffer) : buffer_(buffer) {}

  void U8(uint8_t value) {
    Store(value, [](uint8_t* p, uint8_t v) { *p = v; });
  }
  void Be16(uint16_t value) { Store(value, StoreBe16); }
  void Be32(uint32_t value) { Store(value, StoreBe32); }
  void Be64(uint64_t value) { Store(value, StoreBe64); }
  void Le16(uint16_t value) { Store(value, StoreLe16); }
  void Le32(uint32_t value) { Store(value, StoreLe32); }
  void Bytes(ByteSpan bytes) { CopyBytes(Reserve(bytes.size()), bytes); }
  void Text(std::string_view text) { Bytes(AsBytes(text)); }

  void Fill(size_t count, uint8_t value = 0) {
    for (uint8_t& byte : Reserve(count)) byte = value;
  }

  // Claims the next `count` bytes for the caller to fill; empty when they do not fit.
  MutableByteSpan Reserve(size_t count) {
    if (!ok_ || count > remaining()) {
      ok_ = false;
      return {};
    }
    size_ += count;
    return buffer_.subspan(size_ - count, count);
  }

  bool ok() const { return ok_; }
  size_t size() const { return size_; }
  size_t remaining() const { return buffer_.size() - size_; }
  MutableByteSpan written() const { return buffer_.first(size_); }

 private:
  template <typename T, typename Storer>
  void Store(T value, Storer store) {
    const MutableByteSpan field = Reserve(sizeof(T));
    if (!field.empty()) store(field.data(), value);
  }

  MutableByteSpan buffer_;
  size_t size_ = 0;
  bool ok_ = true;
};

}  // namespace zor
