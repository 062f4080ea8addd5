// A number's decimal digits, for lines that are written too often to go through a format string.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zor {

// The text of "%0*u": `value` with zeros in front, up to `at_least` digits, which is 1 to 10.
class Decimal {
 public:
  Decimal(uint32_t value, size_t at_least) {
    for (; value != 0 || size_ < at_least; value /= 10) {
      digits_[kMostDigits - ++size_] = static_cast<char>('0' + value % 10);
    }
  }

  // Valid as long as this object is.
  std::string_view text() const { return {digits_.data() + kMostDigits - size_, size_}; }

 private:
  static constexpr size_t kMostDigits = 10;
  std::array<char, kMostDigits> digits_;
  size_t size_ = 0;
};

}  // namespace zor
