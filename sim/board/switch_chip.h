// One of the three Ethernet switch chips, as its SPI management port shows it. It carries no
// traffic: it keeps registers, reports links and answers searches of its address table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zor::sim {

class SwitchChip {
 public:
  static constexpr int kCardPorts = 24;

  enum class Fault {
    kNone,
    kSilent,         // never has read data ready
    kEndlessSearch,  // a search of the address table never finishes
  };

  // Clears the registers; links and faults stay.
  void Reset();

  // Brings a card port's link up, with the 48-bit address learned behind it, or takes it down.
  void SetCardLink(int port, std::optional<uint64_t> mac) { card_macs_.at(port) = mac; }
  void set_fault(Fault fault) { fault_ = fault; }

  // The value last written to a register, and how many writes it has had.
  uint64_t Register(uint8_t page, uint8_t address) const;
  int Writes(uint8_t page, uint8_t address) const;
  // Sets a register that the chip itself would keep, such as a MIB counter.
  void SetRegister(uint8_t page, uint8_t address, uint64_t value);

  // The SPI port. The chip changes its output on the falling clock edge and samples on the rising.
  void Select();
  void Deselect();
  bool ClockFalls() const { return (output_ >> (7 - bit_) & 1) != 0; }
  void ClockRises(bool input) {
    input_ = static_cast<uint8_t>(input_ << 1 | input);
    if (++bit_ == 8) ByteDone();
  }

 private:
  struct Stored {
    uint64_t value = 0;
    int writes = 0;
  };

  void ByteDone();
  uint8_t NextReadByte();
  uint64_t ReadRegister(uint8_t address);
  void WriteRegister(uint8_t address, uint64_t value);
  uint32_t CardLinks() const;
  int NextLearnedPort(int from) const;

  std::array<std::optional<uint64_t>, kCardPorts> card_macs_;
  Fault fault_ = Fault::kNone;
  std::unordered_map<uint16_t, Stored> registers_;
  uint8_t page_ = 0;
  std::optional<uint64_t> read_data_;
  int search_port_ = kCardPorts;  // the next result; kCardPorts when there is none

  // The transfer in progress.
  std::vector<uint8_t> received_;
  int bit_ = 0;
  uint8_t input_ = 0;
  uint8_t output_ = 0;
};

}  // namespace zor::sim
