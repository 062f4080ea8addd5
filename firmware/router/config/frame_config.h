// One complete frame configuration, a "bank". The router holds two: the active one, which the
// cards and takes read, and the pending one, into which the next file is loaded.
//
// Everything counts from 0. Read the fields directly, but write through the setters: they drop
// any index or value that would overrun a table, here or in the router.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "router/router_types.h"

namespace zor {

class CFrameConfig {
 public:
  static constexpr size_t kInputs = kMaxInputs;
  static constexpr size_t kOutputs = kMaxOutputs;
  static constexpr size_t kDests = MAX_DESTS;
  static constexpr size_t kMonitorDests = kDests - kOutputs;
  static constexpr size_t kTimingPlanes = 4;
  static constexpr size_t kSubFrames = MAX_FRAMES;
  static constexpr size_t kCardAddresses = 113;  // Card-link addresses of a sub-frame.
  static constexpr size_t kOutputCards = 32;     // Of a sub-frame.
  static constexpr size_t kMaxCardOutputs = 36;
  static constexpr size_t kXptCardsPerSubFrame = 3;
  static constexpr size_t kXptCards = kSubFrames * kXptCardsPerSubFrame;
  static constexpr size_t kXptPorts = 576;   // Of a crosspoint card.
  static constexpr size_t kRoutePaths = 2;   // Main, redundant.
  static constexpr size_t kRouteTables = 2;  // "route", "routeEI".
  static constexpr size_t kMonitorRows = 8;

  static constexpr uint8_t kXptCardIdMask = 0x7f;  // Of a route's card.
  static constexpr uint16_t kNoMonitorDest = 0xffff;

  // Values of timingPlaneRef.
  static constexpr uint8_t kRef50 = TSwitchReference::kRef50;
  static constexpr uint8_t kRef60 = TSwitchReference::kRef60;
  // Values of redundantXpts.
  static constexpr uint32_t kRedundancyNone = 0;
  static constexpr uint32_t kRedundancyManual = 1;
  static constexpr uint32_t kRedundancyAuto = 2;
  // Values of monitorCardType.
  static constexpr uint32_t kMonitorCardOlder = 1;
  static constexpr uint32_t kMonitorCardFourWay = 2;

  // Which figure SetOutputCard and SetXptCard store.
  enum class OutputCardField { kOutputs = 0, kLastReserved = 6 };
  enum class XptCardField { kOutputs = 0, kInputs = 1 };

  template <size_t N>
  using Settings = std::array<uint8_t, N>;
  using Octets = std::array<uint8_t, 4>;

  // One bit for each output.
  struct OutputSet {
    static constexpr size_t kWordBits = 16;

    // False for an output that does not exist.
    bool test(size_t output) const {
      return output < kOutputs && (words[output / kWordBits] >> output % kWordBits & 1) != 0;
    }
    void SetAll(bool on) { words.fill(on ? 0xffff : 0); }
    void SetRange(uint16_t start, bool on, uint16_t count);

    std::array<uint16_t, kOutputs / kWordBits> words;
  };

  struct Route {
    uint16_t card;   // Crosspoint card 1 to 6, under kXptCardIdMask.
    uint16_t input;  // The port of that card that feeds the destination, from 1; 0 for no path.
  };
  using RouteTables = std::array<std::array<Route, kDests>, kRouteTables>;

  struct OutputCard {
    uint8_t outputs;
    std::array<uint8_t, 9> reserved;
  };
  struct XptCard {
    uint16_t outputs;
    uint16_t inputs;
  };
  struct MonitorRow {
    uint16_t destination;  // Or kNoMonitorDest.
    uint32_t card;         // Monitor card 1 or 2; 0 for a row that is not in use.
  };
  using MonitorRows = std::array<MonitorRow, kMonitorRows>;

  // ---- Identity.

  // Computes the figure by which controllers compare configurations. It leaves out the sizes, the
  // name, the monitoring take options and the KV2 mode.
  void ComputeChecksum();
  void AddToChecksum(std::span<const uint8_t> data);
  uint16_t GetChecksum() const { return checksum; }
  void SetValid(bool on) { valid = on; }
  bool IsValid() const { return valid; }
  // Keeps the first 127 characters.
  void SetSystemName(std::string_view name);

