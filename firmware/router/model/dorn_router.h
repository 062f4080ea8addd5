// A router whose cards hang on the card link. It polls one card position per step, turns arrivals
// and departures into calls of the derived router, and carries the requests by which other threads
// ask the polling thread for something. Only the card-link task polls.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "base/fixed_vector.h"
#include "net/address.h"
#include "router/cards/dorn_object.h"
#include "router/model/card_positions.h"
#include "router/router_types.h"

namespace zor {

class CDornRouter : public CardOwner {
 public:
  // In the result of PollStep, beside the polled card's own status word.
  static constexpr uint16_t kSweepEnded = 0x0004;

  // Gives every card object its link. `remote` is needed only for LinkKind::kRemote.
  void SetLink(CDornRpcClient* remote, LinkKind kind);

  // Serves the requests below, then polls the next position. Returns the card's status word, with
  // kSweepEnded after a frame's last position.
  uint16_t PollStep();

  // Sends a packet to the cards without waiting for an answer.
  bool Send(std::span<const uint8_t> packet);

  // Requests, from any thread, that the next poll step serves.
  void RequestConfigActivation();
  // Every card is set up afresh: the set-up puts at once on the cards what the table puts on air
  // (OnSetUpBegun), visits first the positions whose cards carry it (OnAirPositions), and then
  // sweeps as usual, visiting them again. A request made during a set-up starts it again.
  void RequestCardReinit() { reinit_requested_.store(true); }
  void RequestDepartureReset() { departure_reset_requested_ = true; }
  // Takes back an activation request that has not been served. Needs the configuration lock.
  void WithdrawConfigActivation() { activation_requested_ = false; }

  // Serves an activation request. A standby controller, which makes no poll steps, calls it itself.
  void ActivatePendingConfig();

  // The card object of a position; null when there is none or the grid is not yet built.
  CDornObject* GetCard(int frame, int position) const;
  uint16_t GetDepartureCount(int frame, int position) const;

  // Positions of this controller's own frame. One without a card object reads as absent.
  uint16_t GetDepartureCount(int position) const;
  bool IsCardPresent(int position) const;
  uint16_t GetCardBoardType(int position) const;
  const char* GetCardName(int position) const;
  std::optional<CardNetworkConfig> GetCardNetworkConfig(int position);
  std::optional<in_addr> GetCardAddress(int position);
  bool SetCardTrapAddress(int position, const CardIpAddress& address);
  bool SetCardTrapControl(int position, uint16_t value);

  int frame_count() const { return m_nMaxFrames; }
  int GetLocalFrame() const { return local_frame_; }
  // Arriving cards are given network settings once a configuration has been activated.
  bool network_config_due() const { return network_config_due_; }

 protected:
  struct GridPosition {
    int frame;
    int position;
  };
  // The crosspoint and monitor cards of two frames, and a card for each monitor destination.
  using PositionList = FixedVector<GridPosition, 32>;

  ~CDornRouter() = default;

  // Call when the grid is filled and both limits are set.
  void Initialise();
  void PlaceCard(int frame, int position, CDornObject& card) { grid_[frame][position] = &card; }

  // Under the configuration lock, calls ActivateConfig if that was requested. Returns whether a
  // new configuration became active.
  bool ServeActivationRequest();

  // The position that this poll step polls, in the sweep or before it.
  GridPosition poll_position() const { return polling_; }
  CDornObject& polled_card() const { return *grid_[polling_.frame][polling_.position]; }

  virtual uint8_t GetDornAddress(int position) const = 0;
  virtual bool ActivateConfig() = 0;
  // These two concern the card at poll_position().
  virtual void OnCardArrived() = 0;
  virtual void OnCardDeparted() = 0;
  // One full poll cycle has passed since a card arrived.
  virtual void OnCardsSettled() = 0;
  // The positions whose cards carry the crosspoints, the modes and the monitor routes, in the
  // order in which a set-up visits them first. Called just after every card has been forgotten.
  virtual void OnAirPositions(PositionList& positions) = 0;
  // A set-up has begun, in control: the cards may show what another controller put on them, or
  // lack what this one executed while it did not drive them.
  virtual void OnSetUpBegun() = 0;
  // Recomputes the summary of all cards' status bits.
  virtual void UpdateStatus();

  uint8_t m_nMaxDornCard = 0;
  uint8_t m_nMaxFrames = 0;
  uint8_t local_frame_ = 0;  // Also the frame's address on the card link.

 private:
  template <typename Visit>
  void ForEachCard(Visit visit);
  void InitCards();
  void ServeReinitRequest();
  void WatchPartnerLink();
  bool AdvancePollPosition();
  void CountDownToSettled(bool arrival, bool in_sweep);
  CDornObject* PresentLocalCard(int position) const;

  std::array<std::array<CDornObject*, MAX_DORN_CARD>, MAX_FRAMES> grid_{};
  std::array<std::array<uint16_t, MAX_DORN_CARD>, MAX_FRAMES> departures_{};
  CDornRpcClient* remote_ = nullptr;
  LinkKind link_kind_ = LinkKind::kNone;
  GridPosition poll_{};     // The sweep's next position.
  GridPosition polling_{};  // That of the current step.
  PositionList first_visits_;
  size_t next_first_visit_ = 0;
  uint16_t status_summary_ = 0;
  uint16_t steps_until_settled_ = 0;  // 0 while no arrival is settling.
  // What this controller's link hears of the peer's, which carries only the peer's requests.
  uint32_t partner_bytes_ = 0;
  uint32_t partner_heard_at_ = 0;  // In ms.
  bool partner_drives_ = false;    // Since this controller's last set-up.
  bool activation_requested_ = false;
  bool network_config_due_ = false;
  std::atomic<bool> reinit_requested_ = false;
  bool departure_reset_requested_ = false;
};

}  // namespace zor
