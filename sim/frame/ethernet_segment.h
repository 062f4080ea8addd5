// The rack's Ethernet: one segment per network unit, each a full-duplex 100 Mbit/s switch
// that floods. A frame takes its line time at the sender's port and then reaches every
// other port, whose owner filters by address. Frames carry no preamble and no CRC.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/device.h"
#include "sim/core/random.h"

namespace zor::sim {

class EthernetPort;
class Scheduler;

inline constexpr int kEthernetSegments = 3;
inline constexpr size_t kMinEthernetFrame = 60;

// What a segment does to its frames. Chances run from 0 to 1 and are drawn from the seed.
struct EthernetFaults {
  double loss = 0;
  double reorder = 0;  // Such a frame is held back so that later ones overtake it.
  std::chrono::nanoseconds delay{0};
};

// The segment of unit n is rack.device<EthernetSegment>(n).
class EthernetSegment : public Device {
 public:
  using FrameHandler = std::function<void(std::span<const uint8_t> frame)>;

  struct Counters {
    uint64_t sent = 0;
    uint64_t lost = 0;
    uint64_t reordered = 0;
  };

  EthernetSegment(Scheduler& scheduler, Random random);
  ~EthernetSegment() override;

  // How long a frame of `size` bytes holds a line, with preamble, CRC and gap.
  static std::chrono::nanoseconds LineTime(size_t size);

  void SetFaults(const EthernetFaults& faults) { faults_ = faults; }
  const EthernetFaults& faults() const { return faults_; }
  // Cuts or mends the whole segment.
  void SetUp(bool up) { up_ = up; }
  bool up() const { return up_; }
  // Loses the frames for which `filter` returns true, for tests that aim at one message.
  void SetDropFilter(std::function<bool(std::span<const uint8_t>)> filter);

  // The port of that name, or null.
  EthernetPort* FindPort(std::string_view name) const;
  const Counters& counters() const { return counters_; }
  Scheduler& scheduler() const { return scheduler_; }

 private:
  friend class EthernetPort;

  void Carry(uint64_t sender, std::vector<uint8_t> frame, std::chrono::nanoseconds after);
  void Deliver(uint64_t sender, std::span<const uint8_t> frame);

  Scheduler& scheduler_;
  Random random_;
  EthernetFaults faults_;
  bool up_ = true;
  std::function<bool(std::span<const uint8_t>)> drop_filter_;
  std::vector<EthernetPort*> ports_;
  uint64_t next_port_id_ = 0;
  Counters counters_;
};

// One station's connection to a segment, for as long as the object lives.
class EthernetPort : Pinned {
 public:
  // `receiver` gets every frame that another port sends, padded to 60 bytes, from the
  // event loop. A controller's ports are named "top" and "bottom".
  EthernetPort(EthernetSegment& segment, std::string name, EthernetSegment::FrameHandler receiver);
  ~EthernetPort();

  // Copies `frame` and queues it behind those still leaving this port. Returns how long
  // from now its last bit will have left, also when it is lost on the way.
  std::chrono::nanoseconds Send(std::span<const uint8_t> frame);

  // Pulls or plugs this station's cable.
  void SetLinkUp(bool up) { link_up_ = up; }
  bool link_up() const { return link_up_; }
  const std::string& name() const { return name_; }

 private:
  friend class EthernetSegment;

  EthernetSegment* segment_;  // Null once the segment is gone.
  std::string name_;
  EthernetSegment::FrameHandler receiver_;
  uint64_t id_;
  bool link_up_ = true;
  std::chrono::nanoseconds busy_until_{0};
};

}  // namespace zor::sim
