// The parts that a controller or a rack is assembled from.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/pinned.h"

namespace zor::sim {

class CommandTable;

class Device : Pinned {
 public:
  virtual ~Device() = default;

  // For the devices of a controller: at power-on and at every reset, before the firmware starts;
  // and when the power goes, after which the device must fall silent.
  virtual void Reset() {}
  virtual void PowerOff() {}

  // Appends what `status` shows of this device, as "name: value" lines.
  virtual void Describe([[maybe_unused]] std::vector<std::string>& lines) const {}
};

// Owns devices and finds them by their exact type, so that neither Controller nor Rack has to know
// every model. They are destroyed in reverse order.
class DeviceSet : Pinned {
 public:
  ~DeviceSet() {
    while (!entries_.empty()) entries_.pop_back();
  }

  template <typename T, typename... Args>
  T& Add(Args&&... args) {
    auto device = std::make_unique<T>(std::forward<Args>(args)...);
    T& added = *device;
    entries_.push_back({&kKey<T>, std::move(device)});
    return added;
  }

  // The device of that type that was added `index`-th; null when there is none.
  template <typename T>
  T* Find(size_t index = 0) const {
    for (const Entry& entry : entries_) {
      if (entry.key == &kKey<T> && index-- == 0) return static_cast<T*>(entry.device.get());
    }
    return nullptr;
  }

  // For a device that must be there. Keep the reference rather than ask on every access.
  template <typename T>
  T& Get(size_t index = 0) const {
    T* const device = Find<T>(index);
    if (device == nullptr) std::abort();
    return *device;
  }

  void ForEach(auto visit) const {
    for (const Entry& entry : entries_) visit(*entry.device);
  }

 private:
  template <typename T>
  static inline char kKey;

  struct Entry {
    const char* key;
    std::unique_ptr<Device> device;
  };
  std::vector<Entry> entries_;
};

}  // namespace zor::sim
