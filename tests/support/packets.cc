/*
 * Turns packet structures into bytes on the wire and back, one layer at a time. The UDP and TCP
 * Encode methods yield an IpPacket, whose own Encode yields the bytes that EthernetFrame can wrap.
 * Decoding goes the other way: each Decode checks sizes before it reads a field and returns
 * nothing on short or inconsistent input, so the exceptions of Be16At and Be32At do not come up
 * there. Nothing is kept between calls.
 */
#include "tests/support/packets.h"

namespace zor::test {
namespace {

constexpr size_t kEthernetHeader = 14;
constexpr size_t kIpHeader = 20;
constexpr size_t kUdpHeader = 8;
constexpr size_t kTcpHeader = 20;
constexpr char kTimeToLive = 64;

}  // namespace

std::string Ipv4::ToString() const {
  std::string text;
  for (int shift : {24, 16, 8, 0}) text += std::to_string(value >> shift & 0xff) + '.';
  text.pop_back();
  return text;
}

std::ostream& operator<<(std::ostream& out, Ipv4 address) { return out << address.ToString(); }

std::string Be16(size_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value)}; }

// Be16 keeps only the low 16 bits, so the second call needs no mask: 0x12345678 gives 12 34, then
// 56 78.
std::string Be32(uint32_t value) { return Be16(value >> 16) + Be16(value); }

uint16_t Be16At(std::string_view bytes, size_t offset) {
  // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended where char is
  // signed.
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) << 8 |
                               static_cast<uint8_t>(bytes.at(offset + 1)));
}

uint32_t Be32At(std::string_view bytes, size_t offset) {
  return uint32_t{Be16At(bytes, offset)} << 16 | Be16At(bytes, offset + 2);
}

std::string PackWords(const std::vector<uint32_t>& words) {
  std::string bytes;
  for (uint32_t word : words) bytes += Be32(word);
  return bytes;
}

std::vector<uint32_t> UnpackWords(std::string_view bytes) {
  std::vector<uint32_t> words;
  // One to three bytes left over at the end are dropped.
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) words.push_back(Be32At(bytes, at));
  return words;
}

