#include "router/cards/monitor_routing.h"

#include <algorithm>

#include "base/fixed_vector.h"
#include "kernel/time.h"
#include "kernel/trace.h"
#include "router/cards/card_registers.h"
#include "router/model/zor_router.h"
#include "router/ports/protocol_task.h"
#include "router/router_locks.h"
#include "services/log/fc_logger.h"

namespace zor {
namespace {

constexpr auto kClaimLength = 300s;
constexpr auto kStopRetry = 10s;
constexpr uint8_t kFirstWins = 1;  // Of the monitoring take options.

// What a monitor row may show.
enum Reach : uint32_t { kNotDefined = 0, kLocal = 2, kGlobalNotLocal = 3 };

// Added to the bus number for an output beyond the first frame's worth.
constexpr uint16_t kHighOutput = 256;

// Cards belong to the two sides in alternating runs of this many.
constexpr int kCardsPerRun = 8;

int SideOf(SignalPlace signal) { return signal.card / kCardsPerRun % 2; }

uint16_t BusOf(MonitorKind kind, SignalPlace signal) {
  const int on_side = signal.card / (2 * kCardsPerRun) * kCardsPerRun + signal.card % kCardsPerRun;
  return (kind == MonitorKind::kOutput ? kFirstOutputCardBus : 0) + on_side;
}

uint16_t LinkBus(uint16_t first_bus, MonitorKind kind, int link) {
  return first_bus + 2 * link + (kind == MonitorKind::kOutput);
}

// A signal on the destination's own side of frame 0 needs no link between monitor cards.
bool IsDirect(const MonitorDest& monitor, SignalPlace signal) {
  return signal.frame == 0 && SideOf(signal) == monitor.side();
}

const CFrameConfig::MonitorRows& RowsOf(const CFrameConfig& config, MonitorKind kind) {
  return kind == MonitorKind::kInput ? config.inputMonitors : config.outputMonitors;
}

uint32_t ReachOf(const CFrameConfig& config, const MonitorDest& monitor) {
  return RowsOf(config, monitor.kind)[monitor.output()].card;
}

// The rows of one reach share out the links in their order, a row of each side to a link.
int LinkOf(const CFrameConfig& config, const MonitorDest& monitor) {
  const auto earlier = std::span(RowsOf(config, monitor.kind)).first(monitor.row);
  return static_cast<int>(
      std::ranges::count(earlier, ReachOf(config, monitor), &CFrameConfig::MonitorRow::card) / 2);
}

// Whether the row of `monitor`, of that reach, may show a signal that lies at `signal`.
bool Reaches(uint32_t reach, const MonitorDest& monitor, SignalPlace signal) {
  switch (reach) {
    case kNotDefined:
      return false;
    case kLocal:
      return IsDirect(monitor, signal);
    case kGlobalNotLocal:
      return !IsDirect(monitor, signal);
    default:
      return true;
  }
}

MonitoredCard CardOf(MonitorKind kind, SignalPlace signal) {
  return {kind, signal.card, signal.frame};
}

}  // namespace

MonitorRouting::MonitorRouting(CZORRouter& router) : router_(router) {}

void MonitorRouting::Initialise() {
  // A pair held back between two writes of one frame is told now what it holds, by the numbers of
  // the configuration that it was held back in; the cards are set up again after an activation.
  const int first_dest = config().outputSize - config().monitorDestCount;
  for (int index = 0; index < kMaxMonitorDests; ++index) {
    const auto dest = static_cast<uint16_t>(first_dest + index);
    if (held_back_[index]) takeUpdateAllPorts({&dest, 1}, kVideoLevelMask);
  }
  claim_ends_ = {};
  blocked_by_ = {};
  held_back_ = {};
}

const CFrameConfig& MonitorRouting::config() const { return router_.ActiveConfig(); }

// A row that names an ordinary output leaves it one: it is switched, and stopped by no partner.
bool MonitorRouting::IsMonitorDest(uint16_t dest) const {
  return FindMonitorDest(config(), dest).has_value();
}

std::optional<SignalPlace> MonitorRouting::Locate(MonitorKind kind, uint16_t signal) const {
  const CardSet& cards = router_.cards();
  return kind == MonitorKind::kInput ? cards.FindInputCard(signal) : cards.FindOutputCard(signal);
}

// Where the signal lies that a monitor destination now shows.
std::optional<SignalPlace> MonitorRouting::Watched(MonitorKind kind, uint16_t dest) const {
  TSrcDest source = kNoSource;
  if (!router_.multi_master().GetXpt(dest, kVideoLevelMask, &source)) return std::nullopt;
  return Locate(kind, source);
}

// A card has one monitor bus, so it cannot show two of its signals at once. A row that names an
// ordinary output takes no part: that output's source is on a crosspoint, not on the bus.
bool MonitorRouting::Competes(const MonitorDest& monitor, SignalPlace signal,
                              uint16_t other) const {
  if (other == monitor.dest || !IsMonitorDest(other)) return false;
  const auto watched = Watched(monitor.kind, other);
  return watched && watched->OnSameCard(signal) && watched->local != signal.local;
}

bool MonitorRouting::CheckMonitorRoute(uint16_t dest, uint16_t source) const {
  if (!IsMonitorDest(dest)) return false;
  if (source == kNoSource) return true;

  const auto monitor = FindMonitorDest(config(), dest);
  const uint32_t reach = monitor ? ReachOf(config(), *monitor) : kNotDefined;
  const auto signal = monitor ? Locate(monitor->kind, source) : std::nullopt;
  if (monitor && !signal) return false;
  if (reach == kNotDefined) {
    tracePrintf(kTraceTake, "Error!!! Monitor Dest Type = MON_DEST_NOT_DEFINED for <%d>\n", dest);
    return false;
  }
  if (reach == kLocal && !IsDirect(*monitor, *signal)) {
    tracePrintf(kTraceTake,
                "Error!!! Monitor Dest Type = MON_DEST_LOCAL && route_type != MON_ROUTE_DIRECT\n");
    return false;
  }
  if (reach == kGlobalNotLocal && IsDirect(*monitor, *signal)) {
    tracePrintf(kTraceTake,
                "Error!!! Monitor Dest Type = MON_DEST_GLOBAL_NOT_LOCAL && route_type = "
                "MON_ROUTE_DIRECT\n");
    return false;
  }

  if (config().monitoringTakeOptions != kFirstWins) return true;
  for (const auto& row : RowsOf(config(), monitor->kind)) {
    if (Competes(*monitor, *signal, row.destination)) {
      tracePrintf(kTraceTake, "Monitoring Options configured as first_wins\n");
      return false;
    }
  }
  return true;
}

// ---- The write-out.

uint16_t MonitorRouting::Held(uint16_t dest) const {
  return router_.multi_master().route_table().GetRouteEntry(dest, kVideoLevel);
}

// A destination that is no monitor destination shows nothing here either.
bool MonitorRouting::IsIdle(uint16_t dest) const {
  const uint16_t held = Held(dest);
  return !IsMonitorDest(dest) || held == kNoSource || held == kInvalidSrcDest;
}

void MonitorRouting::WriteOut(uint16_t dest, uint16_t source, bool in_control, bool overridden) {
  const DestValue written[] = {{dest, source}};
  const auto monitor = FindMonitorDest(config(), dest);
  if (monitor && overridden) HoldBack(*monitor);
  if (source == kInvalidSrcDest) {
    ReleaseMonitorInputCard(dest);
  } else if (source == kNoSource) {
    if (monitor) Unset(*monitor);
  } else if (monitor && RouteMonitorDest(*monitor, source, in_control && !overridden)) {
    if (overridden) held_back_[monitor->index]->routed = true;
    StopPartner(*monitor);
  } else if (const uint16_t held = Held(dest); monitor && held == source) {
    // A route that the table holds already, replayed at start-up or when the cards are set up
    // again, that can no longer be made holds nothing.
    ReleaseMonitorInputCard(dest);
    source = kInvalidSrcDest;
  } else {
    source = held;  // A new take that cannot be made leaves the old route.
  }
  Store(dest, source);
  if (monitor && source == kInvalidSrcDest) DarkenIfIdle(*monitor);
  router_.multi_master().ChangesWritten(kVideoLevel, written);
  if (monitor && !overridden) TellHeldBack(*monitor, in_control);
}

// The pair is stored as each route leaves it, so that what the routes leave behind, such as claims,
// channels and stopped rivals, is what it would be had each been written and told.
void MonitorRouting::HoldBack(const MonitorDest& monitor) {
  for (const uint16_t dest : {monitor.dest, monitor.partner()}) {
    const auto index = MonitorIndex(config(), dest);
    if (index && !held_back_[*index]) held_back_[*index] = HeldBack{false};
  }
}

void MonitorRouting::TellHeldBack(const MonitorDest& monitor, bool in_control) {
  for (const uint16_t dest : {monitor.dest, monitor.partner()}) TellHeldBack(dest, in_control);
}

// The other reference's writer may be between the two routes of a pair, which it then ends itself.
void MonitorRouting::TellAllHeldBack(bool in_control) {
  const int first_dest = config().outputSize - config().monitorDestCount;
  const CZorMultiMasterRouter& takes = router_.multi_master();
  for (int index = 0; index < kMaxMonitorDests; ++index) {
    const auto dest = static_cast<uint16_t>(first_dest + index);
    const auto monitor = FindMonitorDest(config(), dest);
    const bool awaited = monitor && (takes.AwaitsWrite(kVideoLevel, dest) ||
                                     takes.AwaitsWrite(kVideoLevel, monitor->partner()));
    if (held_back_[index] && !awaited) TellHeldBack(dest, in_control);
  }
}

void MonitorRouting::TellHeldBack(uint16_t dest, bool in_control) {
  const auto index = MonitorIndex(config(), dest);
  if (!index || !held_back_[*index]) return;
  const HeldBack held = *std::exchange(held_back_[*index], std::nullopt);
  // Its partner's route could not be made, or was none, and so did not stop it: the cards are
  // given it now.
  const auto monitor = FindMonitorDest(config(), dest);
  if (held.routed && monitor && !IsIdle(dest)) RouteMonitorDest(*monitor, Held(dest), in_control);
  // Told even if it holds what it held before: a port that was still to tell an earlier change of
  // it reads the table when it does, and may have read the route that was held back.
  takeUpdateAllPorts({&dest, 1}, kVideoLevelMask);
}

void MonitorRouting::Store(uint16_t dest, uint16_t source) {
  const auto index = MonitorIndex(config(), dest);
  if (index && held_back_[*index]) {
    router_.writer().Store(dest, source);
  } else {
    router_.writer().StoreAndTally(dest, source);
  }
}

// The channels that a route holds are known only from what this controller routed while it could
// write to the monitor card, so a pair that has been stopped may still be shown there: a card that
// arrived has forgotten them until its routes are taken again, and a controller that started or
// gained control may never have routed them. A pair that shows nothing has its own channel
// released, whatever is known of it.
void MonitorRouting::DarkenIfIdle(const MonitorDest& monitor) {
  if (!IsIdle(monitor.dest) || !IsIdle(monitor.partner())) return;
  router_.cards()[0].monitors[monitor.side()].ReleaseChannel(monitor.output() / 2);
}

void MonitorRouting::Adopt(uint16_t dest, uint16_t source) {
  const DestValue written[] = {{dest, source}};
  const auto monitor = FindMonitorDest(config(), dest);
  if (!monitor || !RouteMonitorDest(*monitor, source, /*in_control=*/false, /*adopted=*/true)) {
    // No source, stopped, or a route that this controller could not make: it holds nothing.
    ReleaseMonitorInputCard(dest);
  }
  Store(dest, source);
  router_.multi_master().ChangesWritten(kVideoLevel, written);
  if (monitor) TellHeldBack(*monitor, /*in_control=*/false);
}

void MonitorRouting::Unset(const MonitorDest& monitor) {
  tracePrintf(kTraceTake, "Monitor dest %d request to unset\n", monitor.dest);
  router_.cards()[0].monitors[monitor.side()].ReleaseChannel(monitor.output() / 2);
  ReleaseMonitorInputCard(monitor.dest);
  StopPartner(monitor);
}

void MonitorRouting::StopPartner(const MonitorDest& monitor) {
  const uint16_t partner = monitor.partner();
  if (!IsMonitorDest(partner)) return;
  ReleaseMonitorInputCard(partner);
  Store(partner, kNoSource);
  GetLogger().Print("FC: Stop Monitor D=%d\n", partner);
}

bool MonitorRouting::RouteMonitorDest(const MonitorDest& monitor, uint16_t source, bool in_control,
                                      bool adopted) {
  const auto signal = Locate(monitor.kind, source);
  // A take was checked against the row's reach when it was accepted; a route replayed from the
  // table, which may come from the route memory or an older configuration, was not.
  if (!signal || !Reaches(ReachOf(config(), monitor), monitor, *signal)) return false;
  if (!IsDirect(monitor, *signal) && LinkOf(config(), monitor) >= kMonitorLinks) return false;
  if (!adopted && !SetupMonitoring(monitor, *signal)) return false;

  CardSet& cards = router_.cards();
  const bool is_input = monitor.kind == MonitorKind::kInput;
  if (is_input && BlockedBy(*signal) != monitor.dest) ReleaseMonitorInputCard(monitor.dest);

  CDornObject& card =
      is_input ? static_cast<CDornObject&>(cards.InputCard(*signal)) : cards.OutputCard(*signal);
  if (in_control) card.WriteRegisterIfMaster(REG_TYPE_MON_ROUTE, monitor.output(), signal->local);
  SwitchMonitorCards(monitor, *signal, source, in_control);

  if (is_input && cards.InputCard(*signal).IsRedOrMon()) {
    ClaimMonitorInputCard(*signal, monitor.dest, /*write=*/in_control);
  }
  return true;
}

// Makes way for a new route: the last take wins, unless the configuration says the first does.
bool MonitorRouting::SetupMonitoring(const MonitorDest& monitor, SignalPlace signal) {
  for (const auto& row : RowsOf(config(), monitor.kind)) {
    if (!Competes(monitor, signal, row.destination)) continue;
    if (config().monitoringTakeOptions == kFirstWins) {
      tracePrintf(kTraceTake, "Monitoring options configured as first_wins\n");
      return false;
    }
    Store(row.destination, kInvalidSrcDest);
    ReleaseChannels(CardOf(monitor.kind, signal));
    if (const auto stopped = FindMonitorDest(config(), row.destination)) DarkenIfIdle(*stopped);
  }
  return true;
}

// Leads the signal across to the destination's side of its frame, and then down to frame 0.
void MonitorRouting::SwitchMonitorCards(const MonitorDest& monitor, SignalPlace signal,
                                        uint16_t source, bool in_control) {
  const bool high = monitor.kind == MonitorKind::kOutput && source >= kSignalsPerFrame;
  const uint16_t xpt_source = high ? source - kSignalsPerFrame : source;
  const int link = LinkOf(config(), monitor);
  uint16_t bus = BusOf(monitor.kind, signal);
  FixedVector<DestValue, 2> crosspoints;

  const auto hop = [&](int frame, int side, int output, uint16_t first_bus_onward) {
    CDornZORMonitor& card = router_.cards()[frame].monitors[side];
    if (in_control) {
      card.WriteRegisterIfMaster(REG_TYPE_MON_ROUTE, output, bus | (high ? kHighOutput : 0));
    }
    card.SetChannel(output / 2, CardOf(monitor.kind, signal));
    if (frame == signal.frame) {
      crosspoints.push_back({static_cast<TSrcDest>(kTopMonitorOutput - output), xpt_source});
    }
    bus = LinkBus(first_bus_onward, monitor.kind, link);
  };

  if (const int side = SideOf(signal); side != monitor.side()) {
    hop(signal.frame, side, kFirstCrossSideOutput + 2 * link + side, kFirstCrossSideBus);
  }
  for (int frame = signal.frame; frame >= 0; --frame) {
    hop(frame, monitor.side(), monitor.output(), kFirstCrossFrameBus);
  }
  if (in_control) router_.writer().SendCrosspoints(crosspoints);
}

void MonitorRouting::ReleaseChannels(MonitoredCard watched) {
  for (int frame = 0; frame < MAX_FRAMES; ++frame) {
    for (CDornZORMonitor& card : router_.cards()[frame].monitors) card.ClearChannel(watched);
  }
}

void MonitorRouting::RetakeMonitorRoutes(const CDornObject& card) {
  RouterGuard guard;
  const uint8_t kinds = card.GetCapability().kind;
  if (kinds & CardCapability::kMonitor) ReleaseIdleChannels(card);
  for (MonitorKind kind : {MonitorKind::kInput, MonitorKind::kOutput}) {
    const bool is_carrier =
        kinds & (kind == MonitorKind::kInput ? CardCapability::kInput : CardCapability::kOutput);
    for (const auto& row : RowsOf(config(), kind)) {
      // An idle destination is left alone: replayed, its "no source" would stop its partner.
      const auto watched = Watched(kind, row.destination);
      if (!watched) continue;
      const bool carries =
          is_carrier && watched->frame == card.frame_number() && watched->card == card.card_index();
      if (carries || kinds & CardCapability::kMonitor) {
        router_.multi_master().Retake(row.destination, kVideoLevel);
      }
    }
  }
}

void MonitorRouting::WriteOutRoute(int index) {
  if (index < 0 || index >= kMaxMonitorDests) return;
  const auto dest = static_cast<uint16_t>(config().outputSize - config().monitorDestCount + index);
  const auto monitor = FindMonitorDest(config(), dest);
  const CZorMultiMasterRouter& takes = router_.multi_master();
  if (!monitor || held_back_[index] || takes.AwaitsWrite(kVideoLevel, dest) ||
      takes.AwaitsWrite(kVideoLevel, monitor->partner())) {
    return;
  }
  if (IsIdle(dest)) {
    DarkenIfIdle(*monitor);
  } else {
    RouteMonitorDest(*monitor, Held(dest), /*in_control=*/true, /*adopted=*/true);
  }
}

MonitorRouting::CarrierList MonitorRouting::Carriers() const {
  RouterGuard guard;
  CarrierList carriers;
  for (MonitorKind kind : {MonitorKind::kInput, MonitorKind::kOutput}) {
    for (const auto& row : RowsOf(config(), kind)) {
      const auto watched =
          IsMonitorDest(row.destination) ? Watched(kind, row.destination) : std::nullopt;
      if (watched && std::ranges::find(carriers, CardOf(kind, *watched)) == carriers.end()) {
        carriers.push_back(CardOf(kind, *watched));
      }
    }
  }
  return carriers;
}

// A monitor card keeps its channels whoever drives it. A pair that was released or stopped while
// this controller did not drive the card, or while the card was away, has left its channel showing
// what it last showed, and a replayed route would not correct that, since neither has one.
void MonitorRouting::ReleaseIdleChannels(const CDornObject& card) {
  const int first_dest = config().outputSize - config().monitorDestCount;
  for (int index = 0; index < kMaxMonitorDests; index += 2) {
    std::optional<MonitorDest> shown;
    bool idle = true;
    for (const int in_pair : {index, index + 1}) {
      const auto monitor = FindMonitorDest(config(), static_cast<uint16_t>(first_dest + in_pair));
      if (!monitor) continue;
      shown = monitor;
      idle = idle && !Watched(monitor->kind, monitor->dest);
    }
    CDornZORMonitor* const channel_card =
        shown ? &router_.cards()[0].monitors[shown->side()] : nullptr;
    if (idle && channel_card == &card) channel_card->ReleaseChannel(shown->output() / 2);
  }
}

// ---- Claims on the spare path of an input card.

void MonitorRouting::ClaimMonitorInputCard(SignalPlace card, uint16_t dest, bool write) {
  const auto index = MonitorIndex(config(), dest);
  if (config().redundantXpts != CFrameConfig::kRedundancyAuto || !index) return;
  // A destination that loses the claim must not be stopped when its time would have been up.
  if (const auto previous = MonitorIndex(config(), BlockedBy(card)); previous && BlockedBy(card)) {
    claim_ends_[*previous].Clear();
  }
  router_.cards().InputCard(card).ClaimForMonitor(dest, nullptr, write);
  BlockedBy(card) = dest;
  claim_ends_[*index].Start(tb_msec64(), kClaimLength);
}

void MonitorRouting::ReleaseMonitorInputCard(uint16_t dest) {
  for (uint8_t frame = 0; frame < MAX_FRAMES; ++frame) {
    for (uint8_t index = 0; index < kInputCardsPerFrame; ++index) {
      const SignalPlace card = {frame, index, 0};
      if (BlockedBy(card) != dest || dest == 0 || HandOverClaim(card, dest)) continue;
      // The card object forgets its claim when it is reset; the block goes all the same.
      router_.cards().InputCard(card).ReleaseFromMonitor(dest);
      BlockedBy(card) = 0;
      ReleaseChannels(CardOf(MonitorKind::kInput, card));
    }
  }
  if (const auto index = MonitorIndex(config(), dest)) claim_ends_[*index].Clear();
}

// Another destination that shows the same input keeps its picture for the rest of the claim.
bool MonitorRouting::HandOverClaim(SignalPlace card, uint16_t dest) {
  const auto from = MonitorIndex(config(), dest);
  for (const auto& row : config().inputMonitors) {
    const auto to = MonitorIndex(config(), row.destination);
    const auto watched = Watched(MonitorKind::kInput, row.destination);
    if (row.destination == dest || !from || !to || !watched || !watched->OnSameCard(card)) continue;
    Deadline ends = claim_ends_[*from];
    if (!ends.running()) ends.Start(tb_msec64(), 0ms);  // It has just expired.
    ClaimMonitorInputCard(card, row.destination);
    claim_ends_[*to] = ends;
    return BlockedBy(card) != dest;
  }
  return false;
}

bool MonitorRouting::IsBlockedByMonitor(uint16_t input) const {
  const auto place = router_.cards().FindInputCard(input);
  return place && blocked_by_[place->frame][place->card] != 0;
}

void MonitorRouting::StopExpiredClaims(uint64_t now) {
  const int first_dest = config().outputSize - config().monitorDestCount;
  for (int index = 0; index < kMaxMonitorDests; ++index) {
    if (!claim_ends_[index].Passed(now)) continue;
    const auto dest = static_cast<TSrcDest>(first_dest + index);
    // A locked destination refuses the take; it is stopped once it is unlocked.
    if (!IsMonitorDest(dest) ||
        router_.multi_master().TakeOwnChange(dest, kInvalidSrcDest, kVideoLevel)) {
      claim_ends_[index].Clear();
    } else {
      claim_ends_[index].Start(now, kStopRetry);
    }
  }
}

}  // namespace zor
