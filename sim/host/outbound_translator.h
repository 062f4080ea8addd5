// The workstation's side of what the controllers send it unasked: traps, SNTP and syslog, and
// connections that they open. That goes to the rack's own loopback address rather than to
// 127.0.0.1, so that racks side by side keep their traffic apart. And an unprivileged program
// cannot listen below port 1024, so such a port is moved 10000 up. The answers are moved back.
// What answers the workstation's own requests is left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

namespace zor::sim {

// The workstation's number for the rack's `port`.
constexpr uint16_t WorkstationPort(uint16_t port) {
  return port < 1024 ? static_cast<uint16_t>(port + 10000) : port;
}

// The TCP or UDP packet in an Ethernet frame, edited in place.
class TransportView {
 public:
  enum class End { kSource = 0, kDestination = 1 };

  // Nothing for other frames, truncated ones and fragments after the first.
  static std::optional<TransportView> Of(std::span<uint8_t> frame);

  bool is_tcp() const { return is_tcp_; }
  bool opens_connection() const;
  uint32_t address(End end) const;
  uint16_t port(End end) const;
  // These also correct the checksums.
  void SetAddress(End end, uint32_t address);
  void SetPort(End end, uint16_t port);
  std::string_view payload() const;

 private:
  TransportView(std::span<uint8_t> ip, std::span<uint8_t> transport, bool is_tcp)
      : ip_(ip), transport_(transport), is_tcp_(is_tcp) {}

  // For a 16-bit word that the transport checksum covers, whose value goes from `old_value`.
  void AmendTransportChecksum(uint16_t old_value, uint16_t new_value);

  std::span<uint8_t> ip_;
  std::span<uint8_t> transport_;
  bool is_tcp_;
};

// Addresses are numbers: 10.20.0.254 is 0x0a1400fe.
class OutboundTranslator {
 public:
  // What is sent to `workstation` unasked goes to `loopback`. A datagram from one of
  // `udp_services`, the rack's ports that the workstation reaches, answers it; a TCP segment
  // belongs to whoever opened its connection.
  OutboundTranslator(uint32_t workstation, uint32_t loopback,
                     std::span<const uint16_t> udp_services)
      : workstation_(workstation),
        loopback_(loopback),
        udp_services_(udp_services.begin(), udp_services.end()) {}

  // Both take packets between the rack and the workstation only.
  void FromRack(TransportView& packet);
  void ToRack(TransportView& packet) const;

 private:
  // TCP or not, the rack's address and port, and the port it addressed.
  using Flow = std::tuple<bool, uint32_t, uint16_t, uint16_t>;

  bool StartsFlow(const TransportView& packet) const;

  uint32_t workstation_;
  uint32_t loopback_;
  std::vector<uint16_t> udp_services_;
  std::set<Flow> flows_;
};

}  // namespace zor::sim
