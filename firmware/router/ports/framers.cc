/*
 * Builds whole messages out of single bytes for three protocols, keeping everything between calls
 * in the caller's FramerWorkArea. The Brimal and Vorda framers collect the bytes here; the Dorn
 * framer leaves that to area.dorn and tracks the state and the deadline. No timer runs: a stale
 * message is given up when its next byte arrives.
 */
#include "router/ports/framers.h"

#include "router/ports/message_pool.h"

namespace zor {
namespace {

using State = FramerWorkArea::State;

// Brimal restarts this time with each byte it accepts, Vorda counts it from the start byte, and
// Dorn from the latest start byte.
constexpr uint32_t kIdleLimitMs = 60'000;
constexpr uint8_t kBackspace = 8;

constexpr uint8_t kVordaCountedFrame = 0xfd;  // Its length follows.
constexpr uint8_t kShortestVordaMessage = 3;  // Command, address and checksum.
constexpr size_t kVordaAddressIndex = 1;

// The bytes that follow `start`, if it opens a frame of fixed length; else 0.
constexpr uint8_t FixedVordaLength(uint8_t start) {
  switch (start) {
    case 0xfa:
      return 3;
    case 0xfb:
      return 7;
    case 0xfc:
      return 13;
    case 0xfe:
      return 255;
    default:
      return 0;
  }
}

void Reset(FramerWorkArea& area) {
  area.state = State::kIdle;
  area.length = 0;
}

void Discard(FramerWorkArea& area, uint32_t& counter, FramerResult& result) {
  ++counter;
  Reset(area);
  result.discarded = true;
}

void GiveUpStale(FramerWorkArea& area, uint64_t now, FramerResult& result) {
  if (area.state != State::kIdle && now >= area.deadline) {
    Discard(area, area.counters.timeouts, result);
  }
}

// What every framer does first: counts the byte and gives up a message that has gone stale.
FramerResult BeginByte(FramerWorkArea& area, uint64_t now) {
  FramerResult result;
  ++area.counters.characters;
  GiveUpStale(area, now, result);
  return result;
}

// The span is taken before Reset sets the length to 0. Reset leaves the bytes, so the message
// stays readable until new ones overwrite it.
void Complete(FramerWorkArea& area, FramerResult& result) {
  ++area.counters.messages;
  result.message = std::span(area.bytes).first(area.length);
  Reset(area);
}

bool StartVordaFrame(FramerWorkArea& area, uint8_t start, uint64_t now) {
  area.deadline = now + kIdleLimitMs;
  area.checksum = 0;
  area.expected = FixedVordaLength(start);
  if (start == kVordaCountedFrame) area.state = State::kLength;
  if (area.expected != 0) area.state = State::kCollecting;
  return area.state != State::kIdle;
}

// The checksum comes first, as the address of a damaged frame means nothing. A frame for another
// address raises no error count. After 0xfd, 3, 0x10, 5 the sum includes the length, 3 + 16 + 5,
// so the last byte must be 0x18.
void EndVordaFrame(FramerWorkArea& area, uint8_t checksum, uint8_t own_address,
                   FramerResult& result) {
  const uint8_t address = area.bytes[kVordaAddressIndex];
  if (checksum != area.checksum) {
    Discard(area, area.counters.malformed, result);
  } else if (address != own_address && address != kVordaBroadcastAddress) {
    Reset(area);
  } else if (area.length > kMaxMessageLength) {
    // Dropped only now, so that its body was not searched for start bytes.
    Discard(area, area.counters.too_long, result);
  } else {
    Complete(area, result);
  }
}

}  // namespace

void brmlFramerInit(FramerWorkArea& area) { Reset(area); }
void vordaFramerInit(FramerWorkArea& area) { Reset(area); }
void dornFramerInit(FramerWorkArea& area) {
  Reset(area);
  area.dorn = {};
}

void HoldBrimalLine(FramerWorkArea& area, uint64_t held_ms) {
  if (area.state != State::kIdle) area.deadline += held_ms;
}

FramerResult FrameBrimalByte(FramerWorkArea& area, uint8_t byte, uint64_t now) {
  FramerResult result;
  ++area.counters.characters;
  // A full line is too long, however stale.
  if (area.length == kMaxBrimalLine) Discard(area, area.counters.too_long, result);
  // A line just discarded as too long is idle by now, so it is not counted as a timeout too.
  GiveUpStale(area, now, result);
  if (area.length == 0 && byte != '.') {
    ++area.counters.malformed;
    result.stray = true;
    return result;
  }

  area.deadline = now + kIdleLimitMs;
  area.state = State::kCollecting;
  if (byte == kBackspace) {
    // The length is at least 1 here, as a backspace on an empty line was turned away above.
    if (--area.length == 0) Reset(area);
    return result;
  }
  area.bytes[area.length++] = byte;
  if (byte == '\r') Complete(area, result);
  return result;
}

FramerResult FrameVordaByte(FramerWorkArea& area, uint8_t byte, uint64_t now, uint8_t own_address) {
  FramerResult result = BeginByte(area, now);
  switch (area.state) {
    case State::kIdle:
      result.stray = !StartVordaFrame(area, byte, now);
      break;
    case State::kLength:
      area.expected = byte;
      area.checksum = byte;
      area.state = State::kCollecting;
      if (byte < kShortestVordaMessage) Discard(area, area.counters.malformed, result);
      break;
    case State::kCollecting:
      // A length can be up to 255 and is judged only at the end, so the buffer must hold that
      // many.
      area.bytes[area.length++] = byte;
      if (area.length < area.expected) {
        area.checksum += byte;
      } else {
        EndVordaFrame(area, byte, own_address, result);
      }
      break;
  }
  return result;
}

FramerResult FrameDornByte(FramerWorkArea& area, uint8_t byte, uint64_t now) {
  FramerResult result = BeginByte(area, now);
  // Discard has reset the area but not the packet parser, which would otherwise join the new bytes
  // to the stale packet.
  if (result.discarded) dornFramerInit(area);
  if (byte == kDornStartByte) {
    area.state = State::kCollecting;
    area.deadline = now + kIdleLimitMs;
  }

  // Feed returns nothing both for an unfinished packet and for a bad checksum; the change in this
  // count tells them apart. It is read after the reset above, which replaces the parser.
  const uint32_t checksum_errors = area.dorn.counters().checksum_errors;
  if (const auto packet = area.dorn.Feed(byte)) {
    ++area.counters.messages;
    result.message = *packet;
    Reset(area);
  } else if (area.dorn.counters().checksum_errors != checksum_errors) {
    Discard(area, area.counters.malformed, result);
  }
  return result;
}

}  // namespace zor
