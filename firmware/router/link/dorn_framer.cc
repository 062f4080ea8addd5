/*
 * Builds packets a byte at a time; a byte with bit 7 set abandons a partial packet and may itself
 * open the next.
 */
#include "router/link/dorn_framer.h"

#include <utility>

#include "router/link/dorn_fields.h"

namespace zor {

std::optional<DornBytes> DornFramer::Feed(uint8_t byte) {
  using namespace dorn_fields;
  ++counters_.in_chars;

  if (length_ == 0 || byte > kLowMask) {
    if (std::exchange(length_, 0) != 0) ++counters_.stx_sequence;
    if (byte != kDornStartByte) {
      ++counters_.invalid_stx;
      return std::nullopt;
    }
  }

  // The length byte has seven bits, so no packet outgrows the buffer.
  packet_[length_++] = byte;
  // The first test keeps a stale length byte from being used; with a length of 2, the sixth byte
  // completes the packet.
  if (length_ < kDornOverhead || length_ < packet_[kLengthAt] + kDornOverhead) return std::nullopt;

  const DornBytes packet(packet_.data(), std::exchange(length_, 0));
  if (DornVerifyChecksum(packet)) return packet;
  ++counters_.checksum_errors;
  return std::nullopt;
}

}  // namespace zor
