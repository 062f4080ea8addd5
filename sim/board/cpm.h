#pragma once

#include <functional>
#include <map>

#include "sim/board/controller.h"

namespace zor::sim {

// What the channels of the communication processor share: its command register and its baud-rate
// generators.
class Cpm : public Device {
 public:
  explicit Cpm(Controller& controller);

  // `execute` gets the operation code of each command for that sub-block. Commands take no time.
  void OnCommand(uint32_t sub_block, std::function<void(uint32_t operation)> execute);

  // The output of generator 1 to 8 in Hz; 0 while it is off.
  uint32_t BaudClock(int generator) const;

 private:
  MemoryBlock& internal_;
  std::map<uint32_t, std::function<void(uint32_t)>> channels_;
};

}  // namespace zor::sim
