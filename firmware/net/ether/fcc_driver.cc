#include "net/ether/fcc_driver.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "arch/cpu.h"
#include "base/assert.h"
#include "board/cpm/descriptor.h"
#include "kernel/boot_environment.h"
#include "kernel/console.h"
#include "kernel/interrupt.h"
#include "kernel/memory.h"
#include "kernel/mmu.h"
#include "net/ether/fcc_hardware.h"
#include "net/ether/framing.h"
#include "net/ip/igmp.h"
#include "net/locks.h"
#include "net/units.h"

namespace zor {
namespace {

constexpr uint32_t kRingSize = 64;
constexpr uint32_t CACHE_LINE_SIZE = 32;
constexpr int kCrcSize = 4;
constexpr int kLinkHeaderReserve = 16;
constexpr in_addr kAllHostsGroup = MakeAddress(224, 0, 0, 1);

constexpr uint8_t kPhyStatusRegister = 1;
constexpr uint16_t kPhyLinkUp = 0x0004;

// A ring's descriptor, named by a count that runs freely. The rings are in uncached memory.
class fcc_bd : public BufferDescriptor {
 public:
  static constexpr uint16_t kPad = 0x4000;
  static constexpr uint16_t kLast = 0x0800;
  static constexpr uint16_t kAppendCrc = 0x0400;
  static constexpr uint16_t kReceiveErrors = 0x003F;

  fcc_bd(BusAddress ring, uint32_t count)
      : BufferDescriptor(ring, count % kRingSize), wraps_(count % kRingSize == kRingSize - 1) {}

  void Load(uint16_t status, uint16_t length, BusAddress buffer) const {
    cpu_memory_barrier();
    Set(status | (wraps_ ? kWrap : 0), length, buffer);
  }

 private:
  bool wraps_;
};

constexpr uint32_t kRingBytes = kRingSize * fcc_bd::kSize;
constexpr uint16_t kReadyToReceive = fcc_bd::kOwnedByChannel | fcc_bd::kInterrupt;
constexpr uint16_t kReadyToSend = fcc_bd::kOwnedByChannel | fcc_bd::kPad | fcc_bd::kInterrupt |
                                  fcc_bd::kLast | fcc_bd::kAppendCrc;

struct mfe_softc : ether_softc {
  FccHardware hardware() const { return FccHardware(unit); }

  int unit;
  bool enabled;
  int interrupt_handle;
  MIIMBus* phy_bus;
  uint8_t phy_address;

