// A column must answer for every row that exists, also while there is no router: a refusal ends a
// walk.
#include "app/mib/columns.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/fans/zor_fan_controller.h"
#include "app/mib/faults.h"
#include "app/redundancy/control_status.h"
#include "board/fpga/timing_planes.h"
#include "board/run_state.h"
#include "router/control/control_state.h"
#include "router/entry_points.h"
#include "router/model/frame_name.h"
#include "router/model/zor_router.h"
#include "router/ports/ipfb.h"
#include "router/ports/vorda.h"
#include "router/router_locks.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr Range kFlag = {0, 1};

// --- The controller ---

void FrameName(uint32_t, SnmpValue& value) {
  std::array<char, kFrameNameSize> name;
  // A name that cannot be loaded is answered with the default one, so the variable always has a
  // value.
  value.SetText(LoadFrameName(name) ? name.data() : kDefaultFrameName);
}

// The name is stored first and shown only if that worked, so the display does not run ahead of
// storage.
bool WriteFrameName(uint32_t, const SnmpValue& value) {
  if (!SaveFrameName(WrittenText(value))) return false;
  showFrameName();
  return true;
}

int32_t Configured(uint32_t) { return pRouter != nullptr && pRouter->network_config_due(); }

template <ProtocolKind Kind>
int32_t FramingErrors(uint32_t) {
  return static_cast<int32_t>(sumIpfbErrors(Kind));
}

// --- Cards: a row for each slot, then the top and the bottom controller ---

enum CardState : int32_t { kNeverSeen = 0, kDeparted = 1, kFitted = 2 };

// Rows count from 1. Up to kCardPositions they are card slots; the next is the top controller and
// the one after it the bottom one. With 20 slots, those would be rows 21 and 22.
bool IsControllerRow(uint32_t row) { return row > kCardPositions; }
bool IsOwnRow(uint32_t row) { return row == kCardPositions + (IsTopCard() ? 1u : 2u); }
// The router counts cards from 0, hence row - 1 here and in the functions below.
bool IsCardFitted(uint32_t row) { return pRouter != nullptr && pRouter->IsCardPresent(row - 1); }

// Translates the board type that a card reports into the number used in the MIB. Several boards
// may share a number, as 539 and 548 both give 9. A board that is not in the table, or a missing
// router, gives kOtherCard and not an error.
int32_t CardType(uint32_t row) {
  constexpr int32_t kOtherCard = 4;
  constexpr int32_t kFrameController = 5;
  struct Board {
    uint16_t board_type;
    int32_t card_type;
  };
  constexpr Board kBoards[] = {{489, 0}, {495, 1}, {497, 2}, {492, 3},  {535, 6}, {536, 7},
                               {540, 8}, {539, 9}, {548, 9}, {538, 10}, {541, 11}};
  // Controller rows are settled first, because for them row - 1 is not a card slot.
  if (IsControllerRow(row)) return kFrameController;
  if (pRouter == nullptr) return kOtherCard;
  const auto board =
      std::ranges::find(kBoards, pRouter->GetCardBoardType(row - 1), &Board::board_type);
  return board != std::end(kBoards) ? board->card_type : kOtherCard;
}

// The address has three sources: this controller's own settings, the other controller, or the
// router's record of the card. A slot without an address, or without a router, still gets an
// answer in the form of a text.
void CardAddress(uint32_t row, SnmpValue& value) {
  AddressText text;
  if (IsOwnRow(row)) {
    text = CurrentNetworkSettings().GetInterfaceIpText(0);
  } else if (IsControllerRow(row)) {
    GetOtherFcAddressText(&text);
  } else {
    const auto address = pRouter != nullptr ? pRouter->GetCardAddress(row - 1) : std::nullopt;
    if (!address) return value.SetText("Card Missing");
    text = inet_ntoa(*address);
  }
  value.SetText(text.view());
}

int32_t CardDepartures(uint32_t row) {
  return pRouter != nullptr ? pRouter->GetDepartureCount(row - 1) : 0;
}

// This controller is plainly fitted, since it is the one answering. The other controller is either
// fitted or never seen, as its departures are not looked at. An empty slot is told apart by its
// departures: with at least one the card has left, with none there never was one.
int32_t CardStatus(uint32_t row) {
  if (IsOwnRow(row)) return kFitted;
  if (IsControllerRow(row)) {
    LatchControlStatus();
    return IsOtherControllerAvailable() ? kFitted : kNeverSeen;
  }
  if (IsCardFitted(row)) return kFitted;
  return CardDepartures(row) > 0 ? kDeparted : kNeverSeen;
}

void CardName(uint32_t row, SnmpValue& value) {
  constexpr size_t kLongestName = 50;
  value.SetText(BoundedText(pRouter != nullptr ? pRouter->GetCardName(row - 1) : "", kLongestName));
}

// --- Fans and timing planes ---

int32_t FanAbsent(uint32_t row) { return !GetFanController().IsFanPresent(row - 1); }

// The getter is a template argument, so one body serves temperature and both speeds, and each
// instance is a plain function for the table below.
template <auto Reading>
int32_t FanReading(uint32_t row) {
  return static_cast<int32_t>((GetFanController().*Reading)(row - 1));
}

// Picks one member out of the status of a plane. The whole status is read anew for each field, so
// two fields of a row may come from different moments.
template <auto Field>
int32_t PlaneField(uint32_t row) {
  return static_cast<int32_t>(readTimingPlane(row - 1).*Field);
}

// --- Crosspoints: the redundancy mode of each output ---

