#include "sim/host/network_bridge.h"

#include <arpa/inet.h>

namespace zor::sim {
namespace {

constexpr uint32_t kTopAddress = 0x0a1400c9;  // 10.20.0.201; the bottom controller has the next.

}  // namespace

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
  slirp_.emplace(rack.device<EthernetSegment>(0), first);
  for (uint32_t i = 0; i < rack.controllers().size(); ++i) {
    slirp_->Forward(first + i, kTopAddress + i);
  }
  const std::string netrc = (rack.state().root() / "ftp.netrc").string();
  directions_ = "  console       telnet " + address + " 10023\n" +
                "  files         curl --netrc-file " + netrc + " ftp://" + address + ":10021/\n" +
                "  Brimal        TCP 3737, 3738 (frame); 10025, 4000 to 4003 (system)\n" +
                "  SNMP          UDP 10161\n";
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