  // ---- The router as a whole.

  void SetInputSize(uint16_t size) { inputSize = size; }
  void SetOutputSize(uint16_t size);
  void SetSubFrameCount(uint8_t count);
  void SetSubFrameAddress(uint8_t sub_frame, uint8_t address);
  void SetRedundantControl(bool on) { redundantControl = on; }
  void SetRedundantXpts(uint8_t mode) { redundantXpts = mode; }
  void SetPsuBricks(uint8_t count) { psuBricks = count; }
  void SetKv2RedundancyMode(uint16_t mode) { kv2RedundancyMode = mode; }
  void SetReservedOption(uint32_t value) { reservedOption = value; }
  void SetReservedByte1(uint8_t value) { reservedBytes[0] = value; }
  void SetReservedByte2(uint8_t value) { reservedBytes[1] = value; }

  // ---- Timing planes. The getters need a plane below kTimingPlanes.

  uint8_t GetTimingPlaneRef(size_t plane) const { return timingPlaneRef[plane]; }
  uint8_t GetTimingPlaneFormat(size_t plane) const { return timingPlaneFormat[plane]; }
  uint16_t GetTimingPlaneOffset(size_t plane) const { return timingPlaneOffset[plane]; }
  uint32_t GetTimingPlaneSwitchPoint(size_t plane) const { return timingPlaneSwitchPoint[plane]; }
  uint8_t GetDefaultReference() const;
  // The reference on which `destination` switches. Monitor destinations use the default plane.
  uint8_t GetDestReference(size_t destination) const;

  void SetTimingPlaneRef(size_t plane, uint8_t reference);
  void SetTimingPlaneFormat(size_t plane, uint8_t format);
  void SetTimingPlaneOffset(size_t plane, uint16_t offset);
  void SetTimingPlaneSwitchPoint(size_t plane, uint32_t switch_point);
  // Also puts every output on `plane`.
  void SetDefaultTimingPlane(uint8_t plane);
  void SetAllInputTimingPlanes(uint8_t plane);
  void SetOutputTimingPlaneRange(uint16_t start, uint8_t plane, uint16_t count);
  void SetInputTimingPlaneRange(uint16_t start, uint8_t plane, uint16_t count);

  // ---- Signal settings. A range is `count` elements from `start`, cut at the table's end; it is
  // empty if its end wraps in 16 bits.

  void SetAllOutputReclocking(uint8_t on) { outputReclocking.fill(on); }
  void SetAllOutputAutoBypass(uint8_t on) { outputAutoBypass.fill(on); }
  void SetAllOutputDisable177(uint8_t on) { outputDisable177.fill(on); }
  void SetAllOutputStandards(uint8_t standard) { outputStandard.fill(standard); }
  void SetAllOutputSlewRates(uint8_t rate) { outputSlewRate.fill(rate); }
  void SetAllHighDrive(uint8_t on) { highDrive.fill(on); }
  void SetOutputReclockingRange(uint16_t start, uint8_t on, uint16_t count);
  void SetOutputAutoBypassRange(uint16_t start, uint8_t on, uint16_t count);
  void SetOutputDisable177Range(uint16_t start, uint8_t on, uint16_t count);
  void SetOutputStandardRange(uint16_t start, uint8_t standard, uint16_t count);
  void SetOutputSlewRateRange(uint16_t start, uint8_t rate, uint16_t count);
  void SetHighDriveRange(uint16_t start, uint8_t on, uint16_t count);
  void SetMonitorReclockingRange(uint16_t start, uint8_t on, uint16_t count);
  void SetXptRedundancyPriorityRange(uint16_t start, uint16_t count);

