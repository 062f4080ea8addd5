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

// Finds the requests in the bytes on a link, however these are cut up. Damaged packets
// and commands that no card knows are dropped.
class CardRequestReader {
 public:
  std::optional<CardRequest> Feed(uint8_t byte);

 private:
  std::vector<uint8_t> packet_;
};

std::vector<uint8_t> StatusAnswer(const CardRequest& request, bool newly_started);
std::vector<uint8_t> RegisterAnswer(const CardRequest& request, std::span<const uint16_t> values);

}  // namespace zor::sim
