// How the workstation reaches the rack's networks: unit 0 through libslirp or a TAP device,
// and all three through a capture file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/host/pcap_writer.h"
#include "sim/host/slirp_bridge.h"
#include "sim/host/tap_bridge.h"
#include "sim/rack.h"

namespace zor::sim {

// The TCP ports that each controller of a rack so made serves to the workstation.
std::vector<uint16_t> ForwardedTcpPorts(const RackOptions& options);

class NetworkBridge : Pinned {
 public:
  // `address` is the top controller's loopback address, used unless `tap` names a device.
  // `pcap` may be empty. Throws Error.
  NetworkBridge(Rack& rack, const std::string& address, const std::string& tap,
                const std::string& pcap);

  void Poll();
  // Lines that tell a user where the services are.
  const std::string& directions() const { return directions_; }

 private:
  void BridgeToLoopback(Rack& rack, const std::string& address);

  std::optional<SlirpBridge> slirp_;
  std::optional<TapBridge> tap_;
  std::optional<PcapWriter> pcap_;
  std::string directions_;
};

}  // namespace zor::sim
