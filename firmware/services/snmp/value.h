#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/bytes.h"

namespace zor {

// The value of an SNMP variable, without its type: a string of bytes, or 32-bit words in the
// processor's own order. A number is one word, an object identifier several.
class SnmpValue {
 public:
  static constexpr size_t kCapacity = 256;

  // Each keeps as much as fits.
  void SetBytes(ByteSpan bytes) { size_ = CopyBytes(Storage(), bytes); }
  void SetText(std::string_view text) { SetBytes(AsBytes(text)); }
  void SetWords(std::span<const uint32_t> words) {
    SetBytes({reinterpret_cast<const uint8_t*>(words.data()), words.size_bytes()});
  }
  void SetUnsigned(uint32_t value) { SetWords({&value, 1}); }
  void SetInteger(int32_t value) { SetUnsigned(static_cast<uint32_t>(value)); }
  void clear() { size_ = 0; }

  ByteSpan bytes() const { return {reinterpret_cast<const uint8_t*>(words_.data()), size_}; }
  std::span<const uint32_t> words() const { return {words_.data(), size_ / sizeof(uint32_t)}; }
  bool IsNumber() const { return size_ == sizeof(uint32_t); }
  // 0 when it is no number.
  uint32_t AsUnsigned() const { return IsNumber() ? words_[0] : 0; }
  int32_t AsInteger() const { return static_cast<int32_t>(AsUnsigned()); }

 private:
  MutableByteSpan Storage() { return {reinterpret_cast<uint8_t*>(words_.data()), kCapacity}; }

  std::array<uint32_t, kCapacity / sizeof(uint32_t)> words_{};
  size_t size_ = 0;
};

}  // namespace zor
