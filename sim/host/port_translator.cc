/*
 * Moves the destination port of packets that the rack sends to ports below 1024, and moves the
 * answers' source port back. TransportView::Of validates a frame and gives a view into it; the
 * port, address and flag accessors depend on that and do no range checks of their own. FromRack
 * records the flow and rewrites the port, and ToRack consults the same set, so a packet of no
 * recorded flow passes unchanged. Addresses are read but not altered.
 */
#include "sim/host/port_translator.h"

#include <algorithm>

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

}  // namespace

std::optional<TransportView> TransportView::Of(std::span<uint8_t> frame) {
  if (frame.size() < kEthernetHeader + kIpHeader) return std::nullopt;
  if (Field(frame, kEtherTypeAt) != kEtherTypeIp) return std::nullopt;
  const std::span<uint8_t> ip = frame.subspan(kEthernetHeader);
  const bool is_tcp = ip[kIpProtocolAt] == kTcp;
  if (!is_tcp && ip[kIpProtocolAt] != kUdp) return std::nullopt;
  if ((Field(ip, kIpFragmentAt) & kFragmentOffsetMask) != 0) return std::nullopt;
  // Header length in 32-bit words: 0x46 means 24 bytes, and the ports start after the IP options.
  const size_t header = (ip[0] & 0xfu) * 4;
  const size_t total = Field(ip, kIpLengthAt);
  if (total > ip.size() || total < header + (is_tcp ? kTcpHeader : kUdpHeader)) return std::nullopt;
  return TransportView(ip, ip.subspan(header, total - header), is_tcp);
}

bool TransportView::opens_connection() const {
  return is_tcp_ && (transport_[kTcpFlagsAt] & (kTcpSyn | kTcpAck)) == kTcpSyn;
}

uint32_t TransportView::address(End end) const {
  const size_t at = kIpAddressesAt + 4 * static_cast<size_t>(end);
  return uint32_t{Field(ip_, at)} << 16 | Field(ip_, at + 2);
}

uint16_t TransportView::port(End end) const {
  return Field(transport_, 2 * static_cast<size_t>(end));
}

void TransportView::SetPort(End end, uint16_t new_port) {
  const size_t checksum_at = is_tcp_ ? kTcpChecksumAt : kUdpChecksumAt;
  const uint16_t checksum = Field(transport_, checksum_at);
  // The sum must be amended while the packet still holds the old port, which port(end) reads. A
  // UDP checksum of 0 means that none was computed, and it stays 0.
  if (is_tcp_ || checksum != 0) {
    // RFC 1624: take the old value out of the sum and put the new one in.
    uint32_t sum = (checksum ^ 0xffffu) + (port(end) ^ 0xffffu) + new_port;
    while (sum > 0xffff) sum = (sum & 0xffff) + (sum >> 16);
    SetField(transport_, checksum_at, static_cast<uint16_t>(~sum));
  }
  SetField(transport_, 2 * static_cast<size_t>(end), new_port);
}

std::string_view TransportView::payload() const {
  const size_t header = is_tcp_ ? (transport_[kTcpHeaderLengthAt] >> 4) * 4u : kUdpHeader;
  // The TCP length comes from the packet, so it is clamped: a header said to be 60 bytes in a
  // 20-byte segment gives an empty payload, where subspan past the end would be undefined.
  const auto bytes = transport_.subspan(std::min(header, transport_.size()));
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void PortTranslator::FromRack(TransportView& packet) {
  const uint16_t port = packet.port(End::kDestination);
  if (WorkstationPort(port) == port) return;
  const Flow flow{packet.is_tcp(), packet.address(End::kSource), packet.port(End::kSource), port};
  // Any datagram to a low port records its flow, but a TCP segment does so only with a lone SYN.
  // Segments of a connection that the workstation opened are therefore left alone.
  if (!packet.is_tcp() || packet.opens_connection()) flows_.insert(flow);
  if (flows_.contains(flow)) packet.SetPort(End::kDestination, WorkstationPort(port));
}

void PortTranslator::ToRack(TransportView& packet) const {
  // From 10162 this gives 162. From 5000 it wraps to 60536, which matches nothing, as flows_ holds
  // only ports below 1024.
  const auto port = static_cast<uint16_t>(packet.port(End::kSource) - WorkstationPort(0));
  if (flows_.contains({packet.is_tcp(), packet.address(End::kDestination),
                       packet.port(End::kDestination), port})) {
    packet.SetPort(End::kSource, port);
  }
}

}  // namespace zor::sim
