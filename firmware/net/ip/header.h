// The IPv4 header and the Internet checksum.
#pragma once

#include <cstdint>
#include <span>

#include "net/address.h"

namespace zor {

inline constexpr int kIpHeaderSize = 20;  // without options
inline constexpr uint8_t kIpDefaultTimeToLive = 64;

enum class IpProtocol : uint8_t { kIcmp = 1, kIgmp = 2, kTcp = 6, kUdp = 17 };

struct IpHeader {
  uint8_t version = 4;
  int header_length = kIpHeaderSize;  // in bytes
  uint8_t type_of_service = 0;
  int total_length = 0;
  uint16_t id = 0;
  bool dont_fragment = false;
  bool more_fragments = false;
  int fragment_offset = 0;  // in bytes
  uint8_t time_to_live = kIpDefaultTimeToLive;
  IpProtocol protocol{};
  in_addr source{};
  in_addr destination{};

  bool IsFragment() const { return more_fragments || fragment_offset != 0; }
  int PayloadLength() const { return total_length - header_length; }
};

// Decodes the first 20 bytes as they stand, without judging them.
IpHeader ReadIpHeader(std::span<const uint8_t> bytes);

// Encodes the first 20 bytes, with a checksum that holds for a header without options.
void WriteIpHeader(const IpHeader& header, std::span<uint8_t> bytes);

// The ones' complement sum of `data`, continued from `sum`. The sender stores its complement, so
// an intact message sums to kChecksumGood.
uint16_t in_cksum(std::span<const uint8_t> data, uint32_t sum = 0);
inline constexpr uint16_t kChecksumGood = 0xFFFF;

// Fills in the checksum field at `offset` of `message`.
void StoreChecksum(std::span<uint8_t> message, int offset, uint32_t sum = 0);

}  // namespace zor
