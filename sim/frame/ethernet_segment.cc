/*
 * Carries frames between the ports of a simulated Ethernet segment. Send queues a frame behind the
 * port's earlier ones and hands a padded copy to Carry, which loses it or schedules Deliver for
 * when it arrives. Ports add and remove themselves in the segment's list, and either side may be
 * destroyed first.
 */
#include "sim/frame/ethernet_segment.h"

#include <algorithm>
#include <utility>

#include "sim/core/scheduler.h"

namespace zor::sim {
namespace {

constexpr auto kByteTime = 80ns;
constexpr size_t kPreambleCrcAndGap = 8 + 4 + 12;
constexpr auto kSwitchDelay = 10us;
// Several full frames long.
constexpr auto kReorderDelay = 1ms;

}  // namespace

EthernetSegment::EthernetSegment(Scheduler& scheduler, Random random)
    : scheduler_(scheduler), random_(random) {}

EthernetSegment::~EthernetSegment() {
  for (EthernetPort* port : ports_) port->segment_ = nullptr;
}

std::chrono::nanoseconds EthernetSegment::LineTime(size_t size) {
  // A 60-byte frame takes (60 + 24) * 80 ns = 6.72 us.
  return kByteTime * static_cast<int64_t>(std::max(size, kMinEthernetFrame) + kPreambleCrcAndGap);
}

void EthernetSegment::SetDropFilter(std::function<bool(std::span<const uint8_t>)> filter) {
  drop_filter_ = std::move(filter);
}

EthernetPort* EthernetSegment::FindPort(std::string_view name) const {
  const auto found = std::ranges::find(ports_, name, &EthernetPort::name);
  return found == ports_.end() ? nullptr : *found;
}

void EthernetSegment::Carry(uint64_t sender, std::vector<uint8_t> frame,
                            std::chrono::nanoseconds after) {
  ++counters_.sent;
  // A lost frame still counts as sent. The order matters for repeatable runs: while the segment is
  // down no chance is drawn, and the filter sees only frames that survived the draw.
  if (!up_ || random_.Chance(faults_.loss) || (drop_filter_ && drop_filter_(frame))) {
    ++counters_.lost;
    return;
  }
  if (random_.Chance(faults_.reorder)) {
    ++counters_.reordered;
    after += kReorderDelay;
  }
  scheduler_.After(after + kSwitchDelay + faults_.delay,
                   [this, sender, frame = std::move(frame)] { Deliver(sender, frame); });
}

void EthernetSegment::Deliver(uint64_t sender, std::span<const uint8_t> frame) {
  // By index: a receiver may plug in another port.
  for (size_t i = 0; i < ports_.size(); ++i) {
    // The sender is known by its id, not by a pointer, since its port may be gone by now. A
    // receiver's link counts at arrival, the sender's at sending.
    if (ports_[i]->id_ != sender && ports_[i]->link_up_) ports_[i]->receiver_(frame);
  }
}

EthernetPort::EthernetPort(EthernetSegment& segment, std::string name,
                           EthernetSegment::FrameHandler receiver)
    : segment_(&segment),
      name_(std::move(name)),
      receiver_(std::move(receiver)),
      id_(segment.next_port_id_++) {
  segment.ports_.push_back(this);
}

EthernetPort::~EthernetPort() {
  if (segment_) std::erase(segment_->ports_, this);
}

std::chrono::nanoseconds EthernetPort::Send(std::span<const uint8_t> frame) {
  const auto line_time = EthernetSegment::LineTime(frame.size());
  if (!segment_) return line_time;
  const auto now = segment_->scheduler_.now();
  // Two 60-byte frames sent at once return 6.72 us and 13.44 us. A pulled cable does not stop this
  // clock.
  busy_until_ = std::max(busy_until_, now) + line_time;
  if (link_up_) {
    std::vector<uint8_t> padded(frame.begin(), frame.end());
    padded.resize(std::max(frame.size(), kMinEthernetFrame));
    segment_->Carry(id_, std::move(padded), busy_until_ - now);
  }
  return busy_until_ - now;
}

}  // namespace zor::sim
