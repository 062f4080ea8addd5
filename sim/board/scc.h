// One of the processor's four SCCs as a UART, on the connector "S1" to "S4". It moves bytes by DMA
// through its descriptor rings, at the rate that the firmware has set, and drops what arrives
// while it is off or has no empty descriptor.
#pragma once

#include "sim/board/controller.h"
#include "sim/board/cpm.h"
#include "sim/board/interrupt_controller.h"

namespace zor::sim {

class Scc : public Device, BusTarget {
 public:
  // `number` counts from 0.
  Scc(Controller& controller, int number);

  // The line as it is programmed: its rate, and its frame written like "8N1".
  uint32_t baud() const;
  std::string frame_format() const;

  void Reset() override { PowerOff(); }
  void PowerOff() override;

 private:
  // The event and mask registers.
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;

  void Initialise();
  bool Enabled(uint32_t bit) const;
  Time ByteTime() const;
  void StartTransmit();
  void FinishTransmit();
  void StartReceive();
  void FinishReceive();
  bool Owns(uint32_t descriptor) const;
  std::span<uint8_t> Buffer(uint32_t descriptor) const;
  uint32_t Close(uint32_t descriptor, uint32_t ring_parameter, uint32_t event);
  void Raise(uint32_t events);

  const int number_;
  const uint32_t registers_;
  const uint32_t parameters_;
  MemoryBlock& internal_;
  MemoryBlock& ram_;
  Cpm& cpm_;
  InterruptController& interrupts_;
  SerialPort& port_;
  Timer transmit_done_;
  Timer receive_done_;

  bool initialised_ = false;
  uint32_t events_ = 0;
  uint32_t mask_ = 0;
  uint32_t transmitting_ = 0;  // the current descriptors
  uint32_t receiving_ = 0;
  size_t burst_ = 0;  // the bytes now arriving
};

}  // namespace zor::sim
