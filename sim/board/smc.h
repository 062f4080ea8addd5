#pragma once

#include "sim/board/controller.h"
#include "sim/board/cpm.h"

namespace zor::sim {

// SMC1 as a UART on the connector "console", with its descriptors and buffers in dual-port RAM.
// Input is held back while no receive descriptor is free, so nothing that is typed is lost.
class Smc : public Device {
 public:
  explicit Smc(Controller& controller);

  // The next byte arrives with a framing error.
  void SpoilNextByte() { spoil_next_ = true; }

  void Reset() override { PowerOff(); }
  void PowerOff() override;

 private:
  void Initialise();
  void Service();
  void FinishTransmit();
  void FinishReceive();
  bool Enabled(uint32_t bit) const;
  bool Owns(uint32_t descriptor) const;
  std::span<uint8_t> Buffer(uint32_t descriptor, uint32_t size) const;
  uint32_t Close(uint32_t descriptor, uint32_t ring, uint32_t errors);

  MemoryBlock& internal_;
  Cpm& cpm_;
  SerialPort& port_;
  Timer transmit_done_;
  Timer receive_done_;
  bool initialised_ = false;
  bool spoil_next_ = false;
  uint32_t receive_ring_ = 0;
  uint32_t transmit_ring_ = 0;
  uint32_t receiving_ = 0;
  uint32_t transmitting_ = 0;
};

}  // namespace zor::sim
