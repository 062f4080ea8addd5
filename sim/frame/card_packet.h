// Card-link packets as the cards see them. Written apart from the firmware's codec,
// so that a mistake in one shows up against the other.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zor::sim {

struct CardRequest {
  enum class Kind { kStatus, kCrosspoints, kWrite, kReadOne, kReadMany };
  static constexpr int kEveryCard = 127;

  Kind kind = Kind::kStatus;
  int frame = 0;
  int card = kEveryCard;
  int type = 0;
  int index = 0;
  int count = 1;                                 // Of registers to read.
  std::vector<uint16_t> values;                  // To write, from `index` on.
  std::vector<std::pair<int, int>> crosspoints;  // Destination and source.
};

// What a card says: its status, or the registers that it was asked for.
struct CardAnswer {
  enum class Kind { kStatus, kRegisters };

  Kind kind = Kind::kStatus;
  int frame = 0;
  int card = 0;
  bool newly_started = false;  // Of a status.
  int type = 0;                // Of registers, and the first of them.
  int index = 0;
  std::vector<uint16_t> values;
};

// Cuts the bytes on a link into packets, however these are cut up: a start byte, the length of
// the body, a command, the body and a checksum, which is not checked. Any other byte with its top
// bit set drops the packet that it falls in.
class CardPacketFramer {
 public:
  // Returns the packet that `byte` completes, valid until the next call.
  std::optional<std::span<const uint8_t>> Feed(uint8_t byte);
  // Whether the bytes fed so far end in part of a packet.
  bool inside() const { return !complete_ && !packet_.empty(); }

 private:
  std::vector<uint8_t> packet_;
  bool complete_ = false;
};

// Whether the checksum of a whole packet is right.
bool CardPacketIntact(std::span<const uint8_t> packet);
// Each reads a whole packet. Empty when it is damaged, or when no card knows its command.
std::optional<CardRequest> ReadCardRequest(std::span<const uint8_t> packet);
std::optional<CardAnswer> ReadCardAnswer(std::span<const uint8_t> packet);

// Finds the requests in the bytes on a link, however these are cut up. Damaged packets
// and commands that no card knows are dropped.
class CardRequestReader {
 public:
  std::optional<CardRequest> Feed(uint8_t byte);

 private:
  CardPacketFramer framer_;
};

std::vector<uint8_t> StatusAnswer(const CardRequest& request, bool newly_started);
std::vector<uint8_t> RegisterAnswer(const CardRequest& request, std::span<const uint16_t> values);

}  // namespace zor::sim
