#include "syscon/protocols/vorda_frame.h"

namespace zor {
namespace {

constexpr uint8_t kStartShort = 0xfa;
constexpr uint8_t kStartCommand = 0xfb;
constexpr uint8_t kStartMedium = 0xfc;
constexpr uint8_t kStartCounted = 0xfd;
constexpr uint8_t kStartBlock = 0xfe;

constexpr size_t kHeaderSize = 2;  // Command and address.
constexpr size_t kMediumData = 10;
constexpr size_t kLeastCount = kHeaderSize + 1;  // The count includes the checksum.

// The first byte of a request. A lock has its state where a crosspoint has the top of its source.
constexpr uint8_t kTypeMask = 0x0f;
constexpr int kDestShift = 4;
constexpr int kSourceShift = 6;
constexpr uint8_t kLockedBit = 0x80;

constexpr uint8_t Low(unsigned number) { return static_cast<uint8_t>(number); }
constexpr uint8_t HighBits(uint16_t number, int shift) { return Low((number >> 8 & 3U) << shift); }
constexpr uint16_t Join(uint8_t first, int shift, uint8_t low) {
  return static_cast<uint16_t>((first >> shift & 3) << 8 | low);
}

TVordaFrame Build(uint8_t start, EVordaCommand command, uint8_t address, ByteSpan data) {
  ZOR_ASSERT(data.size() <= kVordaMaxData);
  TVordaFrame frame;
  frame.push_back(start);
  if (start == kStartCounted) frame.push_back(static_cast<uint8_t>(data.size() + kLeastCount));
  frame.push_back(static_cast<uint8_t>(command));
  frame.push_back(address);
  for (const uint8_t byte : data) frame.push_back(byte);
  unsigned sum = 0;
  for (const uint8_t byte : ByteSpan(frame).subspan(1)) sum += byte;
  frame.push_back(Low(sum));
  return frame;
}

}  // namespace

TVordaRequest TVordaRequest::Decode(ByteSpan bytes) {
  ZOR_ASSERT(bytes.size() >= kSize);
  auto type = static_cast<EVordaRequest>(bytes[0] & kTypeMask);
  if (type == EVordaRequest::kUnlock && (bytes[0] & kLockedBit)) type = EVordaRequest::kLock;
  return {.type = type,
          .levels = bytes[1],
          .dest = Join(bytes[0], kDestShift, bytes[2]),
          .source = Join(bytes[0], kSourceShift, bytes[3])};
}

TVordaRequest::Bytes TVordaRequest::Encode() const {
  const auto code = static_cast<uint8_t>(type);
  const uint8_t with_dest = code | HighBits(dest, kDestShift);
  switch (type) {
    case EVordaRequest::kCrosspoint:
      return {Low(with_dest | HighBits(source, kSourceShift)), levels, Low(dest), Low(source)};
    case EVordaRequest::kLock:
    case EVordaRequest::kUnlock:
      return {with_dest, 0, Low(dest), 0};
    case EVordaRequest::kInterrogate:
      return {with_dest, levels, Low(dest), 0};
    default:
      return {code, levels, Low(dest), Low(source)};
  }
}

TVordaFrame BuildShortFrame(EVordaCommand command, uint8_t address) {
  return Build(kStartShort, command, address, {});
}

TVordaFrame BuildCommandFrame(EVordaCommand command, uint8_t address, TVordaRequest::Bytes data) {
  return Build(kStartCommand, command, address, data);
}

TVordaFrame BuildCommandFrame(EVordaCommand command, uint8_t address,
                              const TVordaRequest& request) {
  return BuildCommandFrame(command, address, request.Encode());
}

TVordaFrame BuildDataFrame(EVordaCommand command, uint8_t address, ByteSpan data) {
  return Build(kStartCounted, command, address, data);
}

VordaFrameCollector::Result VordaFrameCollector::Feed(uint8_t byte) {
  switch (state_) {
    case State::kHunting:
      if (byte == kStartShort) Expect(kHeaderSize, 0);
      if (byte == kStartCommand) Expect(kHeaderSize + TVordaRequest::kSize, 0);
      if (byte == kStartMedium) Expect(kHeaderSize + kMediumData, 0);
      if (byte == kStartBlock) Expect(kMaxBody, 0);
      if (byte == kStartCounted) state_ = State::kLength;
      break;
    case State::kLength:
      Reset();
      if (byte >= kLeastCount) Expect(byte - 1U, byte);
      break;
    case State::kBody:
      body_[received_++] = byte;
      sum_ = Low(sum_ + byte);
      if (received_ == expected_) state_ = State::kChecksum;
      break;
    case State::kChecksum:
      Reset();
      return byte == sum_ ? Result::kFrame : Result::kBadChecksum;
  }
  return Result::kNothing;
}

size_t VordaFrameCollector::wanted() const {
  return state_ == State::kBody ? expected_ - received_ + 1 : 1;
}

TVordaBody VordaFrameCollector::body() const {
  return {.command = static_cast<EVordaCommand>(body_[0]),
          .address = body_[1],
          .data = ByteSpan(body_).first(expected_).subspan(kHeaderSize)};
}

void VordaFrameCollector::Expect(size_t body_size, uint8_t sum) {
  state_ = State::kBody;
  sum_ = sum;
  received_ = 0;
  expected_ = body_size;
}

}  // namespace zor
