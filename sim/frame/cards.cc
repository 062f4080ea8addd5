/*
 * Models how the cards of a frame react to register writes and what their registers read back.
 * Writes change a little state, such as the monitored signal, the port map or the monitor buses,
 * and later queries work out their answer from that state. An output finds its video by asking the
 * backplane for the leg that its selector names. A crosspoint card goes from a port through its
 * map to a latched source.
 */
#include "sim/frame/cards.h"

#include <utility>

#include "sim/frame/backplane.h"

namespace zor::sim {
namespace {

constexpr int kInputStatusType = 33;
constexpr int kLegStatusType = 37;
constexpr int kCrosspointStatusType = 48;
constexpr int kReleaseChannelType = 52;
constexpr int kEnablePortsType = 53;
constexpr int kPortMapType = 54;
constexpr int kSecondBlockType = 80;

constexpr int kSensorIndex = 20;
constexpr int kDoubleDensitySensorIndex = 37;
constexpr uint16_t kTemperatureLimit = 60;

constexpr uint16_t kLocked = 0x02;
constexpr int kRateShift = 3;

// One slot for each destination that a packet can name, as the lower half of a shared byte reaches
// 15 * 128 + 127 = 2047.
constexpr int kDestinations = 2048;

}  // namespace

void SignalCard::OnWrite(int type, int /*index*/, std::span<const uint16_t> values) {
  if (type == kMonitorRouteType && !values.empty()) monitored_ = values[0];
}

uint16_t SignalCard::LockStatus(Video video) const {
  // Dark video reads 0, and a rate code of 2 reads 2 << 3 | 2 = 18. Video passed in must have a
  // rate code, since it is dereferenced untested.
  return video ? kLocked | *backplane_.RateCode(*video) << kRateShift : 0;
}

uint16_t SignalCard::Sensor(int index, int first_index) const {
  if (index == first_index) return temperature;
  return index == first_index + 1 ? kTemperatureLimit : 0;
}

Video InputCard::Signal(int local) const {
  if (local >= kCardSignals || !backplane_.RateCode(first_ + local)) return std::nullopt;
  return first_ + local;
}

std::optional<int> InputCard::Number(int local) const {
  return local < kCardSignals ? std::optional(first_ + local) : std::nullopt;
}

uint16_t InputCard::Read(int type, int index) const {
  if (type == kInputStatusType) return LockStatus(Signal(index));
  return type == kStatusType ? Sensor(index, kSensorIndex) : 0;
}

std::optional<int> OutputCard::OutputAt(int local) const {
  if (local < kCardSignals) return first_ + local;
  const int second = first_ + kFrameSignals;
  // On a card whose first output is 0, local 20 is output 576 + 20 - 18 = 578. A nonzero word here
  // keeps the second block out of use.
  if (local >= model().outputs || Written(kSecondBlockType, second / kCardSignals) != 0) {
    return std::nullopt;
  }
  return second + local - kCardSignals;
}

std::optional<int> OutputCard::SelectedLeg(int local) const {
  const auto output = OutputAt(local);
  for (int leg = 0; output && leg < kLegs; ++leg) {
    if (LegSelected(*output, leg)) return leg;
  }
  return std::nullopt;
}

Video OutputCard::Signal(int local) const {
  const auto leg = SelectedLeg(local);
  return leg ? backplane_.Leg(*OutputAt(local), *leg) : std::nullopt;
}

uint16_t OutputCard::Read(int type, int index) const {
  if (type == kStatusType) {
    if (index < model().outputs) return LockStatus(Signal(index));
    return Sensor(index, model().outputs > kCardSignals ? kDoubleDensitySensorIndex : kSensorIndex);
  }
  if (type != kLegStatusType) return 0;
  // For each block a row of main legs, then a row of redundant ones.
  const int row = index / kCardSignals;
  // Index 40 is row 2, column 4: the main leg of local output 22. Index 58 is row 3 and gives the
  // next leg of that output, wrapping from leg 2 to 0.
  const auto output = OutputAt(row / 2 * kCardSignals + index % kCardSignals);
  if (!output) return 0;
  return LockStatus(backplane_.Leg(*output, (Backplane::MainLeg(*output) + row % 2) % kLegs));
}

CrosspointCard::CrosspointCard(const CardModel& model, Mac mac, int leg)
    : Card(model, mac), leg_(leg), sources_(kDestinations) {}

std::optional<int> CrosspointCard::SourceOf(int port) const {
  const auto [first, second] = map_[port];
  // The map counts destinations from 1 so that 0 can mean none; hence the - 1 for sources_ and
  // legs.
  if (first == 0) return std::nullopt;
  // A shared port follows the destination that has its leg enabled.
  if (second == 0 || LegEnabled(first - 1, leg_)) return sources_[first - 1];
  return LegEnabled(second - 1, leg_) ? sources_[second - 1] : std::nullopt;
}

void CrosspointCard::OnWrite(int type, int index, std::span<const uint16_t> values) {
  if (type != kPortMapType && type != kEnablePortsType) return;
  // Identification only marks the map, and the first write after it does the clearing, so the
  // packets that follow add up in one map.
  if (std::exchange(next_map_is_stale_, false)) next_map_ = {};
  if (type == kEnablePortsType) {
    map_ = next_map_;
    return;
  }
  // Second destinations come in later packets, over the same indexes.
  for (size_t i = 0; i + 1 < values.size() && index < kFrameSignals; i += 2, ++index) {
    const int dest = values[i] * 256 + values[i + 1];
    auto& [first, second] = next_map_[index];
    // Values 1 and 44 make 300, which is destination 299 from 0. Skipping a repeat of the first
    // keeps a packet sent twice from making the port a shared one.
    if (dest != 0 && dest <= kDestinations && dest != first) (first == 0 ? first : second) = dest;
  }
}

uint16_t CrosspointCard::Read(int type, int index) const {
  constexpr int kFan = 4000 / 8;
  constexpr int k1V2 = 1204, k3V3 = 3298, k2V5 = 2502;
  const int t = temperature;
  // Indexes 2 to 4 hold low bytes and 12 to 14 the matching high ones: 1204 reads as 180 and 4.
  const int status[] = {kFan, kFan, k1V2 % 256, k3V3 % 256, k2V5 % 256, t,          t,          t,
                        t,    t,    t,          0,          k1V2 / 256, k3V3 / 256, k2V5 / 256, 0};
  return type == kCrosspointStatusType && index < std::ssize(status) ? status[index] : 0;
}

void MonitorCard::OnWrite(int type, int index, std::span<const uint16_t> values) {
  if (values.empty()) return;
  // Monitor outputs alternate between the two cards of a frame.
  if (type == kMonitorRouteType && index / 2 < kChannels) buses_[index / 2] = values[0] % 256;
  // Released channels count from 1, whereas routing indexes 2 and 3 both mean buses_[1].
  if (type == kReleaseChannelType && values[0] >= 1 && values[0] <= kChannels) {
    buses_[values[0] - 1].reset();
  }
}

}  // namespace zor::sim
