// The frame controller's model of its router: up to two frames of cards, the configuration, and
// the routes. There is one, reached through router/entry_points.h.
//
// The class owns the router's parts and ties them together; the work is theirs. Its own operations
// are spread by subject over zor_router.cc (start-up and configuration), card_lifecycle.cc and
// take_checks.cc.
#pragma once

#include <array>
#include <cstdint>

#include "router/cards/card_server.h"
#include "router/cards/card_set.h"
#include "router/cards/dorn_rpc_client.h"
#include "router/cards/monitor_routing.h"
#include "router/cards/router_displays.h"
#include "router/cards/xpt_fans.h"
#include "router/cards/xpt_redundancy.h"
#include "router/config/frame_config.h"
#include "router/model/dorn_router.h"
#include "router/router_types.h"
#include "router/takes/multi_master_router.h"
#include "router/takes/xpt_writer.h"

namespace zor {

class CZORRouter final : public CDornRouter {
 public:
  CZORRouter();

  // Run once by the card-link task. Waits for DIP switch 1 and for the first configuration.
  void Initialise();

  // --- The parts ---

  CZorMultiMasterRouter& multi_master() { return multi_master_; }
  XptWriter& writer() { return writer_; }
  CardSet& cards() { return cards_; }
  XptRedundancy& redundancy() { return redundancy_; }
  MonitorRouting& monitors() { return monitors_; }
  XptFans& xpt_fans() { return xpt_fans_; }
  RouterDisplays displays() { return RouterDisplays(*this); }
  CZorCardServer& card_server() { return card_server_; }
  CDornRpcClient& card_rpc_client() { return card_rpc_client_; }

  // --- Identity ---

  // The controller's address as the FPGA reports it; bits 1 to 7 are its frame.
  static uint8_t ReadFcAddress();
  uint8_t controller_address() const { return controller_address_; }
  uint8_t GetDornAddress(int position) const override;
  uint16_t GetSpareValue() const { return 0; }

  // --- Configuration ---

  // Readers take no lock: they see whichever bank is active at that moment.
  const CFrameConfig& ActiveConfig() const override { return banks_[active_bank_]; }
  CFrameConfig& GetActiveConfig() { return banks_[active_bank_]; }
  // The bank that the configuration manager loads, under the configuration lock.
  CFrameConfig& GetPendingConfig() { return banks_[1 - active_bank_]; }
  void SetSystemName(const char* name);
  TSrcDest GetLastOutput() const override;
  // Which of the configuration's route tables leads from `source` to `output`: 0 ("route") within
  // a frame, 1 ("routeEI") between the two. An output without a source (kNoSource) keeps the
  // crosspoints of its own frame, so that its mode still names a path of its card.
  size_t RouteTableOf(TSrcDest output, TSrcDest source) const {
    if (source >= kMaxInputs) return 0;
    return (source >= kSignalsPerFrame) != (frame_count() > 1 && output >= kSignalsPerFrame);
  }

  // --- Takes; router/entry_points.h describes the first five ---

  bool SetXpt_SINGLE(TSrcDest source, TSrcDest dest, uint16_t* levels);
  bool SetXpt_ARRAY(const TSrcDest* sources, const TSrcDest* dests, uint16_t* levels, int count);
  bool GetXpt(TSrcDest dest, uint16_t levels, TSrcDest* source) const;
  bool SetDestLock(TSrcDest dest, TDestLock lock);
  bool GetDestLock(TSrcDest dest, TDestLock* lock) const;
  // Has the source and mode of some outputs written again, for a card that has lost them: of
  // those from `first` to `last` that have a route, or of those fed by sources `low` to `high`.
  void RetakeOutputs(TSrcDest first, TSrcDest last) override;
  void RetakeOutputsFromSources(TSrcDest low, TSrcDest high) override;
  // The work of the reference's writer thread.
  void FlushXptUpdates(TSwitchReference reference) { writer_.SendXptUpdatesDorn(reference); }

  // --- Cards ---

  bool IdentifyProduct() override;
  // In degrees; 0 for a position without a card.
  uint16_t GetTemperature(int frame, int position) const;
  // The same with the tb_msec of the reading; without a sensor both are left as they are.
  void GetTemperature(int frame, int position, uint16_t* temperature, uint32_t* time) const;
  uint16_t GetTemperatureMax(int frame, int position) const;
  uint8_t GetFanTolerance() const override { return fan_tolerance_; }
  void SetFanTolerance(uint8_t degrees) { fan_tolerance_ = degrees; }
  // The settings meant for a card, named by its position or, above 72, its card-link address.
  CardNetworkConfig GetCardNetworkSettings(uint8_t frame, uint8_t card) override;
  XptFanSettings GetXptFanControl() const override { return xpt_fans_.GetXptFanControl(); }
  void SetOutputCapabilities(TSrcDest first, uint16_t formats) override {
    redundancy_.SetOutputCapabilities(first, formats);
  }

  // The standard that a card has detected on a signal; kNoCardStandard when no card carries it.
  static constexpr uint16_t kNoCardStandard = 999;
  uint16_t GetInputStandard(TSrcDest input);
  uint16_t GetOutputStandard(TSrcDest output);
  bool IsOutputCardPresent(TSrcDest output);

 private:
  bool ActivateConfig() override;
  void OnCardArrived() override;
  void OnCardDeparted() override;
  void OnCardsSettled() override {}
  void OnAirPositions(PositionList& positions) override;
  void OnSetUpBegun() override;

  void BuildCardGrid();
  void SendCardNetworkConfig();
  void ApplyActiveConfig();
  bool CheckDest(TSrcDest dest) const;
  bool CheckTake(TSrcDest source, TSrcDest dest, TLevelIdx level) const;
  void RetakeOutput(TSrcDest output);

  uint8_t controller_address_ = 0;
  uint8_t fan_tolerance_ = 0;
  int active_bank_ = 0;
  std::array<CFrameConfig, 2> banks_;
  CZorMultiMasterRouter multi_master_;
  XptWriter writer_;
  CardSet cards_;
  XptRedundancy redundancy_;
  MonitorRouting monitors_;
  XptFans xpt_fans_;
  CZorCardServer card_server_;
  CDornRpcClient card_rpc_client_;
};

}  // namespace zor
