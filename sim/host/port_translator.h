// The workstation's side of the port rule. An unprivileged program cannot listen below
// port 1024, so what the rack sends to such a port is moved 10000 up, and the answers are
// moved back.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <tuple>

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
  // Also corrects the checksum.
  void SetPort(End end, uint16_t port);
  std::string_view payload() const;

 private:
  TransportView(std::span<uint8_t> ip, std::span<uint8_t> transport, bool is_tcp)
      : ip_(ip), transport_(transport), is_tcp_(is_tcp) {}

  std::span<uint8_t> ip_;
  std::span<uint8_t> transport_;
  bool is_tcp_;
};

class PortTranslator {
 public:
  void FromRack(TransportView& packet);
  void ToRack(TransportView& packet) const;

 private:
  // TCP or not, the rack's address and port, and the port it addressed.
  using Flow = std::tuple<bool, uint32_t, uint16_t, uint16_t>;

  std::set<Flow> flows_;
};

}  // namespace zor::sim
