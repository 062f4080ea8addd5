/*
 * Turns card-link packets into requests and answers, and answers back into packets. The framer
 * gathers single bytes until a whole packet stands; length and checksum are then tested before the
 * body is decoded by its command. In the other direction Open lays down the head, the body is
 * appended, and Close fills in the length and the checksum. Bytes after the start stay below 128,
 * so wider numbers go through the packing helpers.
 */
#include "sim/frame/card_packet.h"

#include <numeric>
#include <utility>

namespace zor::sim {
namespace {

using Bytes = std::span<const uint8_t>;

constexpr uint8_t kStart = 0xff;
constexpr size_t kFraming = 4;
// The most that an answer can hold with its length byte below 128: 81 values take 40 * 3 + 2 = 122
// bytes after the five of the head, which makes 127. One more value would make 128.
constexpr int kMostValues = 81;

enum Command : uint8_t {
  kStatus = 1,
  kStatusOld = 4,
  kStatusNew = 5,
  kCrosspoint = 18,
  kCrosspoints = 19,
  kWriteOne = 48,
  kWriteMany = 49,
  kReadOne = 64,
  kOneAnswer = 65,
  kReadMany = 68,
  kManyAnswer = 69,
};

// Wide numbers: seven bits in a byte of their own, the rest in one half of a shared byte.
int Upper(uint8_t shared, uint8_t low) { return (shared >> 4) * 128 + low; }
// With bytes below 128 the lower half reaches 15 * 128 + 127 = 2047, but the upper half only 7 *
// 128 + 127 = 1023.
int Lower(uint8_t shared, uint8_t low) { return (shared & 0x0f) * 128 + low; }

uint8_t Checksum(Bytes after_start) {
  return std::accumulate(after_start.begin(), after_start.end(), 0) % 128;
}

// Pairs of numbers in three bytes each, and an odd last one in two.
std::vector<uint16_t> Unpack(Bytes bytes) {
  std::vector<uint16_t> numbers;
  // The bytes 0x12, 5, 7 give 1 * 128 + 5 = 133 and 2 * 128 + 7 = 263. A lone byte at the end is
  // ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 3) {
    numbers.push_back(Upper(bytes[i], bytes[i + 1]));
    if (i + 2 < bytes.size()) numbers.push_back(Lower(bytes[i], bytes[i + 2]));
  }
  return numbers;
}

void Pack(std::span<const uint16_t> numbers, std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < numbers.size(); i += 2) {
    const bool pair = i + 1 < numbers.size();
    // A number in the upper place must be below 1024, or the shared byte gets its top bit set and
    // the framer drops the packet.
    bytes.push_back(numbers[i] / 128 << 4 | (pair ? numbers[i + 1] / 128 : 0));
    bytes.push_back(numbers[i] % 128);
    if (pair) bytes.push_back(numbers[i + 1] % 128);
  }
}

std::optional<CardRequest> Decode(uint8_t command, Bytes body) {
  if (body.size() < 2) return std::nullopt;
  CardRequest request;
  request.frame = body[0];

  if (command == kCrosspoint || command == kCrosspoints) {
    request.kind = CardRequest::Kind::kCrosspoints;
    // The card stays kEveryCard here, since body[1] is already the first shared byte. An
    // unfinished last group is skipped.
    for (size_t i = 1; i + 2 < body.size(); i += 3) {
      request.crosspoints.emplace_back(Lower(body[i], body[i + 1]), Upper(body[i], body[i + 2]));
    }
    return request;
  }
  request.card = body[1];
  if (command == kStatus) return request;

  if (body.size() < 5) return std::nullopt;
  request.type = body[2];
  request.index = Upper(body[3], body[4]);
  if (command == kWriteOne && body.size() == 6) {
    request.kind = CardRequest::Kind::kWrite;
    request.values.push_back(Lower(body[3], body[5]));
  } else if (command == kWriteMany) {
    request.kind = CardRequest::Kind::kWrite;
    request.values = Unpack(body.subspan(5));
  } else if (command == kReadOne) {
    request.kind = CardRequest::Kind::kReadOne;
  } else if (command == kReadMany && body.size() == 6 && body[5] <= kMostValues) {
    request.kind = CardRequest::Kind::kReadMany;
    request.count = body[5];
  } else {
    return std::nullopt;
  }
  return request;
}

