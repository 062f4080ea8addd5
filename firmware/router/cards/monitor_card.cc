#include "router/cards/monitor_card.h"

#include <algorithm>

#include "router/cards/card_registers.h"
#include "router/router_locks.h"

namespace zor {
namespace {

constexpr uint16_t kKeepAliveAt = 32;  // Of REG_TYPE_STATUS.
constexpr uint16_t kReleaseAt = 1;     // Of REG_TYPE_MON_RELEASE.
// The card's timing tables end after two frames' worth of outputs.
constexpr int kKnownOutputs = MAX_FRAMES * kSignalsPerFrame;

}  // namespace

void CDornZORMonitor::Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address,
                           uint8_t slot, CardOwner* owner) {
  CDornObject::Init(frame_address, frame_number, card_address, slot, owner);
  ClearRetries();
  Reset();
}

void CDornZORMonitor::Reset() {
  CardStatusGuard guard;
  channels_ = {};
}

uint16_t CDornZORMonitor::Poll() {
  if (phase() == Phase::kIdentify) return CDornObject::Poll();
  return FinishPoll(ReadRegister(REG_TYPE_STATUS, kKeepAliveAt).has_value(), "mon");
}

bool CDornZORMonitor::Refresh() { return owner_ != nullptr && WriteMonitorConfig(); }

bool CDornZORMonitor::WriteSettings() {
  WriteTimingPlanes();
  WriteOutputTimingPlanes(kKnownOutputs);
  WriteInputTimingPlanes();
  return WriteFixedTimingPlanes(kKnownOutputs);
}

CDornZORMonitor::Result CDornZORMonitor::SetChannel(int channel, MonitoredCard watched) {
  if (channel < 0 || channel >= kChannels) return Result::kNoSuchChannel;
  CardStatusGuard guard;
  if (IsWritable()) channels_[channel] = watched;
  return Result::kDone;
}

bool CDornZORMonitor::FindChannel(MonitoredCard watched) const {
  return std::ranges::find(channels_, watched) != channels_.end();
}

CDornZORMonitor::Result CDornZORMonitor::ClearChannel(MonitoredCard watched, RegisterBatch* batch) {
  Result result = Result::kNothingToRelease;
  for (int channel = 0; channel < kChannels; ++channel) {
    if (channels_[channel] != watched) continue;
    const bool released = ReleaseChannel(channel, batch);
    if (IsWritable()) result = released ? Result::kDone : Result::kWriteRefused;
  }
  return result;
}

bool CDornZORMonitor::ReleaseChannel(int channel, RegisterBatch* batch) {
  const bool written =
      IsWritable() && WriteRegisterIfMaster(REG_TYPE_MON_RELEASE, kReleaseAt, channel + 1, batch);
  CardStatusGuard guard;
  channels_[channel] = {};
  return written;
}

}  // namespace zor
