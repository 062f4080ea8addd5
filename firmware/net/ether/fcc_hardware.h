// The pins, clocks, registers and parameter RAM of one FCC in Ethernet mode.
#pragma once

#include <cstdint>

#include "arch/bus_address.h"
#include "net/address.h"

namespace zor {

enum FccEvent : uint16_t {
  kFccTransmitted = 0x0002,
  kFccBusy = 0x0004,  // a frame was lost for want of a descriptor
  kFccReceived = 0x0008,
};

class FccHardware {
 public:
  explicit constexpr FccHardware(int unit) : unit_(unit) {}

  // Routes the clocks of every unit whose bit is set, and of no other.
  static void RouteClocks(unsigned unit_mask);

  // Sets everything up but the rings, with receiver and transmitter off.
  void Configure(const MacAddress& mac, bool full_duplex, bool flow_control) const;

  // Starts both directions at the first descriptors of these rings.
  void Start(BusAddress receive_ring, BusAddress transmit_ring) const;

  // Returns the FccEvent bits that are pending, and clears them.
  uint16_t TakeEvents() const;

  void SetStationAddress(const MacAddress& mac) const;

  // The filter for multicast frames: the sum of `GroupBit` over the addresses to receive.
  void SetGroupFilter(uint64_t bits) const;
  static uint64_t GroupBit(const MacAddress& group);

 private:
  BusAddress Register(uint32_t offset) const;
  BusAddress Parameter(uint32_t offset) const;
  void ConfigurePins() const;
  void WriteParameters() const;

  int unit_;
};

}  // namespace zor
