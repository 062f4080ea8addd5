#include "board/switch/bcm5324.h"

#include "base/assert.h"
#include "board/front_panel/leds.h"
#include "board/switch/mii.h"
#include "board/switch/switch_spi.h"
#include "kernel/console.h"
#include "kernel/thread.h"
#include "kernel/timer.h"
#include "kernel/trace.h"

namespace zor {
namespace {

constexpr int kMiiPort = 24;  // on chip 0, the processor
constexpr int kGigabitPorts[] = {25, 26};

constexpr SwitchRegister kSwitchMode = {0x00, 0x00, 1};
constexpr uint8_t kForwardingOff = 0xf1;
constexpr uint8_t kForwardingOn = 0xf3;
constexpr SwitchRegister kRepeaterMode = {0x00, 0x03, 1};
constexpr uint8_t kRepeaterOn = 0x20;
constexpr uint8_t kFirstClearedRegister = 0xd0;
constexpr uint8_t kLastClearedRegister = 0xea;
constexpr SwitchRegister kLinkStatus = {0x01, 0x10, 4};
constexpr SwitchRegister kSearchControl = {0x05, 0x20, 1};
constexpr uint8_t kSearching = 0x80;
constexpr SwitchRegister kSearchResult = {0x05, 0x24, 8};
constexpr uint64_t kResultUsable = uint64_t{1} << 63 | uint64_t{1} << 55;
constexpr SwitchRegister kFastAgingControl = {0x43, 0x00, 1};
constexpr uint8_t kStartFastAging = 0x81;
constexpr SwitchRegister kFastAgingPorts = {0x43, 0x08, 4};
constexpr uint16_t kPhy100FullDuplex = 0x2100;

// Forces the link state of port 24 to 26.
constexpr SwitchRegister PortOverride(int port) {
  return {0x00, static_cast<uint8_t>(0xb8 + port - kMiiPort), 1};
}
constexpr SwitchRegister InternalPhyControl(int port) {
  return {static_cast<uint8_t>(0x10 + port), 0x00, 2};
}
// The set of ports that a port may forward to.
constexpr SwitchRegister PortVlan(int port) { return {0x31, static_cast<uint8_t>(4 * port), 4}; }

constexpr uint8_t kMiiPortOverride = 0xc7;
constexpr uint8_t kOverrideEnable = 0x40;
constexpr uint8_t kGigabitLinkUp = 0x4b;
constexpr uint8_t kGigabitLinkDown = 0x4a;

constexpr uint32_t PortBit(int port) { return 1u << port; }
constexpr uint32_t kCardPortBits = PortBit(kSwitchCardPorts) - 1;
constexpr uint32_t kGigabitPortBits = PortBit(kGigabitPorts[0]) | PortBit(kGigabitPorts[1]);
constexpr uint32_t kAllPortBits = PortBit(kSwitchPorts) - 1;

// The size of a chip's address table: a search that goes on for longer is broken.
constexpr int kMostSearchResults = 8192;

constexpr int kThreadPriority = 29;
constexpr uint32_t kThreadStackSize = 0x8000;
constexpr std::chrono::milliseconds kDiscoveryPause{1000};

// A network socket: a PHY on an MII bus, joined to a gigabit port.
struct Socket {
  SwitchPort port;
  Led link_led;
  Led gigabit_led;
};
constexpr Socket kSockets[kMiiBuses] = {{kRearNetworkPort, kLedRearLink, kLedRearGigabit},
                                        {kFrontNetworkPort, kLedFrontLink, kLedFrontGigabit}};

struct SocketState {
  bool link;
  uint8_t port_override;
};

kthread_t discovery_thread;
DepartureCounts departures;
std::array<uint32_t, kSwitchChips> links;  // a bit per port
std::array<SocketState, kMiiBuses> sockets;
bool discovery_done;
std::optional<bool> vlans_in_control;

void WriteAllChips(SwitchRegister reg, uint64_t value) {
  for (int chip = 0; chip < kSwitchChips; ++chip) bcm_write(chip, reg, value);
}

void StartFastAging(uint32_t ports) {
  for (int chip = 0; chip < kSwitchChips; ++chip) {
    bcm_write(chip, kFastAgingPorts, ports);
    bcm_write(chip, kFastAgingControl, kStartFastAging);
  }
}

void InitChip(int chip) {
  bcm_write(chip, kSwitchMode, kForwardingOff);
  for (int port = 0; port < kSwitchCardPorts; ++port) {
    bcm_write(chip, InternalPhyControl(port), kPhy100FullDuplex);
  }
  bcm_write(chip, PortOverride(kMiiPort), kMiiPortOverride);
  for (const int port : kGigabitPorts) {
    // The links between the chips are always up; a socket's follows its PHY.
    const SwitchPort here = {chip, port};
    const bool socket = here == kRearNetworkPort || here == kFrontNetworkPort;
    bcm_write(chip, PortOverride(port), socket ? kGigabitLinkDown : kGigabitLinkUp);
  }
  for (uint8_t address = kFirstClearedRegister; address <= kLastClearedRegister; ++address) {
    bcm_write(chip, {0x00, address, 1}, 0);
  }
}

// The chips cannot see the sockets' PHYs, so their state is copied across.
void FollowSocket(int bus) {
  constexpr unsigned kPhyStatus = 1;
  constexpr int kPhyLinkUp = 0x4;
  constexpr unsigned kPhyResolvedMode = 17;
  constexpr int kSpeedGigabit = 2;

  const int status = miiRead(bus, kPhyStatus);
  const int mode = miiRead(bus, kPhyResolvedMode);
  const bool answered = status >= 0 && mode >= 0;
  const bool link = answered && (status & kPhyLinkUp);
  const int full_duplex = answered ? mode >> 13 & 1 : 0;
  const int speed = answered ? mode >> 14 & 3 : 0;
  const auto port_override =
      static_cast<uint8_t>(kOverrideEnable | speed << 2 | full_duplex << 1 | (link ? 1 : 0));

  const Socket& socket = kSockets[bus];
  SocketState& state = sockets[bus];
  if (port_override != state.port_override) {
    const SwitchGuard guard;
    bcm_write(socket.port.chip, PortOverride(socket.port.port), port_override);
    ledSet(socket.link_led, link);
    ledSet(socket.gigabit_led, link && speed == kSpeedGigabit);
  }
  if (link != state.link) {
    tracePrintf(kTraceEthernetPort, "Physical Port %d - Link %s\n\r\n\r", bus + 1,
                link ? "Up" : "Down");
  }
  state = {link, port_override};
}

// Takes over a chip's link states. Returns the card ports that have changed.
uint32_t FollowLinks(int chip, uint32_t now_up) {
  const uint32_t changed = now_up ^ links[chip];
  links[chip] = now_up;
  for (int port = 0; port < kSwitchPorts; ++port) {
    if (!(changed & PortBit(port))) continue;
    const bool up = now_up & PortBit(port);
    if (!up) ++departures[chip][port];
    if (port < kSwitchCardPorts) {
      tracePrintf(kTraceEthernetPort, "Dorn Card Address: 0x%x BC port is %s(%d)\n\r",
                  CardAddressOfSwitchPort({chip, port}), up ? "up" : "down",
                  static_cast<int>(departures[chip][port]));
    } else {
      tracePrintf(kTraceEthernetPort, "Chip %d Port %d=%s\n", chip, port, up ? "up" : "down");
    }
  }
  return changed & kCardPortBits;
}

// Takes the next result of a search. Returns whether there are more.
bool LearnNextAddress(int chip) {
  const SwitchGuard guard;
  const std::optional<uint64_t> entry = ReadSwitchWithRetries(chip, kSearchResult);
  if (!entry) return false;
  const SwitchPort port = {chip, static_cast<int>(*entry >> 48 & 0x1f)};
  if ((*entry & kResultUsable) == kResultUsable && port.port < kSwitchCardPorts &&
      bcm_port_link_up(port)) {
    ReversedMac mac;
    for (size_t i = 0; i < mac.size(); ++i) mac[i] = static_cast<uint8_t>(*entry >> 8 * i);
    LearnCardMac(port, mac);
  }
  return ReadSwitchWithRetries(chip, kSearchControl).value_or(0) & kSearching;
}

void LearnAddresses(int chip) {
  {
    const SwitchGuard guard;
    bcm_write(chip, kSearchControl, kSearching);
  }
  for (int results = 0; results < kMostSearchResults && LearnNextAddress(chip);) ++results;
}

// A pass takes longer than a video frame, and a change of control waits for the switch lock in the
// thread that serves the frame pulses. So the lock is taken step by step.
void DiscoveryPass() {
  for (int bus = 0; bus < kMiiBuses; ++bus) FollowSocket(bus);

  uint32_t changed_ports = 0;
  std::array<bool, kSwitchChips> answered{};
  for (int chip = 0; chip < kSwitchChips; ++chip) {
    const SwitchGuard guard;
    if (const std::optional<uint64_t> status = ReadSwitchWithRetries(chip, kLinkStatus)) {
      answered[chip] = true;
      changed_ports |= FollowLinks(chip, *status & kAllPortBits);
    }
  }
  discovery_done = true;

  BeginMacTableUpdate();
  for (int chip = 0; chip < kSwitchChips; ++chip) {
    if (answered[chip]) LearnAddresses(chip);
  }
  CommitMacTableUpdate();

  if (changed_ports != 0) {
    tracePrintf(kTraceEthernetPort, "Fast aging enabled %x\n", changed_ports);
    const SwitchGuard guard;
    StartFastAging(changed_ports);
  }
}

void DiscoveryTask() {
  for (;;) {
    DiscoveryPass();
    kthread_sleep_for(kDiscoveryPause);
  }
}

// Cards never reach each other, only the processor and the gigabit ports.
void WritePortVlans(int chip, bool in_control) {
  const uint32_t cards = in_control ? kCardPortBits : 0;
  const uint32_t processor = chip == 0 ? PortBit(kMiiPort) : 0;
  tracePrintf(kTraceEthernetPort, "VLAN: Setup Switch %d\n\r", chip + 1);

  const uint32_t from_card = in_control ? kGigabitPortBits | processor : 0;
  for (int port = 0; port < kSwitchCardPorts; ++port) {
    tracePrintf(kTraceEthernetPort, "- IO Card Port %d = 0x%08x\n\r", port, from_card);
    bcm_write(chip, PortVlan(port), from_card);
  }

  const uint32_t from_processor = processor ? kGigabitPortBits | cards : 0;
  tracePrintf(kTraceEthernetPort, "- MII Port = 0x%08x\n\r", from_processor);
  bcm_write(chip, PortVlan(kMiiPort), from_processor);

  for (const int port : kGigabitPorts) {
    const uint32_t from_gigabit = cards | processor | (kGigabitPortBits & ~PortBit(port));
    tracePrintf(kTraceEthernetPort, "- GMII%d Port = 0x%08x\n\r", port - kGigabitPorts[0],
                from_gigabit);
    bcm_write(chip, PortVlan(port), from_gigabit);
  }
}

}  // namespace

void bcm_init() {
  kthread_mutex_init(switch_lock);
  InitSwitchSpiPins();
  printf("Initializing BCMxxxx switches\n\r");
  for (int chip = 0; chip < kSwitchChips; ++chip) InitChip(chip);

  printf("Initialize M88E1011 (Physical Layer)\n\r");
  miiInitPins();
  bcm_mac_table_init();

  printf("Starting BCM Discovery\n\r");
  kthread_spawn<DiscoveryTask>(discovery_thread, "bcm", kThreadPriority, kThreadStackSize);
}

void bcm_setup_vlans(bool in_control) {
  const SwitchGuard guard;
  WriteAllChips(kSwitchMode, kForwardingOff);
  for (int chip = 0; chip < kSwitchChips; ++chip) WritePortVlans(chip, in_control);
  WriteAllChips(kSwitchMode, kForwardingOn);
  if (vlans_in_control != in_control) {
    tracePrintf(kTraceEthernetPort, "Flushing ARL table on in-control change\n");
    StartFastAging(kAllPortBits);
    vlans_in_control = in_control;
  }
}

void bcm_set_repeater_mode(bool on) {
  puts(on ? "Enabling repeater mode" : "Disabling repeater mode");
  const SwitchGuard guard;
  WriteAllChips(kRepeaterMode, on ? kRepeaterOn : 0);
}

bool bcm_port_link_up(SwitchPort port) { return links[port.chip] & PortBit(port.port); }
bool bcm_rear_link_up() { return discovery_done && bcm_port_link_up(kRearNetworkPort); }
bool bcm_front_link_up() { return discovery_done && bcm_port_link_up(kFrontNetworkPort); }

int bcm_get_all_departure_counts(DepartureCounts& counts) {
  const SwitchGuard guard;
  counts = departures;
  return 0;
}

int bcm_get_departure_count(std::span<const uint32_t> card_addresses, std::span<uint32_t> counts) {
  ZOR_ASSERT(counts.size() >= card_addresses.size());
  const SwitchGuard guard;
  for (size_t i = 0; i < card_addresses.size(); ++i) {
    const std::optional<SwitchPort> port = SwitchPortOfCard(card_addresses[i]);
    counts[i] = port ? departures[port->chip][port->port] : 0;
  }
  return 0;
}

}  // namespace zor
