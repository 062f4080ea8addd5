/*
 * Looks after one crosspoint card: polls its fans, supplies and temperatures, and writes its port
 * map, fan control and timing planes. ReadStatus fills readings_, and Publish copies them under a
 * guard to snapshot_, from which the getters answer. port_dests_ is loaded in Init and used by
 * both GetComplementaryDest and WritePhyMap. It holds destinations counted from 1 in two tables of
 * kPorts entries, with 0 for an unused port.
 */
#include "router/cards/xpt_card.h"

#include <algorithm>

#include "kernel/console.h"
#include "router/cards/card_registers.h"
#include "router/cards/dorn_rpc_client.h"
#include "router/config/frame_config.h"
#include "router/router_locks.h"

namespace zor {
namespace {

// REG_TYPE_XPT_STATUS.
constexpr size_t kStatusRegisters = 16;
constexpr int kFansAt = 0;
constexpr int kTemperaturesAt = 5;
// Indexed by supply. Supply 1 has its low byte in register 4 and its high byte in register 14.
constexpr int kSupplyLowBytesAt[CDornZORXpt::kSupplies] = {2, 4, 3};
constexpr int kSupplyHighBytesAt[CDornZORXpt::kSupplies] = {12, 14, 13};
constexpr int kForPartnerAt[] = {11, 15};

constexpr uint16_t kFanSpeedUnit = 8;
constexpr uint16_t kTemperatureLimit = 60;

// An index out of range gives 0, which a caller can't tell from a reading of 0.
template <typename T, size_t N>
T ElementOrZero(const std::array<T, N>& values, int index) {
  return index >= 0 && index < static_cast<int>(N) ? values[index] : 0;
}

}  // namespace

void CDornZORXpt::Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address,
                       uint8_t slot, CardOwner* owner) {
  CDornObject::Init(frame_address, frame_number, card_address, slot, owner);
  // Ids count from 1, and neighbouring cards share one. The configuration's xptCards is therefore
  // indexed with xpt_id_ - 1.
  xpt_id_ = frame_number * kXptIdsPerFrame + card_index() / kCardsPerXptId + 1;
  refresh_state_ = RefreshState::kNever;
  // Cleared first so that without an owner each port counts as unused.
  port_dests_ = {};
  if (owner_ != nullptr) config().GetXptCardRoutes(xpt_id_, port_dests_.data());
  Reset();
}

void CDornZORXpt::Reset() {
  ClearRetries();
  too_hot_ = false;
  readings_ = {};
  Publish();
}

void CDornZORXpt::Publish() {
  CardStatusGuard guard;
  snapshot_ = readings_;
}

uint8_t CDornZORXpt::GetTemperature(int sensor) const {
  return ElementOrZero(snapshot_.temperatures, sensor);
}

uint16_t CDornZORXpt::GetFanSpeed(int fan) const {
  return ElementOrZero(snapshot_.fan_speeds, fan);
}

uint16_t CDornZORXpt::GetVoltage(int supply) const {
  return ElementOrZero(snapshot_.millivolts, supply);
}

int CDornZORXpt::GetComplementaryDest(uint16_t port, uint16_t dest) const {
  if (port < 1 || port > kPorts) return -1;
  // If the two entries for a port hold 5 and 23, destination 4 returns 22 and 22 returns 4. An
  // unused partner entry gives 0 - 1 = -1, the same answer as no match.
  const int first = port_dests_[port - 1] - 1;
  const int second = port_dests_[kPorts + port - 1] - 1;
  if (first == dest) return second;
  return second == dest ? first : -1;
}

uint16_t CDornZORXpt::Poll() {
  if (phase() == Phase::kIdentify) return CDornObject::Poll();
  const bool ok = ReadStatus();
  // After a failed read the snapshot keeps the values of the last good one.
  if (ok) Publish();
  return FinishPoll(ok, "xpt");
}

