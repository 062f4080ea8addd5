#include "services/ftp/ftp_line.h"

#include <array>

#include "base/byte_order.h"
#include "base/text.h"

namespace zor {

std::optional<sockaddr> ParseFtpAddress(std::string_view text) {
  std::array<uint8_t, 6> bytes;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      if (!text.starts_with(',')) return std::nullopt;
      text.remove_prefix(1);
    }
    const uint32_t number = !text.empty() && IsDigit(text[0]) ? TakeUnsigned(text) : 0;
    if (number > UINT8_MAX) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(number);
  }
  return sockaddr{{LoadBe32(&bytes[0])}, LoadBe16(&bytes[4])};
}

}  // namespace zor
