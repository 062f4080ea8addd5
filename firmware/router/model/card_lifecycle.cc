// What the router does when a card arrives or departs, and what it can tell of its cards.
#include <algorithm>
#include <utility>

#include "base/assert.h"
#include "base/byte_order.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/trace.h"
#include "router/fault_hooks.h"
#include "router/model/product_table.h"
#include "router/model/zor_router.h"
#include "router/router_locks.h"
#include "services/log/fc_logger.h"
#include "services/network_settings.h"

namespace zor {
namespace {

CardIpAddress Dotted(in_addr address) {
  CardIpAddress bytes;
  StoreBe32(bytes.data(), address.s_addr);
  return bytes;
}

void Announce(const char* event, int frame, int position) {
  static constexpr char kFormat[] = "Card %s @ frame %d slot %d (%x)\n";
  const unsigned address = PHYSICAL_MAP[position].address;
  tracePrintf(kTraceDorn, kFormat, event, frame + 1, position + 1, address);
  GetLogger().Print(kFormat, event, frame + 1, position + 1, address);
}

const CDornObject* SensorAt(const CDornRouter& router, int nFrame, int nCard) {
  ZOR_ASSERT(nCard < MAX_DORN_CARD && nFrame < MAX_ZOR_FRAMES);
  return router.GetCard(nFrame, nCard);
}

}  // namespace

uint8_t CZORRouter::GetDornAddress(int CardNumber) const {
  ZOR_ASSERT_AS(CardNumber >= 0 && CardNumber < std::ssize(PHYSICAL_MAP),
                "CardNumber < sizeof (PHYSICAL_MAP)");
  return PHYSICAL_MAP[CardNumber].address;
}

bool CZORRouter::IdentifyProduct() {
  CDornObject& card = polled_card();
  if (card.IsCapabilityValid()) {
    tracePrintf(kTraceDorn, "Card @ 0x%x has reported valid capability\n",
                static_cast<unsigned>(poll_position().position));
    return true;
  }
  const Product* product = FindProduct(card.GetBoardType());
  if (product == nullptr) {
    printf("Couldnt identify product. Board type = %d\n", card.GetBoardType());
    return false;
  }
  card.SetCapability(product->capability);
  card.SetName(product->name);
  return true;
}

void CZORRouter::OnCardArrived() {
  const auto [frame, position] = poll_position();
  CDornObject& card = polled_card();
  Announce("Arrived", frame, position);
  card.Reset();
  if (frame == GetLocalFrame()) {
    if (network_config_due()) {
      SendCardNetworkConfig();
      card.WriteSettings();
    }
    router_faults.card_presence(position + 1, true);
  }
  card.Refresh();
  if (ActiveConfig().monitorCard) monitors_.RetakeMonitorRoutes(card);
}

void CZORRouter::OnCardDeparted() {
  const auto [frame, position] = poll_position();
  const CardPosition& slot = PHYSICAL_MAP[position];
  Announce("Departed", frame, position);
  card_server_.ResetCard(frame, slot.address);
  if (slot.kind == SlotKind::kCrosspoint) cards_[frame].xpts[slot.index].SetDeparted();
  polled_card().Reset();
  if (frame == GetLocalFrame()) router_faults.card_presence(position + 1, false);
}

// The crosspoint cards re-take every output, source and mode; the cards that carry the monitor
// routes put them on their buses again; and the monitor cards, which come last, show them, the
// routes of other frames too, and release the channels of idle pairs.
void CZORRouter::OnAirPositions(PositionList& positions) {
  const auto add = [&](SlotKind kind, auto wanted) {
    for (int frame = 0; frame < frame_count(); ++frame) {
      for (int position = 0; position < m_nMaxDornCard; ++position) {
        const CardPosition& slot = PHYSICAL_MAP[position];
        if (slot.kind == kind && wanted(frame, slot.index)) positions.push_back({frame, position});
      }
    }
  };
  const auto any = [](int, int) { return true; };
  add(SlotKind::kCrosspoint, any);
  if (!ActiveConfig().monitorCard) return;
  const MonitorRouting::CarrierList carriers = monitors_.Carriers();
  for (const auto& [kind, slot_kind] : {std::pair{MonitorKind::kInput, SlotKind::kInput},
                                        std::pair{MonitorKind::kOutput, SlotKind::kOutput}}) {
    const MonitorKind monitor_kind = kind;  // A lambda cannot capture a structured binding.
    add(slot_kind, [&](int frame, int index) {
      const MonitoredCard card = {monitor_kind, static_cast<uint8_t>(index),
                                  static_cast<uint8_t>(frame)};
      return std::ranges::find(carriers, card) != carriers.end();
    });
  }
  add(SlotKind::kMonitor, any);
}

// The crosspoint and monitor cards re-take every route as they arrive, but a re-take waits for the
// start of its reference's cycle, and the cards come one after another.
void CZORRouter::OnSetUpBegun() {
  if (!IsInControl()) return;
  writer_.WriteOutTable();
  // Only its arrival sets a card up, and the sweep may reach a double-density card, blank since
  // it was fitted while no controller drove the cards, many seconds from now.
  for (int frame = 0; frame < frame_count(); ++frame) {
    for (CDornZOROutput& card : cards_[frame].outputs) {
      if (!IsInControl()) return;
      card.SwitchSecondBlockOn();
    }
  }
  // A route at a time, as the write-out does, so that live takes need not wait for them all.
  for (int index = 0; index < kMaxMonitorDests; ++index) {
    const RouterGuard guard;
    if (!IsInControl() || !ActiveConfig().monitorCard) return;
    monitors_.WriteOutRoute(index);
  }
}

void CZORRouter::SendCardNetworkConfig() {
  const auto [frame, position] = poll_position();
  CardNetworkConfig network =
      GetCardNetworkSettings(static_cast<uint8_t>(frame), static_cast<uint8_t>(position));
  if (network.address == CardIpAddress{}) return;
  network.gateway = ActiveConfig().cardGateway;
  polled_card().SetNetworkConfig(network);
}

CardNetworkConfig CZORRouter::GetCardNetworkSettings(uint8_t frame, uint8_t card) {
  const uint8_t address = card <= kControllerPosition ? GetDornAddress(card) : card;
  CardNetworkConfig network{.address = {},
                            .mask = Dotted(GetInterfaceMask(kCardNetworkUnit)),
                            .gateway = Dotted(GetGateway()),
                            .broadcast = Dotted(GetInterfaceBroadcast(kCardNetworkUnit)),
                            .mac = {}};
  if (frame >= MAX_FRAMES || address >= CFrameConfig::kCardAddresses) return network;
  network.address = Dotted({ActiveConfig().cardIp[frame][address]});
  if (address < MAX_CARD_ADDR) {
    network.mac = card_server_.GetMACAddress(frame, address).value_or(CardMacAddress{});
  }
  return network;
}

uint16_t CZORRouter::GetTemperature(int frame, int position) const {
  const CDornObject* card = SensorAt(*this, frame, position);
  return card != nullptr ? card->GetTemperature() : 0;
}

void CZORRouter::GetTemperature(int frame, int position, uint16_t* temperature,
                                uint32_t* time) const {
  if (const CDornObject* card = SensorAt(*this, frame, position)) {
    card->GetTemperatureAndTime(temperature, time);
  }
}

uint16_t CZORRouter::GetTemperatureMax(int frame, int position) const {
  const CDornObject* card = SensorAt(*this, frame, position);
  return card != nullptr ? card->GetTemperatureMax() : 0;
}

uint16_t CZORRouter::GetInputStandard(TSrcDest input) {
  const std::optional<SignalPlace> place = cards_.FindInputCard(input);
  if (!place) return kNoCardStandard;
  const RedundancyGuard guard;
  return cards_.InputCard(*place).GetInputStandard(place->local);
}

uint16_t CZORRouter::GetOutputStandard(TSrcDest output) {
  const std::optional<SignalPlace> place = cards_.FindOutputCard(output);
  if (!place) return kNoCardStandard;
  const RedundancyGuard guard;
  return cards_.OutputCard(*place).GetOutputStandard(place->local);
}

bool CZORRouter::IsOutputCardPresent(TSrcDest output) {
  const std::optional<SignalPlace> place = cards_.FindOutputCard(output);
  return place && cards_.OutputCard(*place).IsPresent();
}

}  // namespace zor
