#include "router/cards/io_card.h"

#include <utility>

#include "board/switch/bcm5324.h"
#include "kernel/time.h"
#include "router/cards/card_registers.h"
#include "router/router_locks.h"

namespace zor {
namespace {

constexpr uint16_t kDefaultLimit = 60;
constexpr uint16_t kAssumeTheWorst = 250;

}  // namespace

uint16_t IoCard::PollBlocks(const char* kind) {
  if (phase() == Phase::kIdentify) return CDornObject::Poll();
  const bool first = phase() == Phase::kFirstBlock;
  const bool ok = first ? ReadFirstBlock() : ReadSecondBlock();
  set_phase(first ? Phase::kSecondBlock : Phase::kFirstBlock);
  if (ok) Publish();
  return FinishPoll(ok, kind);
}

void IoCard::Publish() {
  CardStatusGuard guard;
  shown_temperature_ = temperature_;
  CopySnapshot();
}

uint16_t IoCard::UpdateStatus(bool ok) { return StatusWithAlarm(ok, alarm_); }

uint16_t IoCard::FirstSignal() const {
  return frame_number_ * kSignalsPerFrame + card_index() * kSignalsPerCard;
}

void IoCard::ResetTemperature() {
  temperature_ = 0;
  limit_ = card_limit_ = kDefaultLimit;
  over_limit_ = false;
  alarm_ = false;
}

void IoCard::NoteTemperature(uint16_t reading) {
  read_at_ = tb_msec();
  limit_ = configured_limit_ != 0 ? configured_limit_ : card_limit_;

  if (reading < limit_) {
    temperature_ = reading;
    over_limit_ = false;
    if (owner_ != nullptr && reading <= limit_ - owner_->GetFanTolerance()) alarm_ = false;
  } else if (std::exchange(over_limit_, true)) {
    temperature_ = reading;
    alarm_ = true;
  }
}

bool IoCard::ReadTemperatureLimit(uint16_t index) {
  std::array<uint16_t, 2> values;
  if (!ReadRegisters(REG_TYPE_STATUS, index, values)) return false;
  const auto [temperature, limit] = values;
  temperature_ = temperature;
  limit_ = card_limit_ = limit != 0 ? limit : kDefaultLimit;
  if (temperature_ >= limit_) alarm_ = true;
  return true;
}

void IoCard::GetTemperatureAndTime(uint16_t* temperature, uint32_t* time) const {
  if (temperature == nullptr || time == nullptr) return;
  *time = read_at_;
  if (IsPresent()) {
    *temperature = alarm_ || shown_temperature_ == 0 ? kAssumeTheWorst : shown_temperature_;
    return;
  }
  // Its Ethernet link gives away a card that is fitted but does not answer.
  const auto port = bcm_find_card_port(slot_);
  *temperature = port && bcm_port_link_up(*port) ? kAssumeTheWorst : 0;
}

}  // namespace zor