  kthread_mutex_t ring_mutex;  // guards the rest; taken before the interface's own mutex
  BusAddress receive_ring;
  BusAddress transmit_ring;
  std::array<mbuf*, kRingSize> receive_buffers;
  std::array<mbuf*, kRingSize> transmit_buffers;
  uint32_t receive_count;
  uint32_t transmit_head;  // descriptors filled
  uint32_t transmit_tail;  // descriptors taken back
};

std::array<mfe_softc, kEthernetUnitCount> units;

mfe_softc* DriverOf(ether_softc* sc) { return static_cast<mfe_softc*>(sc); }

mfe_softc* UnitAt(int unit) {
  ZOR_ASSERT_AS(unit >= 0 && unit < kEthernetUnitCount,
                "unit >= 0 && unit < sizeof(mfe_softc) / sizeof(mfe_softc[0])");
  return &units[unit];
}

// The controller does not snoop the cache.
void FlushDataArea(const mbuf* buffer) {
  cpu_flush_data_cache(ram_address(m_data_area(buffer).data()), kPacketDataSize);
}

// Gives receive descriptor `count` an empty buffer. Returns the buffer it had.
mbuf* ReplaceReceiveBuffer(mfe_softc* sc, uint32_t count, mbuf* buffer) {
  const BusAddress address = ram_address(buffer->data);
  if (address.value() % CACHE_LINE_SIZE != 0) {
    printf("address %p not cache aligned\n", buffer->data);
    ZOR_ASSERT_AS(false, "(((unsigned)address) & (CACHE_LINE_SIZE - 1)) == 0");
  }
  FlushDataArea(buffer);
  fcc_bd(sc->receive_ring, count).Load(kReadyToReceive, 0, address);
  return std::exchange(sc->receive_buffers[count % kRingSize], buffer);
}

// A frame that is damaged, or for whose buffer there is no replacement, is lost.
void mfe_rx(mfe_softc* sc) {
  MutexLock lock(sc->ring_mutex);
  for (;; ++sc->receive_count) {
    const fcc_bd descriptor(sc->receive_ring, sc->receive_count);
    const uint16_t status = descriptor.status();
    if (status & fcc_bd::kOwnedByChannel) return;
    if (mbuf* fresh = (status & fcc_bd::kReceiveErrors) == 0 ? m_get() : nullptr) {
      const int length = std::clamp(descriptor.length() - kCrcSize, 0, kPacketDataSize);
      mbuf* frame = ReplaceReceiveBuffer(sc, sc->receive_count, fresh);
      frame->len = length;
      ether_driver_input(sc, frame);
    } else {
      descriptor.Load(kReadyToReceive, 0, descriptor.buffer());
    }
  }
}

void FillTransmitRing(mfe_softc* sc) {
  while (sc->transmit_head - sc->transmit_tail < kRingSize) {
    mbuf* frame = ether_driver_pull_output(sc);
    if (frame == nullptr) return;
    FlushDataArea(frame);
    sc->transmit_buffers[sc->transmit_head % kRingSize] = frame;
    const fcc_bd descriptor(sc->transmit_ring, sc->transmit_head++);
    descriptor.Load(kReadyToSend, frame->len, ram_address(frame->data));
  }
}

void mfe_start(ether_softc* interface) {
  mfe_softc* sc = DriverOf(interface);
  MutexLock lock(sc->ring_mutex);
  FillTransmitRing(sc);
}

void mfe_tx_done(mfe_softc* sc) {
  MutexLock lock(sc->ring_mutex);
  while (sc->transmit_tail != sc->transmit_head &&
         !fcc_bd(sc->transmit_ring, sc->transmit_tail).owned_by_channel()) {
    m_free_chain(sc->transmit_buffers[sc->transmit_tail++ % kRingSize]);
  }
  FillTransmitRing(sc);
}

void mfe_intr(void* argument) {
  auto* sc = static_cast<mfe_softc*>(argument);
  const uint16_t events = sc->hardware().TakeEvents();
  if (events & kFccTransmitted) mfe_tx_done(sc);  // first, since it frees buffers
  if (events & (kFccReceived | kFccBusy)) mfe_rx(sc);
}

void mfe_set_multicast(ether_softc* interface) {
  uint64_t filter = FccHardware::GroupBit(ether_map_multicast(kAllHostsGroup));
  for (const IgmpMembership* member = interface->memberships; member != nullptr;
       member = member->next) {
    filter |= FccHardware::GroupBit(ether_map_multicast(member->group));
  }
  DriverOf(interface)->hardware().SetGroupFilter(filter);
}

void mfe_link_poll(ether_softc* interface) {
  mfe_softc* sc = DriverOf(interface);
  uint16_t status;
  if (sc->phy_bus == nullptr ||
      miim_read(sc->phy_bus, sc->phy_address, kPhyStatusRegister, &status) < 0) {
    return;
  }
  const bool up = (status & kPhyLinkUp) != 0;
  if (up == sc->link_up) return;
  printf("mfe%u link %s\n", sc->unit, up ? "up" : "down");
  NetLockGuard lock;
  ether_link_changed(sc, up);
}

constexpr EtherDriver mfe_ops{.ed_start = mfe_start,
                              .periodic = mfe_link_poll,
                              .set_promiscuous = nullptr,
                              .pause_receive = nullptr,
                              .load_multicast = mfe_set_multicast,
                              .output = nullptr,
                              .pull_input = nullptr};

std::optional<MacAddress> ReadStationAddress(int unit) {
  const char name[] = {'M', 'A', 'C', static_cast<char>('0' + unit), '\0'};
  const char* text = bootenv_get(name);
  if (text == nullptr && unit == 0) text = bootenv_get("MAC");
  if (text == nullptr) {
    printf("%s not set, not initializing unit %d\n", name, unit);
    return std::nullopt;
  }
  const std::optional<MacAddress> mac = ether_aton(text);
  if (!mac) {
    printf("error parsing %s address, not initializing unit %d\n", name, unit);
    return std::nullopt;
  }
  const auto& [a, b, c, d, e, f] = *mac;
  printf("%s is %x.%x.%x.%x.%x.%x\n", name, a, b, c, d, e, f);
  return mac;
}

unsigned EnabledUnits() {
  unsigned mask = 0;
  for (const mfe_softc& sc : units) mask |= sc.enabled ? 1u << sc.unit : 0;
  return mask;
}

// Returns where the controller sees the two rings; the driver uses their uncached alias.
BusAddress AllocateRings(mfe_softc* sc) {
  const BusAddress block = pmem_alloc_any(2 * kRingBytes, kPageSize);
  cpu_flush_data_cache(block, 2 * kRingBytes);
  const std::optional<BusAddress> uncached = mmu_set_uncached(block, 2 * kRingBytes);
  ZOR_ASSERT(uncached.has_value());
  sc->receive_ring = *uncached;
  sc->transmit_ring = *uncached + kRingBytes;
  for (uint32_t i = 0; i < kRingSize; ++i) {
    fcc_bd(sc->receive_ring, i).Load(0, 0, BusAddress());
    fcc_bd(sc->transmit_ring, i).Load(0, 0, BusAddress());
  }
  return block;
}

// All or nothing, so that a unit that cannot start does not keep the pool empty.
bool FillReceiveRing(mfe_softc* sc) {
  if (m_free_count() < static_cast<int>(kRingSize)) {
    puts("not enough mbufs available for RX BDs!!!");
    return false;
  }
  for (uint32_t i = 0; i < kRingSize; ++i) {
    mbuf* buffer = m_get();
    ZOR_ASSERT(buffer != nullptr);
    ReplaceReceiveBuffer(sc, i, buffer);
  }
  return true;
}

}  // namespace

ether_softc* mfe_init_clock(int unit, const MfeParameters& parameters) {
  mfe_softc* sc = UnitAt(unit);
  const std::optional<MacAddress> mac = ReadStationAddress(unit);
  if (!mac) return nullptr;

  ether_softc_init(sc);
  sc->sc_driver = &mfe_ops;
  sc->mac = *mac;
  sc->unit = unit;
  sc->phy_bus = parameters.phy_bus;
  sc->phy_address = parameters.phy_address;
  link_header_reserve = std::max(link_header_reserve, kLinkHeaderReserve);

  const BusAddress rings = AllocateRings(sc);
  if (!FillReceiveRing(sc)) return nullptr;
  sc->enabled = true;
  FccHardware::RouteClocks(EnabledUnits());
  sc->hardware().Configure(*mac, parameters.full_duplex, parameters.flow_control);
  sc->hardware().Start(rings, rings + kRingBytes);

  const int source =
      parameters.interrupt_source >= 0 ? parameters.interrupt_source : kSourceFcc1 + unit;
  sc->interrupt_handle = intr_attach(source, parameters.interrupt_level, mfe_intr, sc);
  if (sc->interrupt_handle < 0) {
    printf("could not establish interrupt for ethernet port %d\n", unit);
  } else {
    intr_enable(sc->interrupt_handle);
  }
  return sc;
}

void mfe_set_hwaddr(int unit, const MacAddress& mac) {
  UnitAt(unit)->hardware().SetStationAddress(mac);
}

void mfe_detach(int unit) {
  mfe_softc* sc = UnitAt(unit);
  if (!std::exchange(sc->enabled, false) || sc->interrupt_handle < 0) return;
  intr_disable(sc->interrupt_handle);
  intr_detach(sc->interrupt_handle);
}

}  // namespace zor
