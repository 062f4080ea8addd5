// Access to a PHY's registers through a management bus that works on requests in its own time.
#pragma once

#include <cstdint>

#include "kernel/semaphore.h"

namespace zor {

struct MiimRequest {
  enum Operation { kWrite = 0, kRead = 1 };

  Operation operation;
  uint16_t address;  // the PHY in the high byte, the register in the low one
  uint16_t data;
  int status = 0;  // negative on failure
  void (*done)(MiimRequest*) = nullptr;
  semaphore finished{};
};

class MIIMBus {
 public:
  // Carries the request out, sets its status and calls its `done`.
  virtual void Submit(MiimRequest* request) = 0;

 protected:
  ~MIIMBus() = default;
};

// Each waits for the bus, and returns the request's status.
int miim_request(MIIMBus* bus, MiimRequest* request);
int miim_read(MIIMBus* bus, uint8_t phy, uint8_t phy_register, uint16_t* value);
int miim_write(MIIMBus* bus, uint8_t phy, uint8_t phy_register, uint16_t value);

}  // namespace zor