std::optional<TSrcDest> ModeOf(uint32_t row) {
  // An empty result means that the crosspoint could not be read. The readers below turn that into
  // a manual main mode, while the functions that write refuse.
  TSrcDest mode = 0;
  if (!get_xpt_SINGLE(row - 1, kRedundancyLevelMask, &mode)) return std::nullopt;
  // The route table has no mode for an output until one has been taken.
  return IsRedundancyMode(mode) ? mode : TSrcDest{kManualMain};
}

// The guard is held from the change of the route table until it has been posted, so both count as
// one step to anyone else who takes the lock.
bool TakeMode(uint32_t row, TSrcDest mode) {
  const RouterGuard guard;
  uint16_t levels = kRedundancyLevelMask;
  return update_xpt_POST(update_xpt_SINGLE(mode, row - 1, &levels)) != 0;
}

int32_t RedundantPathInUse(uint32_t row) {
  return IsRedundantMode(ModeOf(row).value_or(kManualMain));
}

int32_t Automatic(uint32_t row) { return IsAutomaticMode(ModeOf(row).value_or(kManualMain)); }

bool MayChangeMode(uint32_t row) { return ModeOf(row).has_value(); }

// Not for an output whose path the controller chooses.
bool MayChoosePath(uint32_t row) {
  // Both conditions are needed for a refusal: the output is in an automatic mode, and the frame
  // leaves redundancy to the controller. An output in a manual mode may still be switched in such
  // a frame.
  return MayChangeMode(row) && !(Automatic(row) && pRouter->ActiveConfig().redundantXpts ==
                                                       CFrameConfig::kRedundancyAuto);
}

// Writes a manual mode in either case, so choosing a path also takes the output out of automatic.
bool ChoosePath(uint32_t row, const SnmpValue& redundant) {
  return TakeMode(row, redundant.AsInteger() != 0 ? kManualRedundant : kManualMain);
}

// The output keeps its path.
bool SetAutomatic(uint32_t row, const SnmpValue& automatic) {
  const std::optional<TSrcDest> mode = ModeOf(row);
  if (!mode) return false;
  // Relies on each automatic mode lying kAutoMain above the manual mode of the same path.
  // Subtracting it gives the manual mode, and adding it back gives the automatic one, so the path
  // stays the same and writing the current setting again changes nothing.
  const TSrcDest manual = IsAutomaticMode(*mode) ? *mode - kAutoMain : *mode;
  return TakeMode(row, automatic.AsInteger() != 0 ? manual + kAutoMain : manual);
}

// --- Faults ---

bool WriteTransmitFlag(uint32_t row, const SnmpValue& enabled) {
  return snmp_flt_tx_store(row, enabled.AsInteger() != 0);
}

// In the order of MibSelector.
constinit VarProxyColumn columns[] = {
    {{.get_text = FrameName, .bounds = {0, kFrameNameSize - 1}, .write = WriteFrameName}},
    {{Configured}},
    {{[](uint32_t) -> int32_t { return vordaIsActive(); }}},
    {{[](uint32_t) -> int32_t { return IsInControl(); }}},
    {{[](uint32_t) -> int32_t { return !IsInControl(); }}},
    {{FramingErrors<ProtocolKind::kVorda>}},
    {{FramingErrors<ProtocolKind::kDorn>}},  // The two card links are counted together.
    {{FramingErrors<ProtocolKind::kDorn>}},
    {{FramingErrors<ProtocolKind::kBrimal>}},

    {{CardType}},
    {{.get_text = CardAddress}},
    {{CardStatus}},
    {{CardDepartures}},
    {{.get_text = CardName}},

    {{FanAbsent}},
    {{FanReading<&CFanController::GetFanTemperature>}},
    {{FanReading<&CFanController::GetFanSpeed>}},
    {{FanReading<&CFanController::GetFanAuxSpeed>}},

    {{PlaneField<&TimingPlaneStatus::reference>}},
    {{PlaneField<&TimingPlaneStatus::switch_point>}},
    {{PlaneField<&TimingPlaneStatus::standard>}},
    {{PlaneField<&TimingPlaneStatus::format_code>}},
    {{PlaneField<&TimingPlaneStatus::active>}},

    {{.get_integer = RedundantPathInUse,
      .bounds = kFlag,
      .write = ChoosePath,
      .may_write = MayChoosePath}},
    {{.get_integer = Automatic,
      .bounds = kFlag,
      .write = SetAutomatic,
      .may_write = MayChangeMode}},

    {{.get_integer = [](uint32_t row) -> int32_t { return snmp_flt_tx_enabled(row); },
      .bounds = kFlag,
      .write = WriteTransmitFlag}},
    {{[](uint32_t row) -> int32_t { return snmp_flt_present_get(row); }}},
};
// Catches a column that was added or left out. It cannot catch two that were swapped, so the order
// has to be checked by eye.
static_assert(std::size(columns) == kMibVariableCount - kFirstColumn);

}  // namespace

// The selector must be kFirstColumn or later; kFirstColumn itself is element 0.
VarProxyColumn& MibColumn(MibSelector selector) { return columns[selector - kFirstColumn]; }

// Decides which outputs have a row. Without a router the answer is yes for every row, and the
// columns then fall back to their default values. With one, the row must be within the configured
// outputs and must not be a monitor destination.
bool HasRedundancyMode(uint32_t row) {
  if (pRouter == nullptr) return true;
  const TSrcDest output = row - 1;
  return output < pRouter->ActiveConfig().outputSize &&
         !pRouter->multi_master().IsMonitorDest(output);
}

}  // namespace zor
