// One of the processor's three fast communication controllers, as an Ethernet station: it filters
// by address and moves frames between its segment and the descriptor rings in RAM.
#pragma once

#include <cstdint>
#include <span>

#include "sim/board/controller.h"
#include "sim/board/interrupt_controller.h"
#include "sim/frame/ethernet_segment.h"

namespace zor::sim {

// Fitted in the order of the units, so `controller.device<Fcc>(unit)` finds one.
class Fcc : public Device, BusTarget {
 public:
  Fcc(Controller& controller, int unit, EthernetSegment& segment);

  void Reset() override;
  void PowerOff() override;

  // The next frame arrives with a CRC error.
  void SpoilNextFrame() { spoil_next_ = true; }
  // Frames that were lost because the receive ring was full.
  uint64_t overruns() const { return overruns_; }
  EthernetPort& port() { return port_; }

 private:
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;

  uint32_t Parameter(uint32_t offset, unsigned size) const;
  bool Enabled(uint32_t direction) const;
  bool Owns(uint32_t descriptor) const;
  bool Wants(std::span<const uint8_t> destination) const;
  void Initialise();
  void Receive(std::span<const uint8_t> frame);
  void StartTransmit();
  void Close(uint32_t& descriptor, uint32_t ring, uint32_t status, uint32_t event);
  void Raise(uint32_t events);

  const int unit_;
  MemoryBlock& internal_;
  MemoryBlock& ram_;
  InterruptController& interrupts_;
  EthernetPort port_;
  Timer transmit_done_;

  uint32_t mode_ = 0;
  uint32_t events_ = 0;
  uint32_t event_mask_ = 0;
  bool initialised_ = false;
  uint32_t receive_ring_ = 0;
  uint32_t transmit_ring_ = 0;
  uint32_t transmit_ring_size_ = 0;
  uint32_t receiving_ = 0;
  uint32_t transmitting_ = 0;
  bool spoil_next_ = false;
  uint64_t overruns_ = 0;
};

}  // namespace zor::sim
