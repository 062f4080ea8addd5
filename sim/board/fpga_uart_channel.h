// One UART channel of the FPGA: two FIFOs between its register block and a connector, 8N1 at a
// fixed rate. Bytes cross the line in bursts, each taking its full line time, so that a packet
// costs a few events and not one for every byte.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "sim/core/scheduler.h"
#include "sim/core/serial_port.h"

namespace zor::sim {

class FpgaUartChannel : Pinned {
 public:
  static constexpr int kSerialBitRate = 38400;
  static constexpr int kCardLinkBitRate = 2'000'000;
  static constexpr size_t kTxCapacity = 256;
  static constexpr size_t kRxCapacity = 1024;

  enum class Event { kReceived, kTransmitterEmpty };

  // A card link needs neither its enable bit nor its go bit.
  FpgaUartChannel(Scheduler& scheduler, SerialPort& port, bool card_link,
                  std::function<void(Event)> notify);

  // Empties the channel, and says whether it exists: it does only while the design runs.
  void Reset(bool running);

  // By word of the register block.
  uint32_t Read(uint32_t word);
  void Write(uint32_t word, uint32_t value);

  bool has_received() const { return !rx_.empty(); }

 private:
  bool Allows(uint32_t control_bits) const;
  void ClearFifos();
  void StartTransmit();
  void FinishTransmit();
  void StartReceive();
  void FinishReceive();

  Scheduler& scheduler_;
  SerialPort& port_;
  const bool card_link_;
  const Time byte_time_;
  const std::function<void(Event)> notify_;
  bool running_ = false;
  uint32_t control_ = 0;

  std::vector<uint8_t> tx_;
  size_t tx_started_ = 0;  // the bytes of tx_ that are on their way, and will be there at tx_end_
  Time tx_end_{};
  Timer tx_timer_;

  std::deque<uint8_t> rx_;
  size_t rx_burst_ = 0;
  Timer rx_timer_;
};

}  // namespace zor::sim
