// Joins unit 0's network to the workstation's loopback interface, without privileges,
// through libslirp. The workstation appears in the rack as 10.20.0.254, and only what is
// addressed to it is passed on: nothing can reach a real network. What the controllers send
// it unasked arrives at the rack's own loopback address.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sim/frame/ethernet_segment.h"
#include "sim/host/outbound_translator.h"

struct Slirp;

namespace zor::sim {

// Throws Error, naming --address, unless the address is one of the loopback interface's.
void CheckLoopback(uint32_t address);

// Throws Error, as Forward would, if SNMP or one of `tcp_ports` is taken at `loopback_address`, so
// that it can be said before the rack is made.
void CheckForwardsFree(uint32_t loopback_address, std::span<const uint16_t> tcp_ports);

// Addresses are numbers: 10.20.0.254 is 0x0a1400fe. The program must ignore SIGPIPE.
class SlirpBridge {
 public:
  // `loopback_address` is the rack's, where the controllers' traps, SNTP, syslog and the
  // connections that they open arrive, and from which they come. Throws if it is no loopback
  // address.
  SlirpBridge(EthernetSegment& segment, uint32_t loopback_address);

  // Makes SNMP (UDP 161) and `tcp_ports` of the controller at `rack_address` reachable at
  // `loopback_address`; a connection to any other port there is refused. Throws if a port is
  // taken or the address is no loopback address.
  void Forward(uint32_t loopback_address, uint32_t rack_address,
               std::span<const uint16_t> tcp_ports);

  // Passes on what the workstation's sockets have ready. Never waits.
  void Poll();

 private:
  struct Controller {
    uint32_t loopback_address;
    uint32_t rack_address;
    std::vector<uint16_t> tcp_ports;
    uint16_t passive_port;  // 0: none is forwarded.
  };

  void FromRack(std::span<const uint8_t> frame);
  void ToRack(std::span<const uint8_t> frame);
  void ForwardPassivePort(const TransportView& packet);
  bool AddForward(const Controller& controller, bool udp, uint16_t port);

  Scheduler& scheduler_;
  EthernetPort port_;
  sockaddr_in outbound_address_;
  OutboundTranslator translator_;
  std::vector<Controller> controllers_;
  std::unique_ptr<Slirp, void (*)(Slirp*)> slirp_;
};

}  // namespace zor::sim
