// The TCP header on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "net/address.h"
#include "net/mbuf.h"

namespace zor {

inline constexpr int kTcpHeaderSize = 20;
inline constexpr int kTcpMaxHeaderSize = 24;  // as sent: the only option is the segment size

// A sequence number. Order and distance hold across the wrap.
struct Sequence {
  uint32_t value = 0;

  friend constexpr Sequence operator+(Sequence a, int n) { return {a.value + n}; }
  friend constexpr Sequence operator-(Sequence a, int n) { return {a.value - n}; }
  friend constexpr int operator-(Sequence a, Sequence b) {
    return static_cast<int32_t>(a.value - b.value);
  }
  constexpr Sequence& operator+=(int n) { return *this = *this + n; }

  friend constexpr bool operator==(Sequence, Sequence) = default;
  friend constexpr bool operator<(Sequence a, Sequence b) { return a - b < 0; }
  friend constexpr bool operator>(Sequence a, Sequence b) { return a - b > 0; }
  friend constexpr bool operator<=(Sequence a, Sequence b) { return a - b <= 0; }
  friend constexpr bool operator>=(Sequence a, Sequence b) { return a - b >= 0; }
};

enum TcpFlags : uint8_t {
  kTcpFin = 1,
  kTcpSyn = 2,
  kTcpReset = 4,
  kTcpPush = 8,
  kTcpAck = 16,
  kTcpUrgent = 32,
};

struct TcpTimestamp {
  Sequence value;
  uint32_t echo;
};

struct TcpHeader {
  sockaddr source{};
  sockaddr destination{};
  Sequence sequence{};
  Sequence ack{};
  uint8_t flags = 0;
  uint16_t window = 0;
  uint16_t urgent_offset = 0;
  std::optional<uint16_t> max_segment{};    // on a SYN only
  std::optional<TcpTimestamp> timestamp{};  // never sent
  int length = kTcpHeaderSize;              // of a received header, with its options

  bool Has(uint8_t any_of_flags) const { return (flags & any_of_flags) != 0; }
};

// Decodes the header of a whole segment. Empty when it is cut short or fails its checksum.
std::optional<TcpHeader> ParseTcpSegment(std::span<const uint8_t> segment, in_addr source,
                                         in_addr destination);

// Puts the header, with the checksum, in front of the payload.
void PrependTcpHeader(mbuf* payload, const TcpHeader& header);

}  // namespace zor