  void SetAllInputEqualisationOff(uint8_t off) { inputEqualisationOff.fill(off); }
  void SetAllInputReclocking(uint8_t on) { inputReclocking.fill(on); }
  void SetAllInputAutoBypass(uint8_t on) { inputAutoBypass.fill(on); }
  void SetAllInputDisable177(uint8_t on) { inputDisable177.fill(on); }
  void SetAllInputStandards(uint8_t standard) { inputStandard.fill(standard); }
  void SetAllInputSlewRates(uint8_t rate) { inputSlewRate.fill(rate); }
  void SetInputEqualisationOffRange(uint16_t start, uint8_t off, uint16_t count);
  void SetInputReclockingRange(uint16_t start, uint8_t on, uint16_t count);
  void SetInputAutoBypassRange(uint16_t start, uint8_t on, uint16_t count);
  void SetInputDisable177Range(uint16_t start, uint8_t on, uint16_t count);
  void SetInputStandardRange(uint16_t start, uint8_t standard, uint16_t count);
  void SetInputSlewRateRange(uint16_t start, uint8_t rate, uint16_t count);

  void SetAllForceFixedTimingPlane(uint8_t on) { forceFixedTimingPlane.SetAll(on); }
  void SetAllForceFixedReclocking(uint8_t on) { forceFixedReclocking.SetAll(on); }
  void SetAllForceFixedAutoBypass(uint8_t on) { forceFixedAutoBypass.SetAll(on); }
  void SetAllForceFixedDisable177(uint8_t on) { forceFixedDisable177.SetAll(on); }
  void SetAllForceFixedStandard(uint8_t on) { forceFixedStandard.SetAll(on); }
  void SetAllForceFixedSlewRate(uint8_t on) { forceFixedSlewRate.SetAll(on); }
  void SetForceFixedTimingPlaneRange(uint16_t start, uint8_t on, uint16_t count);
  void SetForceFixedReclockingRange(uint16_t start, uint8_t on, uint16_t count);
  void SetForceFixedAutoBypassRange(uint16_t start, uint8_t on, uint16_t count);
  void SetForceFixedDisable177Range(uint16_t start, uint8_t on, uint16_t count);
  void SetForceFixedStandardRange(uint16_t start, uint8_t on, uint16_t count);
  void SetForceFixedSlewRateRange(uint16_t start, uint8_t on, uint16_t count);

  // ---- Routes.

  // `input` is the crosspoint port, 1 to kXptPorts. Returns whether the entry was stored.
  bool SetRoute(size_t destination, size_t path, uint8_t card, uint16_t input, size_t table);
  // Returns false, with both results 0, for an index out of range; false too for a null result.
  bool GetRoute(size_t destination, size_t path, uint8_t* card, uint16_t* input,
                size_t table) const;
  // 0 for no path or an index out of range.
  uint8_t GetRouteXptCard(size_t destination, size_t path, size_t table) const;
  // Enters in `ports`, 2 * kXptPorts zeros, the output (from 1) that each port of crosspoint card
  // 1 to 6 feeds; a port's second output goes kXptPorts higher. Returns `ports`, or null.
  uint16_t* GetXptCardRoutes(unsigned card, uint16_t* ports) const;

  // ---- Cards.

  void SetOutputCard(uint8_t sub_frame, uint8_t card, uint8_t count, OutputCardField field);
  void SetXptCard(uint8_t sub_frame, uint8_t card, uint16_t count, XptCardField field);
  // `node` is the slot, 0 to 72; `address` has its first octet in the high byte.
  void SetCardIp(size_t sub_frame, size_t node, uint32_t address);
  void SetCardGateway(const Octets& gateway) { cardGateway = gateway; }
  // Files carry these, but a card's mask and broadcast address are those of Ethernet unit 0, and
  // its address always goes over the card link: the bank keeps nothing of them.
  void SetBaseCardIp(const Octets&) {}
  void SetCardSubnet(const Octets&) {}
  void SetCardBroadcast(const Octets&) {}
  void SetForceIpViaDorn(uint8_t) {}
  void SetSetupListCount1(uint16_t count) { setupListCount1 = std::min(count, kMaxSetupList); }
  void SetSetupListCount2(uint16_t count) { setupListCount2 = std::min(count, kMaxSetupList); }
  void SetSetupListCount3(uint16_t count) { setupListCount3 = std::min(count, kMaxSetupList); }

  // ---- Monitoring. The row getters give 0 for a row out of range.

