// Cut a port's byte stream into messages, one byte at a time. No I/O and no clock: the caller
// gives the time, as tb_msec64(), and acts on the result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "router/link/dorn_framer.h"

namespace zor {

inline constexpr size_t kMaxBrimalLine = 200;  // From the full stop to the CR.
inline constexpr uint8_t kVordaBroadcastAddress = 239;

struct FramerCounters {
  // Everything but the characters and the valid messages.
  uint32_t errors() const {
    return too_long + malformed + timeouts + no_buffer + no_output_queue + start_sequence +
           invalid_start + checksum;
  }

  uint32_t characters;
  uint32_t too_long;
  uint32_t malformed;  // Brimal: a byte outside a line. Vorda: a bad checksum or length.
  uint32_t timeouts;
  uint32_t no_buffer;
  uint32_t no_output_queue;
  uint32_t messages;
  uint32_t start_sequence;
  uint32_t invalid_start;
  uint32_t checksum;
};

struct FramerWorkArea {
  enum class State : uint8_t { kIdle, kLength, kCollecting };

  FramerCounters counters;
  uint64_t deadline;  // When a message that is still incomplete is given up.
  State state;
  uint16_t length;
  uint8_t expected;
  uint8_t checksum;
  std::array<uint8_t, 256> bytes;
  DornFramer dorn;
};

struct FramerResult {
  std::span<const uint8_t> message;  // Completed by this byte; valid until the next.
  bool discarded = false;            // This byte cost a message, or part of one.
  bool stray = false;                // This byte belongs to no message.
};

// Each drops the message being collected, and keeps the counters.
void brmlFramerInit(FramerWorkArea& area);
void vordaFramerInit(FramerWorkArea& area);
void dornFramerInit(FramerWorkArea& area);

// The port has left its stream unread for `held_ms`, and what came meanwhile waited for it: no
// silence of the sender's, so a line being collected has its minute moved on by as much.
void HoldBrimalLine(FramerWorkArea& area, uint64_t held_ms);

// A message runs from a full stop to a CR, both included. A backspace takes back one byte.
FramerResult FrameBrimalByte(FramerWorkArea& area, uint8_t byte, uint64_t now);

// A message is the body and checksum of a frame for `own_address` or for everyone.
FramerResult FrameVordaByte(FramerWorkArea& area, uint8_t byte, uint64_t now, uint8_t own_address);

// A message is a whole card-link packet.
FramerResult FrameDornByte(FramerWorkArea& area, uint8_t byte, uint64_t now);

}  // namespace zor
