// Monitor destinations: the last destination numbers of the router, each showing
// one input or one output. The signal leaves its card on a monitor bus; a monitor
// card on either side of each frame picks a bus, or a link from another monitor card.
//
// Everything here needs the router lock, except RetakeMonitorRoutes and Carriers, which take it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/fixed_vector.h"
#include "router/cards/card_set.h"
#include "router/cards/deadline.h"
#include "router/cards/monitor_layout.h"

namespace zor {

class CZORRouter;

class MonitorRouting {
 public:
  explicit MonitorRouting(CZORRouter& router);

  // Forgets all claims and timers.
  void Initialise();

  // True when `dest` is one of the last destinations and a monitor row names it.
  bool IsMonitorDest(uint16_t dest) const;

  // Whether a take of `source` on a monitor destination can be carried out.
  bool CheckMonitorRoute(uint16_t dest, uint16_t source) const;

  // The whole write-out of one executed monitor take (route, unset or stop): the
  // cards when in control, the partner destination, the route table, the pending
  // mark and the tally. A new route that cannot be made leaves the old source; one
  // that the table holds already, and that can no longer be made, is stopped.
  // An `overridden` route, which a later route of its partner in the same frame stops,
  // leaves the records as it would, but the cards and ports hear of the pair only when
  // that write-out ends, and only what the pair then holds.
  void WriteOut(uint16_t dest, uint16_t source, bool in_control, bool overridden = false);
  // The write-out of a route that the standby takes from the table of the controller in control:
  // it stores and tallies exactly that, and records the claim and the channels that the route
  // holds, as WriteOut would; it stops nothing and writes no card.
  void Adopt(uint16_t dest, uint16_t source);

  // Ends every pair held back by an overridden route, for when no write-out follows.
  void TellAllHeldBack(bool in_control);

  // Puts the table's route of a monitor destination on the cards as it stands, stopping nothing,
  // or releases the channel of an idle pair: for a controller in control that begins to set its
  // cards up, whose monitor cards come only after the crosspoint cards and the cards of the routes.
  // A route on its way, or held back, is left to its own write-out. Index 0 is the first monitor
  // destination.
  void WriteOutRoute(int index);
  // Takes again the monitor routes that run through a card that has just arrived. A monitor card
  // also has the channels of idle pairs released, so that it shows what the table says.
  void RetakeMonitorRoutes(const CDornObject& card);
  // The input and output cards whose monitor buses carry the routes of the table, each once.
  using CarrierList = FixedVector<MonitoredCard, kMaxMonitorDests>;
  CarrierList Carriers() const;

  // True while the spare path of the input's card is lent to monitoring.
  bool IsBlockedByMonitor(uint16_t input) const;
  // Stops the monitor destinations that have held such a path for too long. `now` is tb_msec64.
  void StopExpiredClaims(uint64_t now);

 private:
  // With `adopted`, stops no competitor, and writes no card.
  bool RouteMonitorDest(const MonitorDest& monitor, uint16_t source, bool in_control,
                        bool adopted = false);
  void SwitchMonitorCards(const MonitorDest& monitor, SignalPlace signal, uint16_t source,
                          bool in_control);
  bool SetupMonitoring(const MonitorDest& monitor, SignalPlace signal);
  void Unset(const MonitorDest& monitor);
  void StopPartner(const MonitorDest& monitor);
  // Without `write`, only the records learn of the claim.
  void ClaimMonitorInputCard(SignalPlace card, uint16_t dest, bool write = true);
  void ReleaseMonitorInputCard(uint16_t dest);
  bool HandOverClaim(SignalPlace card, uint16_t dest);
  void ReleaseChannels(MonitoredCard watched);
  void ReleaseIdleChannels(const CDornObject& card);
  void DarkenIfIdle(const MonitorDest& monitor);

  // A pair held back is stored untold, and both its destinations are told at the end.
  void HoldBack(const MonitorDest& monitor);
  void TellHeldBack(const MonitorDest& monitor, bool in_control);
  void TellHeldBack(uint16_t dest, bool in_control);
  void Store(uint16_t dest, uint16_t source);

  uint16_t Held(uint16_t dest) const;
  bool IsIdle(uint16_t dest) const;
  std::optional<SignalPlace> Locate(MonitorKind kind, uint16_t signal) const;
  std::optional<SignalPlace> Watched(MonitorKind kind, uint16_t dest) const;
  bool Competes(const MonitorDest& monitor, SignalPlace signal, uint16_t other) const;
  const CFrameConfig& config() const;
  uint16_t& BlockedBy(SignalPlace card) { return blocked_by_[card.frame][card.card]; }

  CZORRouter& router_;
  std::array<Deadline, kMaxMonitorDests> claim_ends_;
  struct HeldBack {
    bool routed;  // An overridden route was made, which the cards have not been given.
  };
  std::array<std::optional<HeldBack>, kMaxMonitorDests> held_back_{};
  // By input card: the monitor destination that has its spare path, 0 for none.
  std::array<std::array<uint16_t, kInputCardsPerFrame>, MAX_FRAMES> blocked_by_{};
};

}  // namespace zor
