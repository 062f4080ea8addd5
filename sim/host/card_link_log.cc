/*
 * Hooks into each controller's card link and turns the bytes that pass into lines of text. The
 * callback hands each delivery to Take, which cuts it into packets and stray bytes with the framer
 * of that direction; Write then decodes them and appends a line to the shared buffer. The buffer
 * goes to the file when it is large enough, on Flush, and at destruction. The card links must be
 * in the rack before the log is made.
 */
#include "sim/host/card_link_log.h"

#include <charconv>
#include <iterator>
#include <optional>

#include "sim/core/error.h"
#include "sim/frame/router_frame.h"

namespace zor::sim {
namespace {

constexpr auto kToCards = CardLink::Direction::kToCards;
constexpr auto kFromCards = CardLink::Direction::kFromCards;

// What is buffered before it is written out unasked.
constexpr size_t kBufferBytes = 64 * 1024;

// Formats into a local array that has room for any 32-bit int with its sign; to_chars adds no
// terminator, so the returned pointer marks the end.
void Put(std::string& out, int number) {
  char digits[16];
  out.append(digits, std::to_chars(digits, std::end(digits), number).ptr);
}

void Put(std::string& out, const char* word, std::initializer_list<int> numbers) {
  out += word;
  for (const int number : numbers) {
    out += ' ';
    Put(out, number);
  }
}

void PutValues(std::string& out, const std::vector<uint16_t>& values) {
  for (const uint16_t value : values) {
    out += ' ';
    Put(out, value);
  }
}

// Seconds, to the microsecond.
void PutTime(std::string& out, Time time) {
  // Cut to whole microseconds, not rounded. 1,250,000 of them give "1", and the loop below then
  // adds six digits, with leading zeros kept: "1.250000".
  const int64_t micros = time / 1us;
  char digits[32];
  char* end = std::to_chars(digits, std::end(digits), micros / 1'000'000).ptr;
  *end++ = '.';
  for (int64_t unit = 100'000; unit > 0; unit /= 10)
    *end++ = static_cast<char>('0' + micros / unit % 10);
  out.append(digits, end);
}

void PutHex(std::string& out, ByteSpan bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  const size_t at = out.size();
  // Makes room for two digits a byte at once and fills them in place: 0x4f becomes "4f".
  out.resize(at + 2 * bytes.size());
  char* digit = out.data() + at;
  for (const uint8_t byte : bytes) {
    *digit++ = kDigits[byte >> 4];
    *digit++ = kDigits[byte & 0xf];
  }
}

void PutSummary(std::string& out, const CardRequest& request) {
  using Kind = CardRequest::Kind;
  switch (request.kind) {
    case Kind::kStatus:
      out += "status";
      return;
    case Kind::kCrosspoints:
      out += "crosspoints";
      // Destination first: "4<8" means that destination 4 takes source 8.
      for (const auto& [dest, source] : request.crosspoints) {
        out += ' ';
        Put(out, dest);
        out += '<';
        Put(out, source);
      }
      return;
    case Kind::kWrite:
      Put(out, "write", {request.type, request.index});
      PutValues(out, request.values);
      return;
    case Kind::kReadOne:
    case Kind::kReadMany:
      Put(out, "read", {request.type, request.index, request.count});
      return;
  }
}

void PutSummary(std::string& out, const CardAnswer& answer) {
  if (answer.kind == CardAnswer::Kind::kStatus) {
    out += answer.newly_started ? "status new" : "status";
    return;
  }
  Put(out, "registers", {answer.type, answer.index});
  PutValues(out, answer.values);
}

}  // namespace

CardLinkLog::CardLinkLog(const std::filesystem::path& path, Rack& rack)
    : file_(path, std::ios::binary | std::ios::trunc),
      scheduler_(rack.scheduler()),
      slots_(FrameCount(rack.options().frame)) {
  if (!file_) throw Error("cannot write " + path.string());
  const Backplane& backplane = rack.device<Backplane>();
  for (int frame = 0; frame < std::ssize(slots_); ++frame) {
    for (int card = 0; card < Backplane::kAddresses; ++card) {
      // Looked up once, here, so that writing a line needs only the table. Addresses without a
      // slot get 0, which Place prints as "-".
      slots_[frame][card] = backplane.SlotAt(frame, card).value_or(0);
    }
  }
  // Take checks the size only after a whole delivery, so the buffer can run past the limit; the
  // extra room usually saves it from growing.
  buffer_.reserve(kBufferBytes + 1024);
  for (const auto& controller : rack.controllers()) {
    CardLink& link = rack.device<CardLink>(controller->index());
    links_.push_back(&link);
    // The callback keeps references to both streams. They stay valid while later controllers add
    // theirs, because a list does not move its elements; a vector would.
    Stream& to_cards =
        streams_.emplace_back(Stream{.link = controller->name(), .direction = kToCards});
    Stream& from_cards =
        streams_.emplace_back(Stream{.link = controller->name(), .direction = kFromCards});
    link.on_bytes = [this, &to_cards, &from_cards](CardLink::Direction direction, ByteSpan bytes) {
      Take(direction == kToCards ? to_cards : from_cards, bytes);
    };
  }
}

CardLinkLog::~CardLinkLog() {
  // The links outlive the log, and their callbacks point to it, so they are removed before
  // anything else.
  for (CardLink* link : links_) link->on_bytes = nullptr;
  for (const Stream& stream : streams_) Write(stream, stream.unwritten, false);  // Cut off.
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
    // The packet is the end of what has been gathered, and anything before it is stray. With 8
    // bytes gathered and a packet of 6, the first 2 get a line of their own. These are views of
    // the gathered bytes, which are therefore cleared only after both lines are written.
    const ByteSpan all = stream.unwritten;
    Write(stream, all.first(all.size() - packet->size()), false);
    Write(stream, *packet, true);
    stream.unwritten.clear();
  }
  // Inside a packet the bytes are kept, and the next delivery continues it.
  if (!stream.framer.inside()) {
    Write(stream, stream.unwritten, false);
    stream.unwritten.clear();
  }
  if (buffer_.size() >= kBufferBytes) Flush();
}

void CardLinkLog::Write(const Stream& stream, ByteSpan bytes, bool packet) {
  if (bytes.empty()) return;
  // The time of writing, so a packet that came in several deliveries has the time of its last one.
  PutTime(buffer_, scheduler_.now());
  buffer_ += stream.direction == kToCards ? " to-card " : " from-card ";
  buffer_ += stream.link;

  std::optional<CardRequest> request;
  std::optional<CardAnswer> answer;
  // The direction decides how a packet is read, so at most one of the two is set. If neither is,
  // the line gets dashes for frame, address and slot.
  if (packet && stream.direction == kToCards) request = ReadCardRequest(bytes);
  if (packet && stream.direction == kFromCards) answer = ReadCardAnswer(bytes);
  if (request) {
    Place(request->frame, request->card);
  } else if (answer) {
    Place(answer->frame, answer->card);
  } else {
    buffer_ += " - - -";
  }
  buffer_ += ' ';
  PutHex(buffer_, bytes);
  buffer_ += ' ';
  if (request) {
    PutSummary(buffer_, *request);
  } else if (answer) {
    PutSummary(buffer_, *answer);
  } else {
    // Bytes outside a packet are "stray"; a packet that could not be read is "unknown" if it is
    // intact, and otherwise "damaged".
    buffer_ += !packet ? "stray" : CardPacketIntact(bytes) ? "unknown" : "damaged";
  }
  buffer_ += '\n';
}

// The frame as the packet names it, the card's address and its slot.
void CardLinkLog::Place(int frame, int card) {
  buffer_ += ' ';
  Put(buffer_, frame);
  if (card == CardRequest::kEveryCard) {
    buffer_ += " all all";
    return;
  }
  buffer_ += " 0x";
  PutHex(buffer_, std::array{static_cast<uint8_t>(card)});
  buffer_ += ' ';
  // The frame number comes from the packet and may name a frame that this rack lacks, so it is
  // checked before it is used as an index. Frame 1 in a rack of one frame gives "-" for the slot.
  const int slot = 0 <= frame && frame < std::ssize(slots_) ? slots_[frame][card] : 0;
  if (slot == 0) {
    buffer_ += '-';
  } else {
    Put(buffer_, slot);
  }
}

}  // namespace zor::sim
