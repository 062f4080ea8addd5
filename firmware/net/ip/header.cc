#include "net/ip/header.h"

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace zor {
namespace {

constexpr uint16_t kDontFragment = 0x4000;
constexpr uint16_t kMoreFragments = 0x2000;
constexpr uint16_t kOffsetMask = 0x1FFF;
constexpr int kOffsetUnit = 8;
constexpr int kChecksumOffset = 10;

}  // namespace

IpHeader ReadIpHeader(std::span<const uint8_t> bytes) {
  ByteReader reader(bytes);
  IpHeader header;
  const uint8_t version_and_length = reader.U8();
  header.version = version_and_length >> 4;
  header.header_length = (version_and_length & 0xF) * 4;
  header.type_of_service = reader.U8();
  header.total_length = reader.Be16();
  header.id = reader.Be16();
  const uint16_t fragment = reader.Be16();
  header.dont_fragment = (fragment & kDontFragment) != 0;
  header.more_fragments = (fragment & kMoreFragments) != 0;
  header.fragment_offset = (fragment & kOffsetMask) * kOffsetUnit;
  header.time_to_live = reader.U8();
  header.protocol = static_cast<IpProtocol>(reader.U8());
  reader.Skip(2);  // the checksum
  header.source = {reader.Be32()};
  header.destination = {reader.Be32()};
  return header;
}

void WriteIpHeader(const IpHeader& header, std::span<uint8_t> bytes) {
  ByteWriter writer(bytes);
  writer.U8(header.version << 4 | header.header_length / 4);
  writer.U8(header.type_of_service);
  writer.Be16(header.total_length);
  writer.Be16(header.id);
  writer.Be16((header.dont_fragment ? kDontFragment : 0) |
              (header.more_fragments ? kMoreFragments : 0) | header.fragment_offset / kOffsetUnit);
  writer.U8(header.time_to_live);
  writer.U8(static_cast<uint8_t>(header.protocol));
  writer.Be16(0);  // the checksum
  writer.Be32(header.source.s_addr);
  writer.Be32(header.destination.s_addr);
  StoreChecksum(writer.written(), kChecksumOffset);
}

// No datagram is long enough to overflow the 32-bit sum.
uint16_t in_cksum(std::span<const uint8_t> data, uint32_t sum) {
  for (size_t i = 0; i + 1 < data.size(); i += 2) sum += LoadBe16(data.data() + i);
  if (data.size() % 2 != 0) sum += data.back() << 8;
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

void StoreChecksum(std::span<uint8_t> message, int offset, uint32_t sum) {
  StoreBe16(&message[offset], 0);
  StoreBe16(&message[offset], static_cast<uint16_t>(~in_cksum(message, sum)));
}

}  // namespace zor
