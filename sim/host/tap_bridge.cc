#include "sim/host/tap_bridge.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <tuple>

#include "sim/core/error.h"

namespace zor::sim {
namespace {

// A flood waits in the device, whose queue is bounded, and not on the segment.
constexpr auto kLongestBacklog = std::chrono::milliseconds(2);

FileDescriptor OpenTap(const std::string& device) {
  CheckTapDevice(device);
  ifreq request{};
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  device.copy(request.ifr_name, IFNAMSIZ - 1);
  FileDescriptor fd(open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid() || ioctl(fd.get(), TUNSETIFF, &request) != 0) {
    throw SystemError("--tap: cannot open " + device);
  }
  return fd;
}

}  // namespace

void CheckTapDevice(const std::string& device) {
  // Asked for one that is not there, the host would make it, and nothing could reach the rack.
  if (if_nametoindex(device.c_str()) == 0) throw Error("--tap: there is no device " + device);
}

void CheckTapOpens(const std::string& device) { OpenTap(device); }

TapBridge::TapBridge(EthernetSegment& segment, const std::string& device)
    : fd_(OpenTap(device)), port_(segment, "workstation", [this](std::span<const uint8_t> frame) {
        // A device that is down or full loses the frame, as a wire would.
        std::ignore = write(fd_.get(), frame.data(), frame.size());
      }) {}

void TapBridge::Poll() {
  std::array<uint8_t, 16384> frame;
  while (true) {
    const ssize_t size = read(fd_.get(), frame.data(), frame.size());
    if (size <= 0) return;
    if (port_.Send({frame.data(), static_cast<size_t>(size)}) > kLongestBacklog) return;
  }
}

}  // namespace zor::sim
