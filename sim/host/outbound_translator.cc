/*
 * Rewrites, in place, the addresses and ports of packets between the rack and the workstation.
 * TransportView::Of checks a frame once and yields a view whose accessors index without further
 * checks; its setters amend the checksums instead of summing the packet again. OutboundTranslator
 * remembers in flows_ what the rack started: FromRack records a flow and redirects its packets to
 * the loopback address, and ToRack looks an answer up in the same set to restore the address and
 * port that the rack used. Packets of unrecorded flows pass unchanged.
 */
#include "sim/host/outbound_translator.h"

#include <algorithm>
#include <iterator>

namespace zor::sim {
namespace {

using End = TransportView::End;

constexpr size_t kEtherTypeAt = 12;
constexpr size_t kEthernetHeader = 14;
constexpr uint16_t kEtherTypeIp = 0x0800;

constexpr size_t kIpHeader = 20;
constexpr size_t kIpLengthAt = 2;
constexpr size_t kIpFragmentAt = 6;
constexpr size_t kIpProtocolAt = 9;
constexpr size_t kIpChecksumAt = 10;
constexpr size_t kIpAddressesAt = 12;
constexpr uint16_t kFragmentOffsetMask = 0x1fff;
constexpr uint8_t kTcp = 6;
constexpr uint8_t kUdp = 17;

constexpr size_t kUdpHeader = 8;
constexpr size_t kUdpChecksumAt = 6;
constexpr size_t kTcpHeader = 20;
constexpr size_t kTcpHeaderLengthAt = 12;
constexpr size_t kTcpFlagsAt = 13;
constexpr size_t kTcpChecksumAt = 16;
constexpr uint8_t kTcpSyn = 0x02;
constexpr uint8_t kTcpAck = 0x10;

uint16_t Field(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void SetField(std::span<uint8_t> bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

// RFC 1624: takes the old value out of a ones'-complement sum and puts the new one in.
uint16_t Amended(uint16_t checksum, uint16_t old_value, uint16_t new_value) {
  // Adding a complement subtracts in this arithmetic. For checksum 0x1234 with 0x0a14 becoming
  // 0x7f00, 0xedcb + 0xf5eb + 0x7f00 = 0x262b6, which folds to 0x62b8, and the complement is
  // 0x9d47.
  uint32_t sum = (checksum ^ 0xffffu) + (old_value ^ 0xffffu) + new_value;
  while (sum > 0xffff) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

std::optional<TransportView> TransportView::Of(std::span<uint8_t> frame) {
  if (frame.size() < kEthernetHeader + kIpHeader) return std::nullopt;
  if (Field(frame, kEtherTypeAt) != kEtherTypeIp) return std::nullopt;
  const std::span<uint8_t> ip = frame.subspan(kEthernetHeader);
  const bool is_tcp = ip[kIpProtocolAt] == kTcp;
  if (!is_tcp && ip[kIpProtocolAt] != kUdp) return std::nullopt;
  // The mask leaves out the flag bits, so a first fragment passes. Later ones do not begin with
  // the ports.
  if ((Field(ip, kIpFragmentAt) & kFragmentOffsetMask) != 0) return std::nullopt;
  // The low four bits count 32-bit words: 0x45 gives 20 bytes.
  const size_t header = (ip[0] & 0xfu) * 4;
  const size_t total = Field(ip, kIpLengthAt);
  // Ensures that the fixed part of the TCP or UDP header is present, which the accessors rely on.
  // The view then ends at the IP length, so padding that fills a short Ethernet frame is left out.
  if (total > ip.size() || total < header + (is_tcp ? kTcpHeader : kUdpHeader)) return std::nullopt;
  return TransportView(ip, ip.subspan(header, total - header), is_tcp);
}

bool TransportView::opens_connection() const {
  // SYN alone opens a connection; SYN with ACK is the reply to one.
  return is_tcp_ && (transport_[kTcpFlagsAt] & (kTcpSyn | kTcpAck)) == kTcpSyn;
}

uint32_t TransportView::address(End end) const {
  const size_t at = kIpAddressesAt + 4 * static_cast<size_t>(end);
  return uint32_t{Field(ip_, at)} << 16 | Field(ip_, at + 2);
}

uint16_t TransportView::port(End end) const {
  return Field(transport_, 2 * static_cast<size_t>(end));
}

void TransportView::SetAddress(End end, uint32_t new_address) {
  const size_t at = kIpAddressesAt + 4 * static_cast<size_t>(end);
  const uint16_t words[] = {static_cast<uint16_t>(new_address >> 16),
                            static_cast<uint16_t>(new_address)};
  for (size_t i = 0; i < std::size(words); ++i) {
    const size_t word_at = at + 2 * i;
    const uint16_t new_value = words[i];
    const uint16_t old_value = Field(ip_, word_at);
    SetField(ip_, kIpChecksumAt, Amended(Field(ip_, kIpChecksumAt), old_value, new_value));
    // The transport checksum covers the addresses too.
    AmendTransportChecksum(old_value, new_value);
    SetField(ip_, word_at, new_value);
  }
}

void TransportView::SetPort(End end, uint16_t new_port) {
  // Must come before SetField, since port(end) reads the old value from the packet.
  AmendTransportChecksum(port(end), new_port);
  SetField(transport_, 2 * static_cast<size_t>(end), new_port);
}

void TransportView::AmendTransportChecksum(uint16_t old_value, uint16_t new_value) {
  const size_t at = is_tcp_ ? kTcpChecksumAt : kUdpChecksumAt;
  const uint16_t checksum = Field(transport_, at);
  if (!is_tcp_ && checksum == 0) return;  // The datagram has none.
  const uint16_t amended = Amended(checksum, old_value, new_value);
  // A UDP checksum that comes to 0 is sent as its other form, since 0 means none.
  SetField(transport_, at, is_tcp_ || amended != 0 ? amended : 0xffff);
}

std::string_view TransportView::payload() const {
  // TCP keeps its header length in the high four bits, in 32-bit words: 0x80 means 32 bytes,
  // options included. Of does not check this length, hence the clamp below.
  const size_t header = is_tcp_ ? (transport_[kTcpHeaderLengthAt] >> 4) * 4u : kUdpHeader;
  const auto bytes = transport_.subspan(std::min(header, transport_.size()));
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool OutboundTranslator::StartsFlow(const TransportView& packet) const {
  if (packet.is_tcp()) return packet.opens_connection();
  return std::ranges::find(udp_services_, packet.port(End::kSource)) == udp_services_.end();
}

void OutboundTranslator::FromRack(TransportView& packet) {
  const uint16_t port = packet.port(End::kDestination);
  const Flow flow{packet.is_tcp(), packet.address(End::kSource), packet.port(End::kSource), port};
  // Recorded before the lookup, so that a flow's first packet is redirected too. Later TCP
  // segments start no flow and are redirected because the set holds theirs.
  if (StartsFlow(packet)) flows_.insert(flow);
  if (!flows_.contains(flow)) return;
  packet.SetAddress(End::kDestination, loopback_);
  if (WorkstationPort(port) != port) packet.SetPort(End::kDestination, WorkstationPort(port));
}

// An answer may come from another loopback address than the one asked: from 127.0.0.1, say, if
// the program that answers listens on all of them.
void OutboundTranslator::ToRack(TransportView& packet) const {
  const uint16_t workstation_port = packet.port(End::kSource);
  const auto flow = [&](uint16_t port) {
    return Flow{packet.is_tcp(), packet.address(End::kDestination), packet.port(End::kDestination),
                port};
  };
  // Undoes the move of 10000, wrapping below it: 10162 gives 162, while 5000 gives 60536, which
  // WorkstationPort does not map back to 5000.
  const auto moved = static_cast<uint16_t>(workstation_port - WorkstationPort(0));
  std::optional<uint16_t> port;
  if (WorkstationPort(moved) == workstation_port && flows_.contains(flow(moved))) {
    port = moved;
  } else if (WorkstationPort(workstation_port) == workstation_port &&
             flows_.contains(flow(workstation_port))) {
    port = workstation_port;
  }
  if (!port) return;
  packet.SetAddress(End::kSource, workstation_);
  if (*port != workstation_port) packet.SetPort(End::kSource, *port);
}

}  // namespace zor::sim
