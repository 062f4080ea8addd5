// What is known of each external device (router, panel, KPC device), by device id: whether it is
// configured, whether it is online, and which protocol says so. Any thread may call it. Ids
// outside 1 to 255 are ignored, or answered with offline, false or null.
#pragma once

#include <array>

#include "syscon/platform/platform_services.h"
#include "syscon/types.h"

namespace zor {

class CProtocol;

class CDeviceManager {
 public:
  // Once, before any other use.
  void Init();
  // Forgets every device.
  void Reset();

  void SetPresent(int id);
  bool IsPresent(int id) const;

  // An online report makes `protocol` the device's owner; only the owner can take it offline.
  void SetDeviceStatus(int id, EDeviceStatus status, CProtocol* protocol);
  EDeviceStatus GetDeviceStatus(int id) const;
  // Null unless the device is present.
  CProtocol* GetOwnerProtocol(int id);

  // Asks the device's protocol to set it up again. False unless it is present.
  bool RequestReconfigure(int id);
  // True once after such a request.
  bool GetDeviceReconfigureRequired(int id);

 private:
  static constexpr int kMaxId = 255;

  struct Device {
    EDeviceStatus status;
    CProtocol* owner;
    bool present;
    bool reconfigure_required;
  };

  static bool IsValidId(int id) { return id >= 1 && id <= kMaxId; }

  bool Initd = false;
  PlatformMutexType mutex_;
  std::array<Device, kMaxId + 1> devices_;
};

}  // namespace zor
