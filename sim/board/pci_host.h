// The processor's PCI host bridge, with the windows that the boot loader sets, and the
// configuration space of the functions on its bus. Values on the PCI side are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "sim/board/controller.h"

namespace zor::sim {

class PciFunction {
 public:
  static constexpr size_t kBarCount = 6;

  struct Bar {
    uint32_t size = 0;  // 0 when not implemented.
    bool io = false;
  };

  PciFunction(uint32_t id, uint32_t class_code, std::array<Bar, kBarCount> bars)
      : id_(id), class_code_(class_code), bars_(bars) {}
  virtual ~PciFunction() = default;

  virtual uint32_t BarRead(size_t bar, uint32_t offset, unsigned size) = 0;
  virtual void BarWrite(size_t bar, uint32_t offset, unsigned size, uint32_t value) = 0;

  void ResetConfig();
  uint32_t ConfigRead(uint32_t reg) const { return config_[reg / 4]; }
  void ConfigWrite(uint32_t reg, uint32_t value);

  const Bar& bar(size_t number) const { return bars_[number]; }
  // Where a BAR is on the PCI side, while the command register lets it decode.
  std::optional<uint32_t> BarBase(size_t number) const;
  bool is_bus_master() const;

 private:
  const uint32_t id_;
  const uint32_t class_code_;
  const std::array<Bar, kBarCount> bars_;
  std::array<uint32_t, 64> config_{};
};

class PciHost : public Device, BusTarget {
 public:
  explicit PciHost(Controller& controller);
  ~PciHost() override;

  void Plug(uint32_t device, PciFunction& function) { slots_[device] = &function; }
  void Reset() override;

 private:
  class Window;

  // The configuration data register.
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;

  uint32_t ConfigAddress() const;
  PciFunction* Addressed() const;
  void Decode();

  Controller& controller_;
  std::unique_ptr<PciFunction> own_function_;
  std::map<uint32_t, PciFunction*> slots_;
  std::unique_ptr<Window> io_;
  std::unique_ptr<Window> memory_;
};

}  // namespace zor::sim
