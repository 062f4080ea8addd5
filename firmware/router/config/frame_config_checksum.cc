// Controllers compare this checksum, so the order and the width in which each field is fed are
// fixed, whatever the field's type in memory: every value goes in most significant byte first.

#include "base/byte_order.h"
#include "base/crc16.h"
#include "router/config/frame_config.h"

namespace zor {
namespace {

class Checksum {
 public:
  // Feeds numbers, or arrays of them of any depth, as 8, 16 or 32 bits each.
  void Bytes(const auto&... fields) { (Feed(fields, 1), ...); }
  void Halves(const auto&... fields) { (Feed(fields, 2), ...); }
  void Words(const auto&... fields) { (Feed(fields, 4), ...); }

  uint16_t value() const { return crc_; }

 private:
  void Feed(uint32_t value, unsigned width) {
    std::array<uint8_t, sizeof value> bytes;
    StoreBe32(bytes.data(), value);
    crc_ = crc16_update(crc_, std::span(bytes).last(width));
  }
  void Feed(const CFrameConfig::Route& route, unsigned width) {
    Feed(route.card, width);
    Feed(route.input, width);
  }
  void Feed(const CFrameConfig::OutputSet& set, unsigned width) { Feed(set.words, width); }
  template <typename T, size_t N>
  void Feed(const std::array<T, N>& table, unsigned width) {
    for (const T& element : table) Feed(element, width);
  }

  uint16_t crc_ = 0;
};

constexpr uint16_t kFiller = 0;

}  // namespace

void CFrameConfig::ComputeChecksum() {
  Checksum sum;
  sum.Halves(monitorListCount, monitorRowLimit, setupListCount1, setupListCount2, setupListCount3,
             kFiller);
  for (const MonitorRows* rows : {&inputMonitors, &outputMonitors}) {
    for (const MonitorRow& row : *rows) {
      sum.Halves(row.destination, kFiller);
      sum.Words(row.card);
    }
  }

  sum.Bytes(timingPlaneRef, timingPlaneFormat);
  sum.Halves(timingPlaneOffset);
  sum.Words(timingPlaneSwitchPoint);
  sum.Bytes(defaultTimingPlane);

  sum.Bytes(outputTimingPlane);
  sum.Words(outputReclocking, outputAutoBypass, outputDisable177);
  sum.Bytes(outputStandard);
  sum.Words(outputSlewRate, highDrive);

  sum.Words(monitorReclocking, monitorAutoBypass, monitorDisable177);
  sum.Bytes(monitorStandard);

  sum.Words(inputEqualisationOff);
  sum.Bytes(inputTimingPlane);
  sum.Words(inputReclocking, inputAutoBypass, inputDisable177);
  sum.Bytes(inputStandard);
  sum.Words(inputSlewRate);

  sum.Words(redundantControl);
  sum.Bytes(psuBricks);
  sum.Words(reservedOption, redundantXpts, monitorCard, monitorDestCount, monitorCardType);

  sum.Halves(forceFixedTimingPlane, forceFixedReclocking, forceFixedAutoBypass,
             forceFixedDisable177, forceFixedStandard, forceFixedSlewRate, xptRedundancyPriority);

  sum.Words(cardIp);
  sum.Bytes(cardGateway);
  sum.Halves(routePath0, routePath1);

  sum.Bytes(subFrameAddress, subFrameCount);
  for (const auto& cards : outputCards) {
    for (const OutputCard& card : cards) sum.Bytes(card.outputs, card.reserved);
  }
  for (const XptCard& card : xptCards) sum.Halves(card.outputs, card.inputs);
  sum.Bytes(reservedBytes);

  checksum = sum.value();
}

void CFrameConfig::AddToChecksum(std::span<const uint8_t> data) {
  checksum = crc16_update(checksum, data);
}

}  // namespace zor
