#include "sim/host/card_link_log.h"

#include <cinttypes>
#include <cstdio>

#include "sim/core/error.h"

namespace zor::sim {
namespace {

constexpr auto kToCards = CardLink::Direction::kToCards;
constexpr auto kFromCards = CardLink::Direction::kFromCards;

// What is buffered before it is written out unasked.
constexpr size_t kBufferBytes = 64 * 1024;

void AppendNumbers(std::string& text, const std::vector<uint16_t>& numbers) {
  for (const uint16_t number : numbers) text += " " + std::to_string(number);
}

std::string Summary(const CardRequest& request) {
  using Kind = CardRequest::Kind;
  std::string text;
  switch (request.kind) {
    case Kind::kStatus:
      return "status";
    case Kind::kCrosspoints:
      text = "crosspoints";
      for (const auto& [dest, source] : request.crosspoints) {
        text += " " + std::to_string(dest) + "<" + std::to_string(source);
      }
      return text;
    case Kind::kWrite:
      text = "write " + std::to_string(request.type) + " " + std::to_string(request.index);
      AppendNumbers(text, request.values);
      return text;
    case Kind::kReadOne:
    case Kind::kReadMany:
      return "read " + std::to_string(request.type) + " " + std::to_string(request.index) + " " +
             std::to_string(request.count);
  }
  return "";
}

std::string Summary(const CardAnswer& answer) {
  if (answer.kind == CardAnswer::Kind::kStatus) {
    return answer.newly_started ? "status new" : "status";
  }
  std::string text =
      "registers " + std::to_string(answer.type) + " " + std::to_string(answer.index);
  AppendNumbers(text, answer.values);
  return text;
}

}  // namespace

CardLinkLog::CardLinkLog(const std::filesystem::path& path, Rack& rack)
    : file_(path, std::ios::binary | std::ios::trunc),
      scheduler_(rack.scheduler()),
      backplane_(rack.device<Backplane>()) {
  if (!file_) throw Error("cannot write " + path.string());
  buffer_.reserve(kBufferBytes + 1024);
  for (const auto& controller : rack.controllers()) {
    CardLink& link = rack.device<CardLink>(controller->index());
    links_.push_back(&link);
    Stream& to_cards = streams_.emplace_back(Stream{controller->name(), kToCards});
    Stream& from_cards = streams_.emplace_back(Stream{controller->name(), kFromCards});
    link.on_bytes = [this, &to_cards, &from_cards](CardLink::Direction direction, ByteSpan bytes) {
      Take(direction == kToCards ? to_cards : from_cards, bytes);
    };
  }
}

CardLinkLog::~CardLinkLog() {
  for (CardLink* link : links_) link->on_bytes = nullptr;
  Flush();
}

void CardLinkLog::Flush() {
  file_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  file_.flush();
  buffer_.clear();
}

// Bytes that are not part of a packet are written as they are, once it is plain that they
// belong to none: before the next packet, or when a delivery ends outside one.
void CardLinkLog::Take(Stream& stream, ByteSpan bytes) {
  for (const uint8_t byte : bytes) {
    stream.unwritten.push_back(byte);
    const auto packet = stream.framer.Feed(byte);
    if (!packet) continue;
    const ByteSpan all = stream.unwritten;
    Write(stream, all.first(all.size() - packet->size()), false);
    Write(stream, *packet, true);
    stream.unwritten.clear();
  }
  if (!stream.framer.inside()) {
    Write(stream, stream.unwritten, false);
    stream.unwritten.clear();
  }
  if (buffer_.size() >= kBufferBytes) Flush();
}

void CardLinkLog::Write(const Stream& stream, ByteSpan bytes, bool packet) {
  if (bytes.empty()) return;
  const int64_t micros = scheduler_.now() / 1us;
  char time[32];
  std::snprintf(time, sizeof time, "%" PRId64 ".%06" PRId64, micros / 1'000'000,
                micros % 1'000'000);
  buffer_ += time;
  buffer_ += stream.direction == kToCards ? " to-card " : " from-card ";
  buffer_ += stream.link;

  std::string summary = "stray";
  int frame = -1;
  int card = -1;
  if (packet && stream.direction == kToCards) {
    if (const auto request = ReadCardRequest(bytes)) {
      frame = request->frame;
      card = request->card;
      summary = Summary(*request);
    }
  } else if (packet) {
    if (const auto answer = ReadCardAnswer(bytes)) {
      frame = answer->frame;
      card = answer->card;
      summary = Summary(*answer);
    }
  }
  if (packet && frame < 0) summary = CardPacketIntact(bytes) ? "unknown" : "damaged";
  Place(frame, card);

  constexpr char kDigits[] = "0123456789abcdef";
  buffer_ += ' ';
  for (const uint8_t byte : bytes) {
    buffer_ += kDigits[byte >> 4];
    buffer_ += kDigits[byte & 0xf];
  }
  buffer_ += ' ';
  buffer_ += summary;
  buffer_ += '\n';
}

// The frame as the link numbers it, the card's address and its slot; "-" for what is not known.
void CardLinkLog::Place(int frame, int card) {
  if (frame < 0) {
    buffer_ += " - - -";
    return;
  }
  buffer_ += " " + std::to_string(frame);
  if (card == CardRequest::kEveryCard) {
    buffer_ += " all all";
    return;
  }
  char address[8];
  std::snprintf(address, sizeof address, " 0x%02x", card);
  buffer_ += address;
  const auto slot = backplane_.SlotAt(frame, card);
  buffer_ += slot ? " " + std::to_string(*slot) : " -";
}

}  // namespace zor::sim
