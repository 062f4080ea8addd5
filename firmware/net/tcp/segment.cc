/*
 * Translates between TCP headers in network byte order and TcpHeader. Parsing checks the size and
 * the checksum before it decodes a field, then reads options from the bytes between the fixed
 * header and the data offset. Building writes the header into the room in front of the payload and
 * fills in the checksum last, because that covers everything else. Both directions add the same
 * pseudo header to the sum.
 */
#include "net/tcp/segment.h"

#include <algorithm>
#include <array>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "net/ip/header.h"

namespace zor {
namespace {

// The ports, sequence, acknowledgement, data offset, flags and window come first: 4 + 4 + 4 + 1 +
// 1 + 2 bytes.
constexpr int kChecksumOffset = 16;

enum OptionKind : uint8_t { kEndOfOptions = 0, kNoOperation = 1, kMaxSegment = 2, kTimestamp = 8 };
constexpr size_t kOptionHeaderSize = 2;
constexpr uint8_t kMaxSegmentSize = 4;
constexpr uint8_t kTimestampSize = 10;

// A timestamp is recognised only in the layout that RFC 1323 recommends.
constexpr std::array<uint8_t, 4> kTimestampLead{kNoOperation, kNoOperation, kTimestamp,
                                                kTimestampSize};

// Adds 16-bit halves and leaves the carries in the upper bits. Four halves come to at most 262140,
// so 32 bits do not overflow.
uint32_t PseudoHeaderSum(in_addr source, in_addr destination, size_t length) {
  return (source.s_addr >> 16) + (source.s_addr & 0xFFFF) + (destination.s_addr >> 16) +
         (destination.s_addr & 0xFFFF) + static_cast<uint32_t>(IpProtocol::kTcp) + length;
}

std::optional<TcpTimestamp> FindTimestamp(std::span<const uint8_t> options) {
  if (options.size() != 2 + kTimestampSize ||
      !std::ranges::equal(options.first(kTimestampLead.size()), kTimestampLead)) {
    return std::nullopt;
  }
  ByteReader reader(options.subspan(kTimestampLead.size()));
  // Braces evaluate from left to right, so the value is read before the echo, as on the wire.
  return TcpTimestamp{.value = {reader.Be32()}, .echo = reader.Be32()};
}

// The search stops at an option whose length cannot be right.
std::optional<uint16_t> FindMaxSegment(std::span<const uint8_t> options) {
  while (options.size() >= kOptionHeaderSize && options[0] != kEndOfOptions) {
    // A no-operation is a single byte without a length. The bytes 1, 2, 4, 5, 180 are thus one
    // step of 1, then a size option with 5 * 256 + 180 = 1460.
    size_t length = 1;
    if (options[0] != kNoOperation) {
      length = options[1];
      // A length of 0 would keep the loop in place for ever, and one beyond the end would make
      // subspan invalid.
      if (length < kOptionHeaderSize || length > options.size()) break;
      if (options[0] == kMaxSegment && length == kMaxSegmentSize) {
        return ByteReader(options.subspan(kOptionHeaderSize)).Be16();
      }
    }
    options = options.subspan(length);
  }
  return std::nullopt;
}

}  // namespace

std::optional<TcpHeader> ParseTcpSegment(std::span<const uint8_t> segment, in_addr source,
                                         in_addr destination) {
  if (segment.size() < kTcpHeaderSize ||
      in_cksum(segment, PseudoHeaderSum(source, destination, segment.size())) != kChecksumGood) {
    return std::nullopt;
  }
  ByteReader reader(segment);
  TcpHeader header;
  header.source = {source, reader.Be16()};
  header.destination = {destination, reader.Be16()};
  header.sequence = {reader.Be32()};
  header.ack = {reader.Be32()};
  // The upper four bits count 32-bit words: 0x60 gives 6 * 4 = 24 bytes. They can claim anything
  // from 0 to 60, hence the test before the options are cut out.
  header.length = (reader.U8() >> 4) * 4;
  header.flags = reader.U8();
  header.window = reader.Be16();
  reader.Skip(2);  // the checksum
  header.urgent_offset = reader.Be16();
  if (header.length < kTcpHeaderSize || header.length > std::ssize(segment)) return std::nullopt;

  const auto options = segment.first(header.length).subspan(kTcpHeaderSize);
  if (header.Has(kTcpSyn)) {
    header.max_segment = FindMaxSegment(options);
  } else {
    header.timestamp = FindTimestamp(options);
  }
  return header;
}

void PrependTcpHeader(mbuf* payload, const TcpHeader& header) {
  const int length = header.max_segment ? kTcpMaxHeaderSize : kTcpHeaderSize;
  // The buffer needs this much free room in front of its data. From here on payload->len includes
  // the header, which the checksum relies on.
  ByteWriter writer(m_prepend(payload, length));
  writer.Be16(header.source.port);
  writer.Be16(header.destination.port);
  writer.Be32(header.sequence.value);
  writer.Be32(header.ack.value);
  writer.U8(length / 4 << 4);
  writer.U8(header.flags);
  writer.Be16(header.window);
  // The sum runs over this field too, so it must be zero until StoreChecksum fills it.
  writer.Be16(0);  // the checksum
  writer.Be16(header.urgent_offset);
  if (header.max_segment) {
    writer.U8(kMaxSegment);
    writer.U8(kMaxSegmentSize);
    writer.Be16(*header.max_segment);
  }
  StoreChecksum(payload->bytes(), kChecksumOffset,
                PseudoHeaderSum(header.source.address, header.destination.address, payload->len));
}

}  // namespace zor
