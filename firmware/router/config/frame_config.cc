/*
 * Fills and reads one bank of the frame configuration, a plain block of fixed tables.
 * SetFrameConfigDefaults gives a bank its starting values, and the setters then overwrite single
 * entries or ranges. Most setters ignore an index outside its table and clip a range to the
 * table's end, so callers get no error; SetRoute does report a refusal. Values are checked only
 * where a later reader depends on them, such as timing planes used as an index. Nothing here
 * locks.
 */
#include "router/config/frame_config.h"

#include <cstring>
#include <type_traits>

#include "base/text.h"
#include "services/network_settings.h"

namespace zor {
namespace {

using Bank = CFrameConfig;

// Nodes are the slots of a sub-frame; the last has no default address.
constexpr size_t kNodes = 73;
constexpr uint32_t kAddressesPerSubFrame = 100;

// Maps a slot to its card address. Nodes 0 to 63 go in groups of eight: node 10 is in group 1,
// which starts at 0, and gets 0 + 2 = 2. The remaining nine are listed singly, so node 64 gets 96
// and node 72 gets 112.
constexpr size_t CardAddressOfNode(size_t node) {
  constexpr size_t kGroup = 8;
  constexpr uint8_t kGroupStart[] = {32, 0, 16, 48, 40, 8, 24, 56};
  constexpr uint8_t kLastNodes[] = {96, 97, 98, 99, 100, 101, 104, 105, 112};
  constexpr size_t kGrouped = kGroup * std::size(kGroupStart);
  static_assert(kGrouped + std::size(kLastNodes) == kNodes);
  return node < kGrouped ? kGroupStart[node / kGroup] + node % kGroup : kLastNodes[node - kGrouped];
}

// The sum is cut to 16 bits before it is clipped. Start 10 with count 5 ends at 15, but with count
// 65535 it ends at 9, before the start, and the range is empty.
size_t RangeEnd(uint16_t start, uint16_t count, size_t size) {
  return std::min<size_t>(static_cast<uint16_t>(start + count), size);
}

void FillRange(std::span<uint8_t> table, uint16_t start, uint8_t value, uint16_t count) {
  for (size_t i = start, end = RangeEnd(start, count, table.size()); i < end; ++i) table[i] = value;
}

// An index outside the table is ignored; the setters below rely on this instead of checking for
// themselves.
template <typename T, size_t N, typename Value>
void StoreAt(std::array<T, N>& table, size_t index, Value value) {
  if (index < N) table[index] = value;
}

// A row outside the table reads as an empty one with all fields zero.
Bank::MonitorRow RowAt(const Bank::MonitorRows& rows, size_t row) {
  return row < rows.size() ? rows[row] : Bank::MonitorRow{};
}

bool IsPlane(uint8_t plane) { return plane < Bank::kTimingPlanes; }
// Inputs count from 1, so 0, the value in a cleared bank, means that there is no route.
bool IsPort(uint16_t input) { return input >= 1 && input <= Bank::kXptPorts; }

// The route entry, const if the bank is; null for an index out of range.
auto* FindRoute(auto& bank, size_t destination, size_t path, size_t table) {
  // Any path other than 0 selects routePath1 here, but an entry is only handed out after the path
  // has passed the check below.
  auto& tables = path == 0 ? bank.routePath0 : bank.routePath1;
  const bool exists =
      destination < Bank::kDests && path < Bank::kRoutePaths && table < Bank::kRouteTables;
  return exists ? &tables[table][destination] : nullptr;
}

void SetCardAddressDefaults(Bank& bank) {
  const uint32_t subnet = NetworkOf(GetInterfaceIp(0), GetInterfaceMask(0)).s_addr;
  for (uint32_t frame = 0; frame < Bank::kSubFrames; ++frame) {
    for (uint32_t node = 0; node < kNodes - 1; ++node) {
      // Each sub-frame has a block of 100 addresses: sub-frame 1, node 5 gets the network address
      // plus 100 + 5 + 1 = 106.
      bank.SetCardIp(frame, node, subnet + kAddressesPerSubFrame * frame + node + 1);
    }
  }
}

}  // namespace

// Clearing by memset is only valid for a trivial type, hence the assertion. The checksum is
// carried across; fields not set below stay zero. Whatever a caller stored in the bank before is
// lost, so this has to come before other setters.
void SetFrameConfigDefaults(CFrameConfig& bank) {
  static_assert(std::is_trivial_v<CFrameConfig>);
  const uint16_t checksum = bank.checksum;
  memset(&bank, 0, sizeof bank);  // In place: a bank is too large for a temporary.
  bank.checksum = checksum;

  bank.SetSystemName("No name");
  bank.inputSize = 576;
  bank.outputSize = Bank::kDests;
  bank.subFrameCount = Bank::kSubFrames;
  bank.redundantControl = true;
  bank.redundantXpts = Bank::kRedundancyManual;
  bank.psuBricks = 4;
  bank.reservedOption = 1;
  bank.setupListCount1 = bank.setupListCount2 = bank.setupListCount3 = 2;

  // Planes 0 and 1 follow the 50 Hz reference, 2 and 3 the 60 Hz one. The four entries of each
  // list belong to the same planes.
  bank.timingPlaneRef = {Bank::kRef50, Bank::kRef50, Bank::kRef60, Bank::kRef60};
  bank.timingPlaneFormat = {0, 1, 0, 1};
  bank.timingPlaneOffset = {352, 172, 413, 145};

  bank.SetAllOutputReclocking(1);
  bank.SetAllOutputDisable177(1);
  bank.SetAllInputReclocking(1);
  bank.SetAllInputDisable177(1);
  bank.monitorReclocking.fill(1);
  bank.monitorDisable177.fill(1);

  bank.monitorCard = true;
  // Assigned directly rather than through SetMonitorCardTypeNumber, so the monitor rows keep card
  // 0 until that function is called.
  bank.monitorCardType = Bank::kMonitorCardFourWay;
  bank.monitorDestCount = Bank::kMonitorDests;
  bank.monitorListCount = Bank::kMonitorRows;
  bank.monitorRowLimit = Bank::kMonitorDests;
  bank.inputMonitors.fill({Bank::kNoMonitorDest, 0});
  bank.outputMonitors.fill({Bank::kNoMonitorDest, 0});

  // Must follow the memset, which clears the address table. The last node of each sub-frame keeps
  // address 0.
  SetCardAddressDefaults(bank);
}

// Outputs are packed as bits, lowest bit first. With 16-bit words, output 20 is bit 4 of word 1.
// Neighbouring bits in the word are preserved.
void CFrameConfig::OutputSet::SetRange(uint16_t start, bool on, uint16_t count) {
  for (size_t output = start, end = RangeEnd(start, count, kOutputs); output < end; ++output) {
    uint16_t& word = words[output / kWordBits];
    const unsigned bit = 1u << output % kWordBits;
    word = static_cast<uint16_t>(on ? word | bit : word & ~bit);
  }
}

void CFrameConfig::SetSystemName(std::string_view name) { CopyText(systemName, name); }

// A size of 0 or beyond the table is ignored and the previous size stays.
void CFrameConfig::SetOutputSize(uint16_t size) {
  if (size >= 1 && size <= kDests) outputSize = size;
}

void CFrameConfig::SetSubFrameCount(uint8_t count) {
  if (count >= 1 && count <= kSubFrames) subFrameCount = count;
}

void CFrameConfig::SetSubFrameAddress(uint8_t sub_frame, uint8_t address) {
  StoreAt(subFrameAddress, sub_frame, address);
}

// Falls back to 50 Hz if the stored plane number is out of range.
uint8_t CFrameConfig::GetDefaultReference() const {
  return IsPlane(defaultTimingPlane) ? timingPlaneRef[defaultTimingPlane] : kRef50;
}

uint8_t CFrameConfig::GetDestReference(size_t destination) const {
  // The stored plane is used as an index without a check. That holds because the setters for
  // output planes refuse numbers that IsPlane rejects; keep this so in new ones.
  return destination < kOutputs ? timingPlaneRef[outputTimingPlane[destination]]
                                : GetDefaultReference();
}

void CFrameConfig::SetTimingPlaneRef(size_t plane, uint8_t reference) {
  // References above kRef60 are dropped, leaving the plane on its old one.
  if (reference <= kRef60) StoreAt(timingPlaneRef, plane, reference);
}

void CFrameConfig::SetTimingPlaneFormat(size_t plane, uint8_t format) {
  StoreAt(timingPlaneFormat, plane, format);
}

void CFrameConfig::SetTimingPlaneOffset(size_t plane, uint16_t offset) {
  StoreAt(timingPlaneOffset, plane, offset);
}

void CFrameConfig::SetTimingPlaneSwitchPoint(size_t plane, uint32_t switch_point) {
  StoreAt(timingPlaneSwitchPoint, plane, switch_point);
}

// Overwrites the plane of every output as well, so planes for single ranges must be set after this
// call.
void CFrameConfig::SetDefaultTimingPlane(uint8_t plane) {
  if (!IsPlane(plane)) return;
  defaultTimingPlane = plane;
  outputTimingPlane.fill(plane);
}

// Changes the inputs only; the default plane and the outputs keep theirs.
void CFrameConfig::SetAllInputTimingPlanes(uint8_t plane) {
  if (IsPlane(plane)) inputTimingPlane.fill(plane);
}

void CFrameConfig::SetOutputTimingPlaneRange(uint16_t start, uint8_t plane, uint16_t count) {
  if (IsPlane(plane)) FillRange(outputTimingPlane, start, plane, count);
}

void CFrameConfig::SetInputTimingPlaneRange(uint16_t start, uint8_t plane, uint16_t count) {
  if (IsPlane(plane)) FillRange(inputTimingPlane, start, plane, count);
}

// Like the other range setters for signal settings, this stores the value as given and limits only
// the range.
void CFrameConfig::SetOutputReclockingRange(uint16_t start, uint8_t on, uint16_t count) {
  FillRange(outputReclocking, start, on, count);
}

void CFrameConfig::SetOutputAutoBypassRange(uint16_t start, uint8_t on, uint16_t count) {
  FillRange(outputAutoBypass, start, on, count);
}

void CFrameConfig::SetOutputDisable177Range(uint16_t start, uint8_t on, uint16_t count) {
  FillRange(outputDisable177, start, on, count);
}

void CFrameConfig::SetOutputStandardRange(uint16_t start, uint8_t standard, uint16_t count) {
  FillRange(outputStandard, start, standard, count);
}

void CFrameConfig::SetOutputSlewRateRange(uint16_t start, uint8_t rate, uint16_t count) {
  FillRange(outputSlewRate, start, rate, count);
}

void CFrameConfig::SetHighDriveRange(uint16_t start, uint8_t on, uint16_t count) {
  FillRange(highDrive, start, on, count);
}

void CFrameConfig::SetMonitorReclockingRange(uint16_t start, uint8_t on, uint16_t count) {
  FillRange(monitorReclocking, start, on, count);
}

// The sense is inverted compared with the neighbouring setters: a nonzero value switches
// equalisation off.
void CFrameConfig::SetInputEqualisationOffRange(uint16_t start, uint8_t off, uint16_t count) {
  FillRange(inputEqualisationOff, start, off, count);
}

void CFrameConfig::SetInputReclockingRange(uint16_t start, uint8_t on, uint16_t count) {
  FillRange(inputReclocking, start, on, count);
}

void CFrameConfig::SetInputAutoBypassRange(uint16_t start, uint8_t on, uint16_t count) {
  FillRange(inputAutoBypass, start, on, count);
}

void CFrameConfig::SetInputDisable177Range(uint16_t start, uint8_t on, uint16_t count) {
  FillRange(inputDisable177, start, on, count);
}

void CFrameConfig::SetInputStandardRange(uint16_t start, uint8_t standard, uint16_t count) {
  FillRange(inputStandard, start, standard, count);
}

void CFrameConfig::SetInputSlewRateRange(uint16_t start, uint8_t rate, uint16_t count) {
  FillRange(inputSlewRate, start, rate, count);
}

// The number becomes a bool on the way, so any nonzero value sets the bits and 0 clears them.
void CFrameConfig::SetForceFixedTimingPlaneRange(uint16_t start, uint8_t on, uint16_t count) {
  forceFixedTimingPlane.SetRange(start, on, count);
}

void CFrameConfig::SetForceFixedReclockingRange(uint16_t start, uint8_t on, uint16_t count) {
  forceFixedReclocking.SetRange(start, on, count);
}

void CFrameConfig::SetForceFixedAutoBypassRange(uint16_t start, uint8_t on, uint16_t count) {
  forceFixedAutoBypass.SetRange(start, on, count);
}

void CFrameConfig::SetForceFixedDisable177Range(uint16_t start, uint8_t on, uint16_t count) {
  forceFixedDisable177.SetRange(start, on, count);
}

void CFrameConfig::SetForceFixedStandardRange(uint16_t start, uint8_t on, uint16_t count) {
  forceFixedStandard.SetRange(start, on, count);
}

void CFrameConfig::SetForceFixedSlewRateRange(uint16_t start, uint8_t on, uint16_t count) {
  forceFixedSlewRate.SetRange(start, on, count);
}

// Can only mark outputs; the marks go away when the bank returns to its defaults.
void CFrameConfig::SetXptRedundancyPriorityRange(uint16_t start, uint16_t count) {
  FillRange(xptRedundancyPriority, start, 1, count);
}

// Refuses input 0 and therefore cannot remove a route. The card number is stored unchecked, and on
// false the bank is unchanged.
bool CFrameConfig::SetRoute(size_t destination, size_t path, uint8_t card, uint16_t input,
                            size_t table) {
  Route* route = FindRoute(*this, destination, path, table);
  if (route == nullptr || !IsPort(input)) return false;
  *route = {card, input};
  return true;
}

// For an entry that does not exist it still writes 0 to both results before returning false. If
// either pointer is null, neither is written.
bool CFrameConfig::GetRoute(size_t destination, size_t path, uint8_t* card, uint16_t* input,
                            size_t table) const {
  if (card == nullptr || input == nullptr) return false;
  const Route* route = FindRoute(*this, destination, path, table);
  *card = GetRouteXptCard(destination, path, table);
  *input = route != nullptr ? route->input : 0;
  return route != nullptr;
}

uint8_t CFrameConfig::GetRouteXptCard(size_t destination, size_t path, size_t table) const {
  const Route* route = FindRoute(*this, destination, path, table);
  return route != nullptr ? static_cast<uint8_t>(route->card) : 0;
}

// Lists for each port of a crosspoint card the outputs it feeds, numbered from 1. `ports` needs 2
// * kXptPorts entries and must be zeroed by the caller, as 0 marks a free place. If output index 4
// uses input 10, ports[9] becomes 5; a second route with that input goes to ports[9 + kXptPorts],
// and a further one replaces the second.
uint16_t* CFrameConfig::GetXptCardRoutes(unsigned card, uint16_t* ports) const {
  if (card < 1 || card > kXptCards || ports == nullptr) return nullptr;
  for (uint16_t output = 0; output < kOutputs; ++output) {
    for (size_t table = 0; table < kRouteTables; ++table) {
      for (const Route& route : {routePath0[table][output], routePath1[table][output]}) {
        // Only the identity bits of the card field are compared. Cleared routes drop out too,
        // having card 0 and input 0.
        if ((route.card & kXptCardIdMask) != card || !IsPort(route.input)) continue;
        const size_t port = route.input - 1u;
        ports[ports[port] == 0 ? port : port + kXptPorts] = static_cast<uint16_t>(output + 1);
      }
    }
  }
  return ports;
}

void CFrameConfig::SetOutputCard(uint8_t sub_frame, uint8_t card, uint8_t count,
                                 OutputCardField field) {
  if (sub_frame >= kSubFrames || card >= kOutputCards) return;
  OutputCard& record = outputCards[sub_frame][card];
  // This field takes any count, whereas the number of outputs is limited to what a card can have.
  if (field == OutputCardField::kLastReserved) {
    record.reserved.back() = count;
  } else if (count <= kMaxCardOutputs) {
    record.outputs = count;
  }
}

void CFrameConfig::SetXptCard(uint8_t sub_frame, uint8_t card, uint16_t count, XptCardField field) {
  // Cards of all sub-frames lie in one row, so the first card of sub-frame 1 has index
  // kXptCardsPerSubFrame. The limit applies to this combined index.
  const size_t index = sub_frame * kXptCardsPerSubFrame + card;
  if (index >= kXptCards) return;
  (field == XptCardField::kInputs ? xptCards[index].inputs : xptCards[index].outputs) = count;
}

void CFrameConfig::SetCardIp(size_t sub_frame, size_t node, uint32_t address) {
  // The table is indexed by card address, not by slot: node 0 is stored at 32. The bound on the
  // node also protects the lookup in CardAddressOfNode.
  if (sub_frame < kSubFrames && node < kNodes) cardIp[sub_frame][CardAddressOfNode(node)] = address;
}

// Every name other than this exact one, an empty one included, selects the older type.
void CFrameConfig::SetMonitorCardType(std::string_view name) {
  SetMonitorCardTypeNumber(name == "ZOR4MON" ? kMonitorCardFourWay : kMonitorCardOlder);
}

// Sets the type, the card that serves each monitor row and the number of monitor destinations; the
// destinations stored in the rows are untouched. For the four-way type rows 0 to 3 belong to card
// 1 and rows 4 to 7 to card 2.
void CFrameConfig::SetMonitorCardTypeNumber(uint32_t type) {
  const auto assign_rows = [this](size_t first, size_t count, uint32_t card) {
    for (size_t row = first; row < first + count; ++row) {
      inputMonitors[row].card = outputMonitors[row].card = card;
    }
  };
  monitorCardType = type;
  if (type == kMonitorCardFourWay) {
    constexpr size_t kRowsPerCard = 4;
    assign_rows(0, kRowsPerCard, 1);
    assign_rows(kRowsPerCard, kRowsPerCard, 2);
    monitorDestCount = kMonitorDests;
  } else if (type == kMonitorCardOlder) {
    constexpr size_t kRows = 2;
    assign_rows(0, kRows, 1);
    // Two rows, each with an input and an output monitor, make 4 destinations.
    monitorDestCount = 2 * kRows;
  } else {
    // A type known to neither branch is still stored, but its rows get card 0 and no destination
    // counts.
    assign_rows(0, kMonitorRows, 0);
    monitorDestCount = 0;
  }
}

void CFrameConfig::SetMonitorListCount(uint16_t count) {
  // An excessive count is lowered to the limit, not refused as in SetOutputSize.
  monitorListCount = std::min<uint16_t>(count, kMonitorRows);
}

void CFrameConfig::SetMonitorRowLimit(uint16_t limit) {
  monitorRowLimit = std::min<uint16_t>(limit, kMonitorDests);
}

void CFrameConfig::SetInputMonitor(uint16_t destination, size_t row) {
  // Only the row is checked. The destination is stored as given, and the row keeps its card.
  if (row < kMonitorRows) inputMonitors[row].destination = destination;
}

void CFrameConfig::SetOutputMonitor(uint16_t destination, size_t row) {
  if (row < kMonitorRows) outputMonitors[row].destination = destination;
}

// Gives 0 for a row outside the table.
uint16_t CFrameConfig::GetInputMonitor(size_t row) const {
  return RowAt(inputMonitors, row).destination;
}

uint16_t CFrameConfig::GetOutputMonitor(size_t row) const {
  return RowAt(outputMonitors, row).destination;
}

// The value is the card number that SetMonitorCardTypeNumber assigned to the row, cut to 16 bits.
uint16_t CFrameConfig::GetInputMonitorParam(size_t row) const {
  return static_cast<uint16_t>(RowAt(inputMonitors, row).card);
}

uint16_t CFrameConfig::GetOutputMonitorParam(size_t row) const {
  return static_cast<uint16_t>(RowAt(outputMonitors, row).card);
}

}  // namespace zor
