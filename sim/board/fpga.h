// The controller's FPGA: its configuration port and, once that has been fed, the design's
// registers, interrupt and UART channels. Until then everything reads 0.
//
// The channels end at the controller's connectors "S5", "V1" to "V4", "D1" and "D2" (card links 0
// and 1), "DV1" and "DV2". Models of other things behind it supply registers through OnRead().
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <vector>

#include "sim/board/controller.h"
#include "sim/board/fpga_uart_channel.h"
#include "sim/board/interrupt_controller.h"
#include "sim/board/parallel_ports.h"
#include "sim/frame/video_references.h"

namespace zor::sim {

class Fpga : public Device, BusTarget {
 public:
  enum class Fault {
    kNone,
    kIgnoresProgram,  // INIT stays high
    kRejectsData,     // INIT falls at the first byte
    kNeverDone,
    kNeverRuns,  // DONE rises, but the registers stay dead
  };

  Fpga(Controller& controller, VideoReferences& references);

  // The DIP switches. They outlast resets.
  bool router_enabled = true;
  bool slave_mode = false;

  void set_fault(Fault fault) { fault_ = fault; }
  // The other controller's FPGA, whose control outputs this one sees.
  void set_peer(const Fpga& peer) { peer_ = &peer; }

  bool running() const { return running_; }
  // The start of the data that it was last configured with. Any data will do.
  const std::vector<uint8_t>& configuration() const { return configuration_; }

  // What the firmware last wrote at a byte offset; 0 while the design does not run.
  uint32_t Register(uint32_t offset) const { return registers_.at(offset / 4); }
  // Has `read` answer for the register at a byte offset, in place of what was written there.
  void OnRead(uint32_t offset, std::function<uint32_t()> read) {
    readers_.at(offset / 4) = std::move(read);
  }

  bool led(int number) const;
  bool buzzer() const;
  bool alarm_contact_closed(int output) const;

  void Reset() override { Unload(); }
  void PowerOff() override { Unload(); }
  void Describe(std::vector<std::string>& lines) const override;

 private:
  static constexpr size_t kWords = 0x800;

  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;

  void AddChannels();
  void AddReferences(VideoReferences& references);
  void AddStatusRegisters();
  void Unload();
  void TakeConfigurationByte(uint8_t byte);
  bool StartIfConfigured();
  bool InConfigurationMode() const;
  void WithdrawReceiveEvent(size_t channel);
  uint32_t TakeEvents();
  void Latch(uint32_t events);
  void DriveInterrupt();

  Controller& controller_;
  ParallelPort& pins_;
  InterruptController& interrupts_;
  const Fpga* peer_ = nullptr;
  Fault fault_ = Fault::kNone;

  bool accepts_data_ = false;
  bool done_ = false;
  bool running_ = false;
  std::vector<uint8_t> configuration_;

  std::array<uint32_t, kWords> registers_{};
  std::array<std::function<uint32_t()>, kWords> readers_;
  std::deque<FpgaUartChannel> channels_;
  uint32_t latched_events_ = 0;
  uint32_t receiving_ = 0;  // the receive events of the channels that hold bytes
};

}  // namespace zor::sim
