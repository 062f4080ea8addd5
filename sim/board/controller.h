#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sim/core/bus.h"
#include "sim/core/device.h"
#include "sim/core/firmware_image.h"
#include "sim/core/processor.h"
#include "sim/core/serial_port.h"
#include "sim/core/state_folder.h"

namespace zor::sim {

// Also the controller's address.
enum class Position { kTop = 0, kBottom = 1 };

// One frame controller card: processor, RAM, bus and connectors. Its chips are devices, which
// sim/assembly.cc fits.
class Controller : Pinned {
 public:
  static constexpr uint32_t kRamSize = 0x2000000;
  static constexpr uint32_t kInternalSize = 0x20000;

  Controller(Scheduler& scheduler, StateFolder& state, Position position,
             std::unique_ptr<FirmwareImage> image, BootArguments boot);

  // PowerOff and Reset may be called from anywhere, also in the middle of a bus access.
  void PowerOn();
  void PowerOff();
  void Reset();

  bool powered() const { return powered_; }
  // How often the firmware has been started; anything above 1 means a restart.
  int starts() const { return starts_; }

  Position position() const { return position_; }
  int index() const { return static_cast<int>(position_); }
  // "top" or "bottom".
  std::string name() const;

  // What the boot loader passes at the next start.
  BootArguments& boot() { return boot_; }
  // The boot variable "BRDREV", "1" when that is not set; and its first character in upper case,
  // which decides the board's wiring.
  std::string_view revision_name() const;
  char revision() const;

  Scheduler& scheduler() const { return scheduler_; }
  Processor& processor() { return processor_; }
  Bus& bus() { return bus_; }
  MemoryBlock& ram() { return ram_; }
  // The processor's dual-port RAM and registers, by their offset from IMMR. A reset clears it
  // before the devices are reset.
  MemoryBlock& internal() { return internal_; }
  DeviceSet& devices() { return devices_; }
  template <typename T>
  T& device(size_t index = 0) const {
    return devices_.Get<T>(index);
  }

  // The connector of that name ("console", "S1" to "S5", "V1" to "V4", ...), made on first use.
  SerialPort& serial(const std::string& name) { return serial_ports_[name]; }

  StateFolder& state() const { return state_; }
  // StateFolder::Image, in this controller's own folder.
  std::span<uint8_t> Image(const std::string& file, size_t size,
                           const std::function<void(std::span<uint8_t>)>& fill = nullptr);

 private:
  void Start();

  Scheduler& scheduler_;
  StateFolder& state_;
  const Position position_;
  std::unique_ptr<FirmwareImage> image_;
  BootArguments boot_;
  Bus bus_;
  MemoryBlock ram_{kRamSize};
  MemoryBlock internal_{kInternalSize};
  Processor processor_;
  std::map<std::string, SerialPort> serial_ports_;
  Timer start_;
  bool powered_ = false;
  int starts_ = 0;
  DeviceSet devices_;
};

}  // namespace zor::sim
