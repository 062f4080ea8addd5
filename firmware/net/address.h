// IPv4, socket and Ethernet addresses, and their text forms.
//
// In memory an address or port is a plain number (10.20.0.1 is 0x0A140001) on every processor. It
// becomes big-endian where it is written to a packet or a record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zor {

struct in_addr {
  uint32_t s_addr = 0;

  constexpr bool IsAny() const { return s_addr == 0; }
  constexpr bool IsMulticast() const { return s_addr >> 28 == 0xE; }
  constexpr bool IsLoopback() const { return s_addr >> 24 == 127; }

  friend constexpr bool operator==(in_addr, in_addr) = default;
};

constexpr in_addr MakeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return {uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{c} << 8 | d};
}

inline constexpr in_addr kAnyAddress{};
inline constexpr in_addr kBroadcastAddress{0xFFFFFFFF};
inline constexpr in_addr kLoopbackAddress = MakeAddress(127, 0, 0, 1);

constexpr in_addr NetworkOf(in_addr address, in_addr mask) {
  return {address.s_addr & mask.s_addr};
}
constexpr in_addr BroadcastOf(in_addr address, in_addr mask) {
  return {address.s_addr | ~mask.s_addr};
}
constexpr bool SameNetwork(in_addr a, in_addr b, in_addr mask) {
  return NetworkOf(a, mask) == NetworkOf(b, mask);
}

// The mask of the address's class: A, B, or C for everything above.
constexpr in_addr ClassMaskOf(in_addr address) {
  const uint32_t first_byte = address.s_addr >> 24;
  if (first_byte <= 127) return {0xFF000000};
  return {first_byte <= 191 ? 0xFFFF0000 : 0xFFFFFF00};
}

inline constexpr uint8_t kAfInet = 0;

// One end of a UDP or TCP exchange: `sockaddr{address, port}`. Zero means "any".
struct sockaddr {
  in_addr address;
  uint16_t port = 0;
  uint8_t family = kAfInet;

  friend constexpr bool operator==(const sockaddr&, const sockaddr&) = default;
};

using MacAddress = std::array<uint8_t, 6>;
inline constexpr MacAddress kBroadcastMac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A dotted quad, held by value so that threads do not share a buffer.
struct AddressText {
  std::array<char, 16> characters{};

  const char* c_str() const { return characters.data(); }
  std::string_view view() const { return c_str(); }
};

// Use as `printf("%s", inet_ntoa(address).c_str())`.
AddressText inet_ntoa(in_addr address);

// Writes the dotted quad, cut to fit and terminated. Returns the start of `buffer`.
char* inet_ntoa_r(in_addr address, std::span<char> buffer);

// Lenient: up to four decimal numbers, each ended by any other character; missing ones are 0.
in_addr inet_addr(std::string_view text);

// As `inet_addr`. Returns false, and leaves `address` alone, for an empty text.
bool inet_addr_status(std::string_view text, in_addr* address);

// Strict: four decimal fields of at most 255 with dots between; what follows them is ignored.
// Writes `address` only on success.
bool inet_aton_strict(std::string_view text, in_addr* address);

// The same scheme for as many fields as `bytes` has (at most 6), with any separator and base.
bool parse_byte_list(std::string_view text, std::span<uint8_t> bytes, char separator, int base);

// Six hexadecimal fields with colons between.
std::optional<MacAddress> ether_aton(std::string_view text);

}  // namespace zor