  void SetMonitorCard(bool fitted) { monitorCard = fitted; }
  // Follows SetMonitorCard. Rows that were stored before it stay as they are.
  void MonitorCardChanged() {}
  // "ZOR4MON" is the four-way card, any other name the older one.
  void SetMonitorCardType(std::string_view name);
  void SetMonitorCardTypeNumber(uint32_t type);
  void SetMonitoringTakeOptions(uint8_t options) { monitoringTakeOptions = options; }
  void SetMonitorListCount(uint16_t count);
  void SetMonitorRowLimit(uint16_t limit);
  void SetInputMonitor(uint16_t destination, size_t row);
  void SetOutputMonitor(uint16_t destination, size_t row);
  uint32_t GetMonitorCardType() const { return monitorCardType; }
  uint16_t GetInputMonitor(size_t row) const;
  uint16_t GetOutputMonitor(size_t row) const;
  // The row's monitor card.
  uint16_t GetInputMonitorParam(size_t row) const;
  uint16_t GetOutputMonitorParam(size_t row) const;

  // ---- Fields.

  uint16_t inputSize;
  uint16_t outputSize;  // 1 to kDests, monitor destinations included.

  std::array<uint8_t, kTimingPlanes> timingPlaneRef;
  std::array<uint8_t, kTimingPlanes> timingPlaneFormat;
  std::array<uint16_t, kTimingPlanes> timingPlaneOffset;
  std::array<uint32_t, kTimingPlanes> timingPlaneSwitchPoint;
  uint8_t defaultTimingPlane;

  Settings<kOutputs> outputTimingPlane;
  Settings<kOutputs> outputReclocking;
  Settings<kOutputs> outputAutoBypass;
  Settings<kOutputs> outputDisable177;
  Settings<kOutputs> outputStandard;  // 0 for none, else the forced standard + 1.
  Settings<kOutputs> outputSlewRate;
  Settings<kOutputs> highDrive;
  Settings<kOutputs> xptRedundancyPriority;

  Settings<kMonitorDests> monitorReclocking;
  Settings<kMonitorDests> monitorAutoBypass;
  Settings<kMonitorDests> monitorDisable177;
  Settings<kMonitorDests> monitorStandard;

  // What an output takes over from its source, unless it is in the matching forceFixed set.
  Settings<kInputs> inputTimingPlane;
  Settings<kInputs> inputReclocking;
  Settings<kInputs> inputAutoBypass;
  Settings<kInputs> inputDisable177;
  Settings<kInputs> inputStandard;
  Settings<kInputs> inputSlewRate;
  Settings<kInputs> inputEqualisationOff;

  OutputSet forceFixedTimingPlane;
  OutputSet forceFixedReclocking;
  OutputSet forceFixedAutoBypass;
  OutputSet forceFixedDisable177;
  OutputSet forceFixedStandard;
  OutputSet forceFixedSlewRate;

  uint32_t kv2RedundancyMode;
  bool redundantControl;
  uint8_t psuBricks;
  uint32_t reservedOption;
  uint32_t redundantXpts;

  bool monitorCard;
  uint32_t monitorDestCount;
  uint32_t monitorCardType;
  uint8_t monitoringTakeOptions;
  uint16_t monitorListCount;
  uint16_t monitorRowLimit;  // May exceed kMonitorRows: never index by it.
  MonitorRows inputMonitors;
  MonitorRows outputMonitors;

  RouteTables routePath0;
  RouteTables routePath1;

  uint8_t subFrameCount;  // 1 or 2.
  std::array<uint8_t, kSubFrames> subFrameAddress;
  std::array<std::array<OutputCard, kOutputCards>, kSubFrames> outputCards;
  std::array<XptCard, kXptCards> xptCards;  // By sub-frame * kXptCardsPerSubFrame + card.
  std::array<std::array<uint32_t, kCardAddresses>, kSubFrames> cardIp;
  Octets cardGateway;
  uint16_t setupListCount1;
  uint16_t setupListCount2;
  uint16_t setupListCount3;

  std::array<uint8_t, 3> reservedBytes;
  char systemName[128];
  uint16_t checksum;
  bool valid;  // The bank holds a whole configuration.

 private:
  static constexpr uint16_t kMaxSetupList = 2;
};

// Gives every field but the checksum its default, which leaves the bank invalid. The cards get
// addresses in the subnet of Ethernet unit 0.
void SetFrameConfigDefaults(CFrameConfig& bank);

}  // namespace zor
