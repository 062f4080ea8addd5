#include "net/ether/fcc_hardware.h"

#include <array>

#include "arch/cpu.h"
#include "base/byte_order.h"
#include "board/address_map.h"
#include "board/cpm/command.h"
#include "board/pins.h"
#include "net/ether/framing.h"

namespace zor {
namespace {

// Offsets in the processor's internal block, for unit 0 and from unit to unit.
constexpr uint32_t kRegisters = 0x11300, kRegistersStep = 0x20;
constexpr uint32_t kParameters = 0x8400, kParametersStep = 0x100;
constexpr uint32_t kReceiveScratch = 0xB000, kTransmitScratch = 0xB020, kScratchStep = 0x40;
constexpr uint32_t kPadBytes = 0xB600, kPadBytesStep = 0x20;
constexpr uint32_t kCmxfcr = 0x11B04;

// Receive and transmit clocks: CLK11 and 12, CLK15 and 16, CLK13 and 14.
constexpr std::array<uint32_t, 3> kClockRoutes{0x37000000, 0x00370000, 0x00002500};

// INIT RX AND TX PARAMS, with the unit's page and sub-block and the Ethernet protocol code.
constexpr std::array<uint32_t, 3> kInitCommands{0x12010300, 0x16210300, 0x1A410300};

enum RegisterOffset : uint32_t { kGfmr = 0, kFpsmr = 4, kFdsr = 0xC, kFcce = 0x10, kFccm = 0x14 };

constexpr uint32_t kGfmrEthernet = 0x0C;
constexpr uint32_t kGfmrEnableBoth = 0x30;
constexpr uint32_t kFpsmrBase = 0x12000080;  // local protect, RMON counters, 32-bit CRC
constexpr uint32_t kFpsmrFullDuplex = 0x04000000;
constexpr uint32_t kFpsmrFlowControl = 0x00200000;
constexpr uint16_t kEthernetSync = 0xD555;
constexpr uint16_t kAllEvents = 0xFFFF;

enum ParameterOffset : uint32_t {
  kRiptr = 0x00,
  kTiptr = 0x02,
  kMrblr = 0x06,
  kRstate = 0x08,
  kRbase = 0x0C,
  kTstate = 0x18,
  kTbase = 0x1C,
  kCrcMask = 0x44,
  kCrcPreset = 0x48,
  kRetryLimit = 0x58,
  kGaddrHigh = 0x60,
  kGaddrLow = 0x64,
  kMflr = 0x70,
  kPaddrHigh = 0x72,
  kPaddrMiddle = 0x74,
  kPaddrLow = 0x76,
  kMinflr = 0xA8,
  kPadPointer = 0xB0,
  kMaxd1 = 0xB8,
  kMaxd2 = 0xBA,
};

constexpr uint32_t kBigEndianNoSnoop = 0x10000000;

enum class PinRole : uint8_t { kInput1, kOutput1, kInput2, kOutput2 };  // 1 or 2: PSOR clear or set

// A run of pins, numbered from the most significant bit.
struct PinRun {
  int unit;
  PinPort port;
  int first;
  int last;
  PinRole role;
};

constexpr PinRun kPins[] = {
    {0, PinPort::kA, 14, 17, PinRole::kInput1}, {0, PinPort::kA, 18, 21, PinRole::kOutput1},
    {0, PinPort::kA, 26, 27, PinRole::kInput2}, {0, PinPort::kA, 28, 29, PinRole::kOutput2},
    {0, PinPort::kA, 30, 31, PinRole::kInput2}, {0, PinPort::kC, 20, 21, PinRole::kInput1},
    {1, PinPort::kB, 18, 21, PinRole::kInput1}, {1, PinPort::kB, 22, 25, PinRole::kOutput1},
    {1, PinPort::kB, 26, 28, PinRole::kInput1}, {1, PinPort::kB, 29, 29, PinRole::kOutput2},
    {1, PinPort::kB, 30, 30, PinRole::kInput1}, {1, PinPort::kB, 31, 31, PinRole::kOutput1},
    {1, PinPort::kC, 16, 17, PinRole::kInput1}, {2, PinPort::kB, 4, 7, PinRole::kOutput1},
    {2, PinPort::kB, 8, 13, PinRole::kInput1},  {2, PinPort::kB, 14, 15, PinRole::kOutput1},
    {2, PinPort::kB, 16, 17, PinRole::kInput1}, {2, PinPort::kC, 18, 19, PinRole::kInput1},
};

void mfe_port_config(const PinRun& run) {
  const uint32_t pins = (0xFFFFFFFF >> run.first) & (0xFFFFFFFF << (31 - run.last));
  const bool output = run.role == PinRole::kOutput1 || run.role == PinRole::kOutput2;
  const bool second_function = run.role == PinRole::kInput2 || run.role == PinRole::kOutput2;
  PinsModify(run.port, PinRegister::kDirection, pins, output ? pins : 0);
  PinsModify(run.port, PinRegister::kOptions, pins, second_function ? pins : 0);
  PinsModify(run.port, PinRegister::kAssignment, pins, pins);
}

}  // namespace

BusAddress FccHardware::Register(uint32_t offset) const {
  return kImmr + kRegisters + unit_ * kRegistersStep + offset;
}

BusAddress FccHardware::Parameter(uint32_t offset) const {
  return kImmr + kParameters + unit_ * kParametersStep + offset;
}

void FccHardware::RouteClocks(unsigned unit_mask) {
  uint32_t routes = 0;
  for (size_t unit = 0; unit < kClockRoutes.size(); ++unit) {
    if (unit_mask >> unit & 1) routes |= kClockRoutes[unit];
  }
  bus_write32(kImmr + kCmxfcr, routes);
}

void FccHardware::ConfigurePins() const {
  for (const PinRun& run : kPins) {
    if (run.unit == unit_) mfe_port_config(run);
  }
}

// What is not named here starts at 0: the counters, the filters and the controller's own state.
void FccHardware::WriteParameters() const {
  for (uint32_t offset = 0; offset < kParametersStep; offset += 4)
    bus_write32(Parameter(offset), 0);
  bus_write16(Parameter(kRiptr), kReceiveScratch + unit_ * kScratchStep);
  bus_write16(Parameter(kTiptr), kTransmitScratch + unit_ * kScratchStep);
  bus_write16(Parameter(kPadPointer), kPadBytes + unit_ * kPadBytesStep);
  bus_write32(Parameter(kRstate), kBigEndianNoSnoop);
  bus_write32(Parameter(kTstate), kBigEndianNoSnoop);
  bus_write32(Parameter(kCrcMask), 0xDEBB20E3);
  bus_write32(Parameter(kCrcPreset), 0xFFFFFFFF);
  bus_write16(Parameter(kRetryLimit), 15);
  bus_write16(Parameter(kMinflr), 64);
  bus_write16(Parameter(kMflr), 1518);
  // More than a buffer holds, but the DMA limits stop every frame well short of its end.
  bus_write16(Parameter(kMrblr), 2048);
  bus_write16(Parameter(kMaxd1), 1520);
  bus_write16(Parameter(kMaxd2), 1520);
}

void FccHardware::Configure(const MacAddress& mac, bool full_duplex, bool flow_control) const {
  ConfigurePins();
  bus_write32(Register(kGfmr), kGfmrEthernet);
  bus_write32(Register(kFpsmr), kFpsmrBase | (full_duplex ? kFpsmrFullDuplex : 0) |
                                    (flow_control ? kFpsmrFlowControl : 0));
  bus_write16(Register(kFdsr), kEthernetSync);
  WriteParameters();
  SetStationAddress(mac);
  bus_write16(Register(kFcce), kAllEvents);
  bus_write16(Register(kFccm), kFccReceived | kFccTransmitted);
}

void FccHardware::Start(BusAddress receive_ring, BusAddress transmit_ring) const {
  bus_write32(Parameter(kRbase), receive_ring.value());
  bus_write32(Parameter(kTbase), transmit_ring.value());
  cpm_command_init();
  cpm_command(kInitCommands[unit_]);
  bus_write32(Register(kGfmr), bus_read32(Register(kGfmr)) | kGfmrEnableBoth);
}

uint16_t FccHardware::TakeEvents() const {
  const uint16_t events = bus_read16(Register(kFcce));
  bus_write16(Register(kFcce), events);
  return events;
}

// The controller wants the address back to front.
void FccHardware::SetStationAddress(const MacAddress& mac) const {
  bus_write16(Parameter(kPaddrHigh), LoadLe16(&mac[4]));
  bus_write16(Parameter(kPaddrMiddle), LoadLe16(&mac[2]));
  bus_write16(Parameter(kPaddrLow), LoadLe16(&mac[0]));
}

void FccHardware::SetGroupFilter(uint64_t bits) const {
  bus_write32(Parameter(kGaddrLow), static_cast<uint32_t>(bits));
  bus_write32(Parameter(kGaddrHigh), static_cast<uint32_t>(bits >> 32));
}

// Bit 5 of the hash picks the word, and the five below it count from that word's top.
uint64_t FccHardware::GroupBit(const MacAddress& group) {
  const uint32_t hash = ether_crc32(0, group);
  return uint64_t{0x80000000u >> (hash & 0x1F)} << (hash & 0x20);
}

}  // namespace zor
