#include "syscon/protocols/vorda_roster.h"

namespace zor {
namespace {

constexpr int kFatalNaks = 7;
constexpr int kFatalUnansweredPolls = 11;
// On a crowded link a device's turn comes seldom, so a long silence needs fewer polls.
constexpr uint32_t kLongSilenceMs = 3000;
constexpr int kFatalPollsAfterLongSilence = 2;

}  // namespace

bool VordaDevice::CountNak() {
  if (++nak_count < kFatalNaks) return false;
  nak_count = 0;
  return true;
}

bool VordaDevice::HasStoppedResponding(uint32_t now) const {
  const bool long_silence = CPlatformServices::TickDiff(now, answer_tick) >= kLongSilenceMs;
  return awaiting_reply &&
         unanswered_polls >= (long_silence ? kFatalPollsAfterLongSilence : kFatalUnansweredPolls);
}

void VordaRoster::Clear() {
  for (VordaDevice& device : devices_) Remove(device);
}

bool VordaRoster::Add(int address) {
  if (address < 0 || address >= kVordaDevices || Find(address) != nullptr) return false;
  VordaDevice& device = devices_[static_cast<size_t>(address)];
  device.address = static_cast<uint8_t>(address);
  device.answer_tick = 0;
  MoveOffline(device);
  return true;
}

VordaDevice* VordaRoster::Find(int address) {
  if (address < 0 || address >= kVordaDevices) return nullptr;
  VordaDevice& device = devices_[static_cast<size_t>(address)];
  return device.on_list() ? &device : nullptr;
}

VordaDevice* VordaRoster::SendNextOffPoll(CVordaLink& link) {
  VordaDevice* const device = offline_.Advance();
  if (device == nullptr) return nullptr;
  if (device->skip_count != 0) {
    --device->skip_count;
    return nullptr;
  }
  if (!link.SendShortCommand(device->address, EVordaCommand::kOffPoll, kOffPollGapMs)) {
    return nullptr;
  }
  device->awaiting_reply = true;
  return device;
}

VordaDevice* VordaRoster::SendNextOnPoll(CVordaLink& link, int gap_ms) {
  VordaDevice* const device = online_.Advance();
  if (device == nullptr) return nullptr;
  if (!link.SendShortCommand(device->address, EVordaCommand::kOnPoll, gap_ms)) return nullptr;
  device->awaiting_reply = true;
  ++device->unanswered_polls;
  return device;
}

void VordaRoster::Rota::Remove(VordaDevice& device) {
  if (cursor == &device) cursor = devices.GetPrev(&device);
  devices.Remove(&device);
}

void VordaRoster::Remove(VordaDevice& device) {
  offline_.Remove(device);
  online_.Remove(device);
}

void VordaRoster::Move(VordaDevice& device, Rota& to, int skip_count) {
  Remove(device);
  static_cast<VordaPollState&>(device) = {.skip_count = skip_count,
                                          .answer_tick = device.answer_tick};
  to.devices.AddTail(&device);
}

}  // namespace zor
