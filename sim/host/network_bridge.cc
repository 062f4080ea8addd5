#include "sim/host/network_bridge.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zor::sim {
namespace {

constexpr uint32_t kTopAddress = 0x0a1400c9;  // 10.20.0.201; the bottom controller has the next.

// Who serves a TCP port of a controller. There is no router in upgrade mode, and a system
// controller only in master mode. Its ports are 25, which always serves, and those that the
// system00.zeld of a new card names.
enum class Server { kFirmware, kRouter, kSystemController };

struct TcpService {
  uint16_t port;
  Server server;
};

constexpr TcpService kTcpServices[] = {
    {21, Server::kFirmware},           {23, Server::kFirmware},
    {3737, Server::kRouter},           {3738, Server::kRouter},
    {3739, Server::kRouter},           {25, Server::kSystemController},
    {4000, Server::kSystemController}, {4001, Server::kSystemController},
    {4002, Server::kSystemController}, {4003, Server::kSystemController},
};

// What each controller of the rack serves, besides SNMP.
struct Services {
  std::vector<uint16_t> tcp_ports;
  std::string brimal;  // Where Brimal is, for the directions; empty where there is none.
};

Services ServicesOf(const RackOptions& options) {
  const bool router = std::ranges::find(options.arguments, "upgrade") == options.arguments.end();
  const bool system_controller = router && !options.slave;
  Services services;
  for (const auto [port, server] : kTcpServices) {
    if (server == Server::kFirmware || (server == Server::kRouter && router) ||
        (server == Server::kSystemController && system_controller)) {
      services.tcp_ports.push_back(port);
    }
  }
  if (router) services.brimal = "TCP 3737, 3738 (frame)";
  if (system_controller) services.brimal += "; 10025, 4000 to 4003 (system)";
  return services;
}

}  // namespace

std::vector<uint16_t> ForwardedTcpPorts(const RackOptions& options) {
  return ServicesOf(options).tcp_ports;
}

NetworkBridge::NetworkBridge(Rack& rack, const std::string& address, const std::string& tap,
                             const std::string& pcap) {
  if (tap.empty()) {
    BridgeToLoopback(rack, address);
  } else {
    tap_.emplace(rack.device<EthernetSegment>(0), tap);
    directions_ = "  network       10.20.0.201 (top) and .202 (bottom) on " + tap +
                  "; give it 10.20.0.254/24\n";
  }
  if (!pcap.empty()) {
    pcap_.emplace(pcap);
    for (int unit = 0; unit < kEthernetSegments; ++unit) {
      pcap_->Watch(rack.device<EthernetSegment>(unit));
    }
  }
}

void NetworkBridge::BridgeToLoopback(Rack& rack, const std::string& address) {
  const uint32_t first = ntohl(inet_addr(address.c_str()));
  const Services services = ServicesOf(rack.options());
  slirp_.emplace(rack.device<EthernetSegment>(0), first);
  for (uint32_t i = 0; i < rack.controllers().size(); ++i) {
    slirp_->Forward(first + i, kTopAddress + i, services.tcp_ports);
  }
  const std::string netrc = (rack.state().root() / "ftp.netrc").string();
  directions_ = "  console       telnet " + address + " 10023\n" +
                "  files         curl --netrc-file " + netrc + " ftp://" + address + ":10021/\n";
  if (!services.brimal.empty()) directions_ += "  Brimal        " + services.brimal + "\n";
  directions_ += "  SNMP          UDP 10161\n";
  if (rack.controllers().size() > 1) {
    directions_ +=
        std::string("  bottom        the same ports at ") + inet_ntoa({htonl(first + 1)}) + "\n";
  }
  directions_ += "  from the rack traps, SNTP and syslog sent to 10.20.0.254, at " + address +
                 " UDP 10162, 10123, 10514\n";
}

void NetworkBridge::Poll() {
  if (slirp_) slirp_->Poll();
  if (tap_) tap_->Poll();
}

}  // namespace zor::sim
