#include "net/address.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/format.h"
#include "base/text.h"

namespace zor {

AddressText inet_ntoa(in_addr address) {
  AddressText text;
  inet_ntoa_r(address, text.characters);
  return text;
}

char* inet_ntoa_r(in_addr address, std::span<char> buffer) {
  std::array<uint8_t, 4> bytes;
  StoreBe32(bytes.data(), address.s_addr);
  snprintf(buffer.data(), buffer.size(), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  return buffer.data();
}

in_addr inet_addr(std::string_view text) {
  in_addr address;
  for (int shift = 24; shift >= 0 && !text.empty(); shift -= 8) {
    uint32_t number = 0;
    for (; !text.empty() && IsDigit(text.front()); text.remove_prefix(1)) {
      number = number * 10 + (text.front() - '0');
    }
    address.s_addr |= number << shift;
    if (!text.empty()) text.remove_prefix(1);
  }
  return address;
}

bool inet_addr_status(std::string_view text, in_addr* address) {
  if (!text.empty()) *address = inet_addr(text);
  return !text.empty();
}

bool parse_byte_list(std::string_view text, std::span<uint8_t> bytes, char separator, int base) {
  std::array<uint8_t, 6> fields;
  if (bytes.size() > fields.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      if (!text.starts_with(separator)) return false;
      text.remove_prefix(1);
    }
    const size_t length_before = text.size();
    const uint32_t value = TakeUnsigned(text, base);
    if (text.size() == length_before || value > UINT8_MAX) return false;
    fields[i] = static_cast<uint8_t>(value);
  }
  std::copy_n(fields.begin(), bytes.size(), bytes.begin());
  return true;
}

bool inet_aton_strict(std::string_view text, in_addr* address) {
  std::array<uint8_t, 4> bytes;
  if (!parse_byte_list(text, bytes, '.', 10)) return false;
  address->s_addr = LoadBe32(bytes.data());
  return true;
}

std::optional<MacAddress> ether_aton(std::string_view text) {
  MacAddress mac;
  if (!parse_byte_list(text, mac, ':', 16)) return std::nullopt;
  return mac;
}

}  // namespace zor
