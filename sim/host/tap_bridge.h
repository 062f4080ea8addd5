// Joins an Ethernet segment to a TAP device of the workstation, frame for frame.
#pragma once

#include <string>

#include "sim/core/file_descriptor.h"
#include "sim/frame/ethernet_segment.h"

namespace zor::sim {

// Throws Error, naming --tap, if the workstation has no such device.
void CheckTapDevice(const std::string& device);
// Throws as TapBridge would if the device cannot be opened; it is closed again.
void CheckTapOpens(const std::string& device);

class TapBridge {
 public:
  // Throws if the device cannot be opened. Its address is the workstation's to set.
  TapBridge(EthernetSegment& segment, const std::string& device);

  // Passes on the frames that the workstation has sent. Never waits.
  void Poll();

 private:
  FileDescriptor fd_;
  EthernetPort port_;
};

}  // namespace zor::sim
