// The packets of the card link, built and taken apart. No state and no I/O.
//
//   0xFF | L | command | L payload bytes | checksum
//
// Every byte after the first has bit 7 clear, so wider numbers travel as a low
// byte of seven bits plus a share of a high byte. The payload opens with the
// frame address; a command for one card follows it with the card address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zor {

inline constexpr uint8_t kDornStartByte = 0xFF;
inline constexpr size_t kDornOverhead = 4;  // Start, length, command and checksum.
inline constexpr size_t kDornMaxPayload = 127;
inline constexpr size_t kDornMaxPacket = kDornMaxPayload + kDornOverhead;
inline constexpr uint8_t kDornAllCards = 127;

inline constexpr size_t kDornMaxXptsPerPacket = 42;
inline constexpr size_t kDornMaxRegistersPerPacket = 81;
// The first numbers that a crosspoint packet cannot carry.
inline constexpr uint16_t kDornDestLimit = 2048;
inline constexpr uint16_t kDornSourceLimit = 1024;

// Room for any one packet.
using DornPacket = std::array<uint8_t, kDornMaxPacket>;
using DornBuffer = std::span<uint8_t>;
using DornBytes = std::span<const uint8_t>;

enum class DornCommand : uint8_t {
  kStatusRequest = 1,
  kStatusKnown = 4,
  kStatusChanged = 5,  // The card wants its identity read again.
  kSetShortXpt = 16,
  kSetShortXpts = 17,
  kSetXpt = 18,
  kSetXpts = 19,
  kCommand20 = 20,
  kCommand21 = 21,
  kShortQuery = 32,
  kShortQueryReply = 33,
  kQuery = 34,
  kQueryReply = 35,
  kWriteRegister = 48,
  kWriteRegisters = 49,
  kWriteByteRegister = 50,
  kReadRegister = 64,
  kRegisterReply = 65,
  kReadByteRegister = 66,
  kByteRegisterReply = 67,
  kReadRegisters = 68,
  kRegistersReply = 69,
};

// Each encoder writes one whole packet and returns its length. It returns 0 and
// writes nothing when `out` is too small or a field does not fit its bits.

size_t CreateStatusRequestPacket(DornBuffer out, uint8_t frame, uint8_t card);
size_t CreateSetShortXptPacket(DornBuffer out, uint8_t frame, uint16_t dest, uint16_t source);
size_t CreateSetMultipleShortXptPacket(DornBuffer out, uint8_t frame,
                                       std::span<const uint16_t> dests,
                                       std::span<const uint16_t> sources);
size_t CreateSetXptPacket(DornBuffer out, uint8_t frame, uint16_t dest, uint16_t source);
size_t CreateSetMultipleLXptPacket(DornBuffer out, uint8_t frame, std::span<const uint16_t> dests,
                                   std::span<const uint16_t> sources);
size_t CreateCommand20Packet(DornBuffer out, uint8_t frame, uint8_t value);
size_t CreateCommand21Packet(DornBuffer out, uint8_t frame, uint8_t value);
size_t CreateShortQueryPacket(DornBuffer out, uint8_t frame, uint16_t number);
size_t CreateQueryPacket(DornBuffer out, uint8_t frame, uint16_t number);
size_t CreateWriteRegisterPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t type,
                                 uint16_t index, uint16_t value);
size_t CreateWriteRegistersPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t type,
                                  uint16_t start, std::span<const uint16_t> values);
size_t CreateWriteByteRegisterPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t number,
                                     uint8_t value);
size_t CreateReadRegisterPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t type,
                                uint16_t index);
size_t CreateReadByteRegisterPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t number);
// `count` is masked to seven bits.
size_t CreateReadRegistersPacket(DornBuffer out, uint8_t frame, uint8_t card, uint8_t type,
                                 uint16_t start, uint8_t count);

// What the decoders give. A field that a command lacks reads 0.

struct DornStatus {
  uint8_t frame;
  uint8_t card;
  DornCommand command;
};

// A crosspoint (destination, source), a query (number) or its answer.
struct DornNumbers {
  uint8_t frame;
  uint16_t first;
  uint16_t second;
};

struct DornXptList {
  uint8_t frame;
  size_t count;
};

// One register. The byte-wide commands put their register number in `index`.
struct DornRegister {
  uint8_t frame;
  uint8_t card;
  uint8_t type;
  uint16_t index;
  uint16_t value;
};

struct DornRegisterRange {
  uint8_t frame;
  uint8_t card;
  uint8_t type;
  uint16_t start;
  size_t count;
};

enum class DornCheck : bool { kTrust, kChecksum };

// Each decoder gives nothing for a packet that is cut short, has another command
// or a wrong checksum, or holds a list longer than the spans offered for it.

std::optional<DornCommand> DornGetCommand(DornBytes packet, DornCheck check);
std::optional<DornStatus> ParseStatusReply(DornBytes packet, DornCheck check);
std::optional<DornNumbers> ParseShortQueryReply(DornBytes packet, DornCheck check);
std::optional<DornNumbers> ParseQueryReply(DornBytes packet, DornCheck check);
std::optional<DornRegister> ParseRegisterReply(DornBytes packet, DornCheck check);
std::optional<DornRegister> ParseByteRegisterReply(DornBytes packet, DornCheck check);
std::optional<DornRegisterRange> ParseRegistersReply(DornBytes packet, std::span<uint16_t> values,
                                                     DornCheck check);
std::optional<DornStatus> ParseStatusRequestPacket(DornBytes packet, DornCheck check);
std::optional<DornNumbers> ParseSetShortXptPacket(DornBytes packet, DornCheck check);
std::optional<DornXptList> ParseSetMultipleShortXptPacket(DornBytes packet,
                                                          std::span<uint16_t> dests,
                                                          std::span<uint16_t> sources,
                                                          DornCheck check);
std::optional<DornNumbers> ParseSetXptPacket(DornBytes packet, DornCheck check);
std::optional<DornXptList> ParseSetMultipleLXptPacket(DornBytes packet, std::span<uint16_t> dests,
                                                      std::span<uint16_t> sources, DornCheck check);
std::optional<DornNumbers> ParseShortQueryPacket(DornBytes packet, DornCheck check);
std::optional<DornNumbers> ParseQueryPacket(DornBytes packet, DornCheck check);
// Commands 20 and 21 carry their value twice; copies that differ are refused.
std::optional<DornNumbers> ParseCommand20Packet(DornBytes packet, DornCheck check);
std::optional<DornNumbers> ParseCommand21Packet(DornBytes packet, DornCheck check);
std::optional<DornRegister> ParseWriteRegisterPacket(DornBytes packet, DornCheck check);
std::optional<DornRegisterRange> ParseWriteRegistersPacket(DornBytes packet,
                                                           std::span<uint16_t> values,
                                                           DornCheck check);
std::optional<DornRegister> ParseReadRegisterPacket(DornBytes packet, DornCheck check);
std::optional<DornRegister> ParseWriteByteRegisterPacket(DornBytes packet, DornCheck check);
std::optional<DornRegister> ParseReadByteRegisterPacket(DornBytes packet, DornCheck check);
std::optional<DornRegisterRange> ParseReadRegistersPacket(DornBytes packet, DornCheck check);

// The checksum due to a packet, which must reach at least to the end of its payload.
uint8_t DornChecksum(DornBytes packet);
// True when the packet is whole and ends in its checksum.
bool DornVerifyChecksum(DornBytes packet);

}  // namespace zor
