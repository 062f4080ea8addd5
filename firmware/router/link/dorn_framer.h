// Collects card-link packets from a byte stream. A damaged packet is counted and
// dropped, and the search for a start byte resumes.
#pragma once

#include <cstdint>
#include <optional>

#include "router/link/dorn_packet.h"

namespace zor {

class DornFramer {
 public:
  struct Counters {
    uint32_t in_chars;
    uint32_t stx_sequence;  // A byte with bit 7 set inside a packet.
    uint32_t invalid_stx;   // Something else where a start byte was due.
    uint32_t checksum_errors;
  };

  // Returns the packet that `byte` completes, valid until the next call.
  std::optional<DornBytes> Feed(uint8_t byte);
  const Counters& counters() const { return counters_; }

 private:
  Counters counters_{};
  DornPacket packet_{};
  size_t length_ = 0;  // 0 while hunting for a start byte.
};

}  // namespace zor