std::vector<uint8_t> Open(Command command, const CardRequest& request) {
  std::vector<uint8_t> packet;
  packet.reserve(kFraming + 127);
  packet = {kStart, 0, command, static_cast<uint8_t>(request.frame),
            static_cast<uint8_t>(request.card)};
  return packet;
}

std::vector<uint8_t> Close(std::vector<uint8_t> packet) {
  // Only the checksum is still to come: a status answer has 5 bytes here, so its length is 5 + 1 -
  // 4 = 2. This must precede the sum, which covers the length.
  packet[1] = packet.size() + 1 - kFraming;
  packet.push_back(Checksum(Bytes(packet).subspan(1)));
  return packet;
}

}  // namespace

std::optional<Bytes> CardPacketFramer::Feed(uint8_t byte) {
  // A finished packet is kept until now because the caller's span points into it. The exchange
  // stands first so that the flag is cleared whatever the byte is.
  if (std::exchange(complete_, false) || byte >= 128) packet_.clear();
  if (packet_.empty() && byte != kStart) return std::nullopt;
  packet_.push_back(byte);
  if (packet_.size() < kFraming || packet_.size() < packet_[1] + kFraming) return std::nullopt;
  complete_ = true;
  return packet_;
}

bool CardPacketIntact(Bytes packet) {
  return packet.size() >= kFraming && packet.size() == packet[1] + kFraming &&
         Checksum(packet.subspan(1, packet.size() - 2)) == packet.back();
}

std::optional<CardRequest> ReadCardRequest(Bytes packet) {
  if (!CardPacketIntact(packet)) return std::nullopt;
  return Decode(packet[2], packet.subspan(3, packet[1]));
}

std::optional<CardAnswer> ReadCardAnswer(Bytes packet) {
  if (!CardPacketIntact(packet) || packet[1] < 2) return std::nullopt;
  const uint8_t command = packet[2];
  const Bytes body = packet.subspan(3, packet[1]);
  CardAnswer answer{.frame = body[0], .card = body[1]};
  if (command == kStatusOld || command == kStatusNew) {
    answer.newly_started = command == kStatusNew;
    return answer;
  }
  const bool one = command == kOneAnswer;
  if ((!one && command != kManyAnswer) || body.size() < 5 || (one && body.size() != 6)) {
    return std::nullopt;
  }
  answer.kind = CardAnswer::Kind::kRegisters;
  answer.type = body[2];
  answer.index = Upper(body[3], body[4]);
  // One value shares its byte with the index; many follow it in packs of their own.
  answer.values = one ? std::vector<uint16_t>{static_cast<uint16_t>(Lower(body[3], body[5]))}
                      : Unpack(body.subspan(5));
  return answer;
}

std::optional<CardRequest> CardRequestReader::Feed(uint8_t byte) {
  const auto packet = framer_.Feed(byte);
  return packet ? ReadCardRequest(*packet) : std::nullopt;
}

std::vector<uint8_t> StatusAnswer(const CardRequest& request, bool newly_started) {
  return Close(Open(newly_started ? kStatusNew : kStatusOld, request));
}

std::vector<uint8_t> RegisterAnswer(const CardRequest& request, std::span<const uint16_t> values) {
  const bool one = request.kind == CardRequest::Kind::kReadOne;
  std::vector<uint8_t> packet = Open(one ? kOneAnswer : kManyAnswer, request);
  packet.push_back(request.type);
  // Index 300 and value 500 become 0x23, 44, 116. A single read needs at least one value; for
  // many, the index is packed alone in two bytes.
  const uint16_t index_and_value[] = {static_cast<uint16_t>(request.index),
                                      one ? values[0] : uint16_t{0}};
  Pack(std::span(index_and_value).first(one ? 2 : 1), packet);
  if (!one) Pack(values, packet);
  return Close(std::move(packet));
}

}  // namespace zor::sim
