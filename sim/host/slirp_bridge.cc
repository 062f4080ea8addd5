/*
 * Carries Ethernet frames between the rack's segment and libslirp, which plays the workstation and
 * turns the traffic into ordinary sockets on loopback addresses. Frames from the rack pass through
 * FromRack, which filters and translates them before slirp_input; libslirp's own frames return
 * through the send_packet callback to ToRack and out of port_. Forward opens the fixed ports, and
 * FromRack adds passive FTP ports as it sees the replies that name them. Poll has to be called
 * again and again, since the sockets are served only there.
 */
#include "sim/host/slirp_bridge.h"

#include <poll.h>
#include <slirp/libslirp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "sim/core/error.h"
#include "sim/core/file_descriptor.h"
#include "sim/core/scheduler.h"

namespace zor::sim {
namespace {

using End = TransportView::End;

// Addresses are kept in host byte order and converted by Address() where a system or libslirp
// structure needs them. Masked with kNetmask, this one gives the network 10.20.0.0.
constexpr uint32_t kWorkstation = 0x0a1400fe;
constexpr uint32_t kNetmask = 0xffffff00;
constexpr uint16_t kFtpPort = 21;

constexpr uint16_t kSnmpPort = 161;
constexpr uint16_t kUdpServices[] = {kSnmpPort};

// AddPoll reads the pairs from left to right and PolledEvents from right to left, so the two sets
// of flags need not share values.
constexpr std::pair<int, short> kPollEvents[] = {
    {SLIRP_POLL_IN, POLLIN},   {SLIRP_POLL_OUT, POLLOUT}, {SLIRP_POLL_PRI, POLLPRI},
    {SLIRP_POLL_ERR, POLLERR}, {SLIRP_POLL_HUP, POLLHUP},
};

in_addr Address(uint32_t number) { return {htonl(number)}; }

// inet_ntoa returns a static buffer that its next call overwrites; the string takes a copy at
// once.
std::string Text(uint32_t address) { return inet_ntoa(Address(address)); }

// Whether the frame is an IPv4 packet or an ARP message for the workstation.
bool IsForWorkstation(std::span<const uint8_t> frame) {
  // Offsets in an untagged frame, whose Ethernet header takes 14 bytes: the IPv4 destination lies
  // 16 bytes into its header, at 30, and the ARP target address 24 bytes into its message, at 38.
  constexpr size_t kEtherTypeAt = 12;
  constexpr size_t kIpDestinationAt = 30;
  constexpr size_t kArpTargetAt = 38;
  const int type = frame[kEtherTypeAt] << 8 | frame[kEtherTypeAt + 1];
  if (type != 0x0800 && type != 0x0806) return false;
  const in_addr workstation = Address(kWorkstation);
  const size_t at = type == 0x0800 ? kIpDestinationAt : kArpTargetAt;
  // For ARP this compares the address asked about, not the Ethernet destination, so a broadcast
  // request for the workstation passes.
  return std::memcmp(&frame[at], &workstation, sizeof workstation) == 0;
}

// The port that a 227 reply in `text` names, or 0.
uint16_t PassivePortIn(std::string_view text) {
  // The added line feed lets a reply at the very start match too. It also shifts the text by one,
  // so the position found is that of "227" in `text` itself. rfind takes the last such reply.
  const size_t at = ("\n" + std::string(text)).rfind("\n227 ");
  if (at == std::string::npos) return 0;
  uint8_t high = 0;
  uint8_t low = 0;
  const std::string reply(text.substr(at));
  // Skips to the parenthesis, ignores the four address numbers and reads the two port bytes: a
  // reply ending in 195,80) gives 195 * 256 + 80 = 50000.
  if (std::sscanf(reply.c_str(), "%*[^(](%*u,%*u,%*u,%*u,%hhu,%hhu)", &high, &low) != 2) return 0;
  return static_cast<uint16_t>(high << 8 | low);
}

// libslirp calls this for each socket it wants watched and later hands the returned index to
// PolledEvents. An index stays good when the vector grows, as a pointer would not.
int AddPoll(int fd, int events, void* opaque) {
  auto& fds = *static_cast<std::vector<pollfd>*>(opaque);
  fds.push_back({fd, 0, 0});
  for (const auto& [slirp_event, poll_event] : kPollEvents) {
    if (events & slirp_event) {
      fds.back().events = static_cast<short>(fds.back().events | poll_event);
    }
  }
  return static_cast<int>(fds.size()) - 1;
}

int PolledEvents(int index, void* opaque) {
  const pollfd& fd = static_cast<std::vector<pollfd>*>(opaque)->at(static_cast<size_t>(index));
  int events = 0;
  for (const auto& [slirp_event, poll_event] : kPollEvents) {
    if (fd.revents & poll_event) events |= slirp_event;
  }
  return events;
}

// Names the port after WorkstationPort, as that is the number that could not be bound.
Error TakenPort(bool udp, uint16_t port, uint32_t loopback_address) {
  return Error(
      std::string(udp ? "UDP" : "TCP") + " port " + std::to_string(WorkstationPort(port)) + " of " +
      Text(loopback_address) +
      " is taken, perhaps by another rack; choose another loopback address with --address");
}

// Binds as the forward's listening socket would, and lets go at once.
bool IsFree(uint32_t loopback_address, bool udp, uint16_t port) {
  const FileDescriptor fd(socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0));
  if (!fd.valid()) throw SystemError("cannot make a socket");
  const int on = 1;
  // Without this, connections of an earlier rack that still linger in TIME_WAIT would make a TCP
  // port look taken.
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  const sockaddr_in address{AF_INET, htons(WorkstationPort(port)), Address(loopback_address), {}};
  return bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

}  // namespace

// The top byte is the first number of the dotted address: 0x7f000001 >> 24 is 127.
void CheckLoopback(uint32_t address) {
  if (address >> 24 != IN_LOOPBACKNET) {
    throw Error("--address must be a loopback address (127.x.x.x), which " + Text(address) +
                " is not");
  }
}

// The answer holds only for the moment. Forward reports a port that is taken in between.
void CheckForwardsFree(uint32_t loopback_address, std::span<const uint16_t> tcp_ports) {
  CheckLoopback(loopback_address);
  for (const uint16_t port : tcp_ports) {
    if (!IsFree(loopback_address, false, port)) throw TakenPort(false, port, loopback_address);
  }
  for (const uint16_t port : kUdpServices) {
    if (!IsFree(loopback_address, true, port)) throw TakenPort(true, port, loopback_address);
  }
}

// slirp_ starts empty and is filled at the end of the body. As the last member it is destroyed
// first, while the port and translator that its callbacks use still exist. libslirp holds `this`,
// so the bridge has to stay where it was made.
SlirpBridge::SlirpBridge(EthernetSegment& segment, uint32_t loopback_address)
    : scheduler_(segment.scheduler()),
      port_(segment, "workstation", [this](std::span<const uint8_t> frame) { FromRack(frame); }),
      outbound_address_{AF_INET, 0, Address(loopback_address), {}},
      translator_(kWorkstation, loopback_address, kUdpServices),
      slirp_(nullptr, slirp_cleanup) {
  CheckLoopback(loopback_address);
  // It needs timers only for IPv6, which is off.
  static const SlirpCb callbacks = [] {
    // Static because libslirp keeps a pointer to the table. The functions capture nothing, so one
    // table serves every bridge, and `self` tells which is meant.
    SlirpCb table{};
    table.send_packet = [](const void* frame, size_t size, void* self) {
      static_cast<SlirpBridge*>(self)->ToRack({static_cast<const uint8_t*>(frame), size});
      return static_cast<ssize_t>(size);
    };
    // libslirp's timeouts thus follow simulated time and keep step with the controllers at
    // whatever speed the rack runs.
    table.clock_get_ns = [](void* self) -> int64_t {
      return static_cast<SlirpBridge*>(self)->scheduler_.now().count();
    };
    table.guest_error = [](const char*, void*) {};
    // Nothing to keep track of: Poll asks for the full set of descriptors each time.
    table.register_poll_fd = [](int, void*) {};
    table.unregister_poll_fd = [](int, void*) {};
    table.notify = [](void*) {};
    return table;
  }();
  SlirpConfig config{};
  // libslirp reads its newer fields only if the version covers them; disable_dhcp needs 4.
  config.version = 4;
  config.in_enabled = true;
  config.vnetwork = Address(kWorkstation & kNetmask);
  config.vnetmask = Address(kNetmask);
  config.vhost = Address(kWorkstation);
  config.disable_dns = true;
  config.disable_dhcp = true;
  // libslirp keeps this pointer, so the address is a member that outlives slirp_. Its port 0 lets
  // the system choose one.
  config.outbound_addr = &outbound_address_;
  slirp_.reset(slirp_new(&config, &callbacks, this));
  if (!slirp_) throw Error("libslirp would not start");
}

void SlirpBridge::Forward(uint32_t loopback_address, uint32_t rack_address,
                          std::span<const uint16_t> tcp_ports) {
  CheckLoopback(loopback_address);
  // Kept after the ports are open, because ForwardPassivePort looks the controller up by its rack
  // address.
  controllers_.push_back({loopback_address, rack_address, {tcp_ports.begin(), tcp_ports.end()}, 0});
  const auto forward = [&](bool udp, uint16_t port) {
    if (AddForward(controllers_.back(), udp, port)) return;
    throw TakenPort(udp, port, loopback_address);
  };
  for (const uint16_t port : tcp_ports) forward(false, port);
  for (const uint16_t port : kUdpServices) forward(true, port);
}

// The wait that libslirp proposes is ignored: poll gets 0 and returns at once. Data that has
// arrived can lead from here straight into ToRack.
void SlirpBridge::Poll() {
  std::vector<pollfd> fds;
  uint32_t timeout = 0;
  slirp_pollfds_fill(slirp_.get(), &timeout, AddPoll, &fds);
  const bool failed = poll(fds.data(), fds.size(), 0) < 0;
  slirp_pollfds_poll(slirp_.get(), failed, PolledEvents, &fds);
}

// Works on a copy because the frame is read-only here. A frame in which TransportView finds no
// packet, such as an ARP message, still goes to libslirp, untranslated.
void SlirpBridge::FromRack(std::span<const uint8_t> frame) {
  if (!IsForWorkstation(frame)) return;
  std::vector<uint8_t> copy(frame.begin(), frame.end());
  if (auto packet = TransportView::Of(copy)) {
    if (packet->is_tcp() && packet->port(End::kSource) == kFtpPort) ForwardPassivePort(*packet);
    translator_.FromRack(*packet);
  }
  slirp_input(slirp_.get(), copy.data(), static_cast<int>(copy.size()));
}

void SlirpBridge::ToRack(std::span<const uint8_t> frame) {
  std::vector<uint8_t> copy(frame.begin(), frame.end());
  if (auto packet = TransportView::Of(copy)) translator_.ToRack(*packet);
  port_.Send(copy);
}

// The forward must stand before the client sees the reply. A controller has one passive
// port at a time, and connections made through the previous one outlive its forward.
void SlirpBridge::ForwardPassivePort(const TransportView& packet) {
  const uint16_t port = PassivePortIn(packet.payload());
  const auto controller =
      std::ranges::find(controllers_, packet.address(End::kSource), &Controller::rack_address);
  // A reply that repeats the current port, as a retransmission does, leaves its forward standing.
  if (port == 0 || controller == controllers_.end() || port == controller->passive_port) return;
  if (controller->passive_port != 0) {
    // Clears the record along with the forward, so that it says "none" if no new one is made
    // below.
    slirp_remove_hostfwd(slirp_.get(), false, Address(controller->loopback_address),
                         std::exchange(controller->passive_port, 0));
  }
  // A port that Forward opened needs no second forward. It is not recorded as passive either, or
  // the next reply would remove it.
  if (std::ranges::find(controller->tcp_ports, port) != controller->tcp_ports.end()) return;
  if (AddForward(*controller, false, port)) {
    controller->passive_port = port;
  } else {
    std::fprintf(stderr, "passive FTP: port %u of %s is taken; try the transfer again\n", port,
                 Text(controller->loopback_address).c_str());
  }
}

bool SlirpBridge::AddForward(const Controller& controller, bool udp, uint16_t port) {
  return slirp_add_hostfwd(slirp_.get(), udp, Address(controller.loopback_address),
                           WorkstationPort(port), Address(controller.rack_address), port) == 0;
}

}  // namespace zor::sim