uint16_t InternetChecksum(std::string_view bytes) {
  uint64_t sum = 0;
  // Bytes go by turns into the high and the low half of a 16-bit word, so an odd last byte counts
  // as if a zero followed it: 01 02 03 sums to 0x0102 + 0x0300 = 0x0402, and the result is 0xfbfd.
  unsigned shift = 8;
  for (char byte : bytes) {
    sum += uint64_t{static_cast<uint8_t>(byte)} << shift;
    shift ^= 8;
  }
  while (sum > 0xffff) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

uint16_t TransportChecksum(Ipv4 source, Ipv4 destination, uint8_t protocol,
                           std::string_view bytes) {
  // Be16 also supplies the zero byte that precedes the protocol in the pseudo-header. The prefix
  // is 12 bytes long, an even number, so the packet's own 16-bit words stay aligned in the sum.
  return InternetChecksum(Be32(source.value) + Be32(destination.value) + Be16(protocol) +
                          Be16(bytes.size()) + std::string(bytes));
}

std::string EthernetFrame(std::string_view destination_mac, std::string_view source_mac,
                          uint16_t type, std::string_view payload) {
  return std::string(destination_mac).append(source_mac).append(Be16(type)).append(payload);
}

std::string IpPacket::Encode() const {
  std::string header = Be16(0x4500) + Be16(kIpHeader + payload.size()) + Be16(id) + Be16(fragment) +
                       kTimeToLive + static_cast<char>(protocol) + Be16(0) + Be32(source.value) +
                       Be32(destination.value);
  // The sum must be taken while the checksum field, at offset 10, is still zero.
  return header.replace(10, 2, Be16(InternetChecksum(header))) + payload;
}

std::optional<IpPacket> IpPacket::Decode(std::string_view bytes) {
  if (bytes.size() < kIpHeader || (bytes[0] & 0xf0) != 0x40) return std::nullopt;
  const size_t header = static_cast<size_t>(bytes[0] & 0xf) * 4;
  const size_t total = Be16At(bytes, 2);
  // Since header <= total <= size, the substr calls below stay in range.
  if (header < kIpHeader || total < header || total > bytes.size()) return std::nullopt;
  if (InternetChecksum(bytes.substr(0, header)) != 0) return std::nullopt;
  // Bytes past the total length, such as the padding of a short Ethernet frame, are cut off, and
  // IP options are skipped. A fragment is returned as it came, not reassembled.
  return IpPacket{Ipv4(Be32At(bytes, 12)),
                  Ipv4(Be32At(bytes, 16)),
                  static_cast<uint8_t>(bytes[9]),
                  std::string(bytes.substr(header, total - header)),
                  Be16At(bytes, 4),
                  Be16At(bytes, 6)};
}

IpPacket UdpDatagram::Encode() const {
  // A UDP checksum of zero means, over IPv4, that the sender computed none.
  return {
      source, destination, kUdpProtocol,
      Be16(source_port) + Be16(destination_port) + Be16(kUdpHeader + data.size()) + Be16(0) + data};
}

std::optional<UdpDatagram> UdpDatagram::Decode(const IpPacket& packet) {
  const std::string& bytes = packet.payload;
  if (packet.protocol != kUdpProtocol || bytes.size() < kUdpHeader) return std::nullopt;
  // The match must be exact, so the first fragment of a longer datagram is rejected. Frame padding
  // does no harm, as IpPacket::Decode has already removed it.
  if (Be16At(bytes, 4) != bytes.size()) return std::nullopt;
  return UdpDatagram{packet.source, Be16At(bytes, 0), packet.destination, Be16At(bytes, 2),
                     bytes.substr(kUdpHeader)};
}

std::optional<UdpDatagram> UdpDatagram::FromFrame(std::string_view frame) {
  if (frame.size() < kEthernetHeader || Be16At(frame, 12) != kIpv4EtherType) return std::nullopt;
  const auto packet = IpPacket::Decode(frame.substr(kEthernetHeader));
  return packet ? Decode(*packet) : std::nullopt;
}

IpPacket TcpSegment::Encode(Ipv4 source, Ipv4 destination) const {
  // The length goes into the top four bits of its field in 32-bit words: four bytes of options
  // make (20 + 4) / 4 = 6, or 0x6000 before the flags are added.
  const size_t header_words = (kTcpHeader + options.size()) / 4;
  std::string bytes = Be16(source_port) + Be16(destination_port) + Be32(sequence) +
                      Be32(acknowledgement) + Be16(header_words << 12 | flags) + Be16(window) +
                      Be32(0) + options + data;
  // The four zero bytes written above hold the checksum and the urgent pointer; only the first two
  // are replaced.
  bytes.replace(16, 2, Be16(TransportChecksum(source, destination, kTcpProtocol, bytes)));
  return {source, destination, kTcpProtocol, std::move(bytes)};
}

std::optional<TcpSegment> TcpSegment::Decode(const IpPacket& packet) {
  const std::string& bytes = packet.payload;
  if (packet.protocol != kTcpProtocol || bytes.size() < kTcpHeader) return std::nullopt;
  const size_t header = static_cast<size_t>(Be16At(bytes, 12) >> 12) * 4;
  if (header < kTcpHeader || header > bytes.size()) return std::nullopt;
  if (TransportChecksum(packet.source, packet.destination, kTcpProtocol, bytes) != 0) {
    return std::nullopt;
  }
  return TcpSegment{Be16At(bytes, 0),
                    Be16At(bytes, 2),
                    Be32At(bytes, 4),
                    Be32At(bytes, 8),
                    static_cast<uint8_t>(bytes[13]),
                    Be16At(bytes, 14),
                    bytes.substr(kTcpHeader, header - kTcpHeader),
                    bytes.substr(header)};
}

}  // namespace zor::test
