// One controller's card link: the line from its FPGA to every card, and back. The other
// controller listens in on what is sent. Packets cross whole, never byte by byte.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/core/device.h"
#include "sim/core/random.h"
#include "sim/core/scheduler.h"
#include "sim/core/serial_port.h"
#include "sim/frame/backplane.h"

namespace zor::sim {

class CardLink : public Device {
 public:
  // `listener` is the other controller's end of this link; null when there is none.
  CardLink(Scheduler& scheduler, Backplane& backplane, SerialPort& driver, SerialPort* listener,
           Random random);

  // Sees every request that reaches the cards.
  std::function<void(const CardRequest&)> on_request;

  // Sees every byte that crosses the link, in order: the controller's when they reach the cards,
  // a request before what it is answered with, and the cards' as they set out, which is 5 us a
  // byte before they reach the controller. It must leave the run as it is.
  enum class Direction { kToCards, kFromCards };
  std::function<void(Direction, ByteSpan)> on_bytes;

 private:
  void Carry(ByteSpan bytes);
  void Answer(Backplane::Answer answer);
  void Reply(ByteSpan bytes);
  void Show(Direction direction, ByteSpan bytes) const;
  std::vector<uint8_t> Noise();

  Scheduler& scheduler_;
  Backplane& backplane_;
  SerialPort& driver_;
  SerialPort* const listener_;
  Random random_;
  CardRequestReader reader_;
};

}  // namespace zor::sim
