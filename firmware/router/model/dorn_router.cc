#include "router/model/dorn_router.h"

#include <utility>

#include "base/assert.h"
#include "base/byte_order.h"
#include "kernel/console.h"
#include "kernel/time.h"
#include "kernel/trace.h"
#include "router/link/dorn_link.h"
#include "router/router_locks.h"

namespace zor {
namespace {

constexpr uint16_t kSomeCardAbsent = 0x0400;  // In the status summary.
// A controller that drives the cards polls one every few ms, and a set-up reads them busily.
constexpr std::chrono::milliseconds kPartnerSilence{1000};

}  // namespace

void CDornRouter::Initialise() {
  ZOR_ASSERT(m_nMaxDornCard < MAX_DORN_CARD);
  ZOR_ASSERT(m_nMaxFrames <= MAX_FRAMES);
  remote_ = nullptr;
  link_kind_ = LinkKind::kNone;
  InitCards();
  activation_requested_ = false;
  network_config_due_ = false;
  reinit_requested_.store(false);
  departure_reset_requested_ = false;
  status_summary_ = 0;
  departures_ = {};
}

template <typename Visit>
void CDornRouter::ForEachCard(Visit visit) {
  for (uint8_t frame = 0; frame < m_nMaxFrames; ++frame) {
    for (uint8_t position = 0; position < m_nMaxDornCard; ++position) {
      visit(*grid_[frame][position], frame, position);
    }
  }
}

// Every card is forgotten, and so arrives again and is set up afresh. Until the set-up polls a
// position, it is written to as if a card were there, so that takes reach the cards meanwhile: a
// controller that has just gained control has never polled them.
void CDornRouter::InitCards() {
  poll_ = {};
  first_visits_.clear();
  next_first_visit_ = 0;
  ForEachCard([&](CDornObject& card, uint8_t frame, uint8_t position) {
    card.Init(frame, frame, GetDornAddress(position), position, this);
    card.SetLink(remote_, link_kind_);
    card.set_awaits_visit(true);
  });
}

void CDornRouter::SetLink(CDornRpcClient* remote, LinkKind kind) {
  remote_ = remote;
  link_kind_ = kind;
  ForEachCard([&](CDornObject& card, uint8_t, uint8_t) { card.SetLink(remote, kind); });
}

void CDornRouter::RequestConfigActivation() {
  activation_requested_ = true;
  network_config_due_ = true;
}

bool CDornRouter::ServeActivationRequest() {
  if (!activation_requested_) return false;
  const ConfigGuard guard;
  return std::exchange(activation_requested_, false) && ActivateConfig();
}

void CDornRouter::ActivatePendingConfig() {
  if (ServeActivationRequest()) printf("activated new config\n");
}

// One flag, read and cleared at once, so that a request made while one is served is not lost: it
// starts the set-up again.
void CDornRouter::ServeReinitRequest() {
  if (!reinit_requested_.exchange(false)) return;
  InitCards();
  OnAirPositions(first_visits_);
  partner_bytes_ = dornPartnerBytes();
  partner_drives_ = false;
  OnSetUpBegun();
  dornClearActivity();
}

// The peer drives the cards only while it believes itself in control. When its requests stop
// after this controller has heard them since its last set-up, both have driven the cards, and the
// peer has stopped, whether it gave control up, restarted or died: so set them up again from this
// one's table. Its status may never come, or come much later.
void CDornRouter::WatchPartnerLink() {
  const uint32_t heard = dornPartnerBytes();
  const uint32_t now = tb_msec();
  if (heard != partner_bytes_) {
    partner_bytes_ = heard;
    partner_heard_at_ = now;
    partner_drives_ = true;
  } else if (partner_drives_ &&
             now - partner_heard_at_ > static_cast<uint32_t>(kPartnerSilence.count())) {
    partner_drives_ = false;
    tracePrintf(kTraceDorn, "The peer has stopped driving the cards. Set them up again\n");
    RequestCardReinit();
  }
}

uint16_t CDornRouter::PollStep() {
  ActivatePendingConfig();
  WatchPartnerLink();
  ServeReinitRequest();

  // A position visited before the sweep is polled again in it, as a card that is there.
  const bool in_sweep = next_first_visit_ >= first_visits_.size();
  polling_ = in_sweep ? poll_ : first_visits_[next_first_visit_++];
  uint16_t flags = polled_card().Poll();
  const bool changed = flags & kCardPresenceChanged;
  const bool present = flags & kCardPresent;
  if (changed && present) OnCardArrived();
  if (changed && !present) {
    OnCardDeparted();
    ++departures_[polling_.frame][polling_.position];
  }

  if (in_sweep && AdvancePollPosition()) {
    flags |= kSweepEnded;
    UpdateStatus();
  }
  if (departure_reset_requested_) {
    departure_reset_requested_ = false;
    departures_ = {};
  }
  CountDownToSettled(changed && present, in_sweep);
  return flags;
}

// Returns true when a frame's sweep has ended.
bool CDornRouter::AdvancePollPosition() {
  if (++poll_.position < m_nMaxDornCard) return false;
  poll_.position = 0;
  if (++poll_.frame >= m_nMaxFrames) poll_.frame = 0;
  return true;
}

// A full cycle of the sweep's steps; the visits before it count only as arrivals.
void CDornRouter::CountDownToSettled(bool arrival, bool in_sweep) {
  if (steps_until_settled_ > 0) {
    if (in_sweep && --steps_until_settled_ == 0) OnCardsSettled();
  } else if (arrival) {
    steps_until_settled_ = static_cast<uint16_t>(m_nMaxDornCard * m_nMaxFrames);
  }
}

void CDornRouter::UpdateStatus() {
  uint16_t summary = 0;
  ForEachCard([&](const CDornObject& card, uint8_t, uint8_t) {
    summary |= card.IsPresent() ? card.GetStatusBits() : kSomeCardAbsent;
  });
  const CardStatusGuard guard;
  status_summary_ = summary;
}

bool CDornRouter::Send(std::span<const uint8_t> packet) {
  if (link_kind_ == LinkKind::kRemote) {
    printf("CDornRouter::Send not supported\n");
    return false;
  }
  return dornTransact(packet, {}, {}, /*wait=*/false);
}

CDornObject* CDornRouter::GetCard(int frame, int position) const {
  const bool in_grid =
      frame >= 0 && frame < MAX_FRAMES && position >= 0 && position < m_nMaxDornCard;
  return in_grid ? grid_[frame][position] : nullptr;
}

CDornObject* CDornRouter::PresentLocalCard(int position) const {
  CDornObject* card = GetCard(local_frame_, position);
  return card != nullptr && card->IsPresent() ? card : nullptr;
}

uint16_t CDornRouter::GetDepartureCount(int frame, int position) const {
  return GetCard(frame, position) != nullptr ? departures_[frame][position] : 0;
}

uint16_t CDornRouter::GetDepartureCount(int position) const {
  return GetDepartureCount(local_frame_, position);
}

bool CDornRouter::IsCardPresent(int position) const {
  return PresentLocalCard(position) != nullptr;
}

uint16_t CDornRouter::GetCardBoardType(int position) const {
  const CDornObject* card = PresentLocalCard(position);
  return card != nullptr ? card->GetBoardType() : 0;
}

const char* CDornRouter::GetCardName(int position) const {
  const CDornObject* card = PresentLocalCard(position);
  return card != nullptr ? card->GetName() : "";
}

std::optional<CardNetworkConfig> CDornRouter::GetCardNetworkConfig(int position) {
  CDornObject* card = PresentLocalCard(position);
  return card != nullptr ? card->GetNetworkConfig() : std::nullopt;
}

std::optional<in_addr> CDornRouter::GetCardAddress(int position) {
  const std::optional<CardNetworkConfig> config = GetCardNetworkConfig(position);
  if (!config) return std::nullopt;
  const bool dotted = GetCard(local_frame_, position)->is_remote();
  return in_addr{(dotted ? LoadBe32 : LoadLe32)(config->address.data())};
}

bool CDornRouter::SetCardTrapAddress(int position, const CardIpAddress& address) {
  CDornObject* card = PresentLocalCard(position);
  return card != nullptr && card->SetTrapAddress(address);
}

bool CDornRouter::SetCardTrapControl(int position, uint16_t value) {
  CDornObject* card = PresentLocalCard(position);
  return card != nullptr && card->SetTrapControl(value);
}

}  // namespace zor