bool CDornZORXpt::ReadStatus() {
  std::array<uint16_t, kStatusRegisters> status;
  if (!ReadRegisters(REG_TYPE_XPT_STATUS, 0, status)) return false;

  for (int i = 0; i < kFans; ++i) readings_.fan_speeds[i] = status[kFansAt + i] * kFanSpeedUnit;
  for (int i = 0; i < kSupplies; ++i) {
    readings_.millivolts[i] =
        JoinRegisters(status[kSupplyHighBytesAt[i]], status[kSupplyLowBytesAt[i]]);
  }
  for (int i = 0; i < kSensors; ++i) {
    readings_.temperatures[i] = static_cast<uint8_t>(status[kTemperaturesAt + i]);
    // The whole register is compared, not the byte stored above. 60 still passes and 61 sets the
    // flag, which later cooler readings leave set until Reset.
    if (status[kTemperaturesAt + i] > kTemperatureLimit) too_hot_ = true;
  }

  // Only a card that shares its crosspoint and has at least kPorts outputs passes values on. If
  // that write reports failure, the poll fails too and the new readings are not published.
  if (GetCardsPerXpt() <= 1 || GetCapability().outputs < kPorts) return true;
  return WriteToPartner(std::array{status[kForPartnerAt[0]], status[kForPartnerAt[1]]});
}

bool CDornZORXpt::WriteToPartner(std::span<const uint16_t> values) {
  // Flipping the lowest bit pairs each even address with the odd one above it, in both directions.
  const uint8_t partner = card_address_ ^ 1;
  if (is_remote()) {
    return remote_->WriteRegisters(frame_address_, partner, REG_TYPE_PARTNER_STATUS, 0, values);
  }
  DornPacket packet;
  const size_t length = CreateWriteRegistersPacket(packet, frame_address_, partner,
                                                   REG_TYPE_PARTNER_STATUS, 0, values);
  // Sent without waiting for an outcome, so true is returned even if nothing could be sent. Only
  // the remote path can report a failure.
  if (length != 0) Send({packet.data(), length}, {}, {});
  return true;
}

bool CDornZORXpt::Refresh() {
  refresh_state_ = RefreshState::kRefreshed;
  if (owner_ == nullptr) return false;
  WritePhyMap();
  WriteMonitorConfig();
  owner_->RetakeOutputs(0, owner_->GetLastOutput());
  return SetFanControl(owner_->GetXptFanControl());
}

bool CDornZORXpt::WritePhyMap() {
  const std::span<const uint16_t> dests = port_dests_;
  if (!WritePhyTable(dests.first(kPorts)) || !WritePhyTable(dests.last(kPorts))) return false;
  // The pin register is written only after both tables went through, and only if the configuration
  // gives this crosspoint inputs.
  if (config().xptCards[xpt_id_ - 1].inputs == 0) return true;
  if (WriteRegister(REG_TYPE_PIN_ENABLE, 0, 0)) return true;
  printf("REG_TYPE_PIN_ENABLE failed\n");
  return false;
}

bool CDornZORXpt::WritePhyTable(std::span<const uint16_t> dests) {
  const auto failed = [](size_t start, size_t values) {
    printf("REG_TYPE_PHY_MAP failed %d, %d\n", static_cast<int>(start), static_cast<int>(values));
    return false;
  };
  // A remote card gets the table in one call, with its unused entries.
  if (is_remote()) return WriteRegisters(REG_TYPE_PHY_MAP, 0, dests) || failed(0, dests.size());

  // A packet starts at a port that is in use, and names it by its number.
  for (size_t port = 0; port < dests.size();) {
    if (dests[port] == 0) {
      ++port;
      continue;
    }
    // Only leading unused ports are skipped. With entries 0, 0, 5, 0, 7 the packet starts at port
    // 2 and carries the 0 after the 5 along.
    const size_t count = std::min<size_t>(kTableWordsPerPacket, dests.size() - port);
    if (!WriteWords(REG_TYPE_PHY_MAP, port, dests.subspan(port, count))) {
      return failed(port, 2 * count);
    }
    port += count;
  }
  return true;
}

bool CDornZORXpt::SetFanControl(const XptFanSettings& fans) {
  // The order is that of the registers: mode in 0, speed in 1, target in 2.
  const std::array<uint16_t, 3> values = {fans.mode, static_cast<uint16_t>(fans.speed),
                                          static_cast<uint16_t>(fans.target)};
  return WriteRegisters(REG_TYPE_FAN_CONTROL, 0, values);
}

bool CDornZORXpt::WriteSettings() {
  WriteTimingPlanes();
  WriteOutputTimingPlanes(kMaxOutputs);
  WriteInputTimingPlanes();
  return WriteFixedTimingPlanes(kMaxOutputs);
}

}  // namespace zor
