// Builders and parsers of Ethernet, IPv4 and UDP packets for the rig's network peers and
// for tests that send broken ones. Written apart from the firmware's stack, so that a
// mistake there cannot cancel out here. Bytes travel in strings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zor::test {

// An IPv4 address, from a dotted quad or its numeric value.
struct Ipv4 {
  constexpr Ipv4() = default;
  constexpr explicit Ipv4(uint32_t number) : value(number) {}
  constexpr Ipv4(const char* text) {  // NOLINT: implicit, for brevity in tests.
    uint32_t part = 0;
    for (; *text != '\0'; ++text) {
      if (*text == '.') value = (value | part) << 8;
      part = *text == '.' ? 0 : part * 10 + static_cast<uint32_t>(*text - '0');
    }
    value |= part;
  }
  auto operator<=>(const Ipv4&) const = default;
  std::string ToString() const;

  uint32_t value = 0;
};
std::ostream& operator<<(std::ostream& out, Ipv4 address);

inline constexpr uint16_t kIpv4EtherType = 0x0800;
inline constexpr uint16_t kArpEtherType = 0x0806;
inline constexpr uint8_t kIcmpProtocol = 1;
inline constexpr uint8_t kTcpProtocol = 6;
inline constexpr uint8_t kUdpProtocol = 17;
inline constexpr std::string_view kBroadcastMac = "\xff\xff\xff\xff\xff\xff";

// Big-endian fields. Reading past the end throws.
std::string Be16(size_t value);
std::string Be32(uint32_t value);
uint16_t Be16At(std::string_view bytes, size_t offset);
uint32_t Be32At(std::string_view bytes, size_t offset);
// A run of 32-bit words, as RPC messages are, and back.
std::string PackWords(const std::vector<uint32_t>& words);
std::vector<uint32_t> UnpackWords(std::string_view bytes);

// The Internet checksum; 0 over bytes that hold a right one.
uint16_t InternetChecksum(std::string_view bytes);
// The same over a TCP or UDP packet and its pseudo-header.
uint16_t TransportChecksum(Ipv4 source, Ipv4 destination, uint8_t protocol, std::string_view bytes);

std::string EthernetFrame(std::string_view destination_mac, std::string_view source_mac,
                          uint16_t type, std::string_view payload);

struct IpPacket {
  Ipv4 source;
  Ipv4 destination;
  uint8_t protocol = 0;
  std::string payload;
  uint16_t id = 0;
  uint16_t fragment = 0;  // The flags and offset field.

  std::string Encode() const;
  // Nothing if the header is damaged or the packet cut short.
  static std::optional<IpPacket> Decode(std::string_view bytes);
};

struct UdpDatagram {
  Ipv4 source;
  uint16_t source_port = 0;
  Ipv4 destination;
  uint16_t destination_port = 0;
  std::string data;

  IpPacket Encode() const;
  static std::optional<UdpDatagram> Decode(const IpPacket& packet);
  // The datagram in an Ethernet frame, if it holds one.
  static std::optional<UdpDatagram> FromFrame(std::string_view frame);
};

struct TcpSegment {
  static constexpr uint8_t kFin = 0x01;
  static constexpr uint8_t kSyn = 0x02;
  static constexpr uint8_t kRst = 0x04;
  static constexpr uint8_t kPush = 0x08;
  static constexpr uint8_t kAck = 0x10;

  uint16_t source_port = 0;
  uint16_t destination_port = 0;
  uint32_t sequence = 0;
  uint32_t acknowledgement = 0;
  uint8_t flags = 0;
  uint16_t window = 0;
  std::string options{};  // A multiple of four bytes.
  std::string data{};

  IpPacket Encode(Ipv4 source, Ipv4 destination) const;
  // Nothing if the header or the checksum is wrong.
  static std::optional<TcpSegment> Decode(const IpPacket& packet);
};

}  // namespace zor::test
