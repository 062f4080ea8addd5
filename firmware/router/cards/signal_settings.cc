/*
 * Packs the configured treatment of a signal into 16-bit register values. InputSettingsValue and
 * OutputSettingsValue share one layout through SettingsValue, so a card can apply either to an
 * output. FixedSettingsValue gives the flags that decide which of the two counts. The functions
 * keep no state and do not check the signal number, which must lie within the configuration's
 * arrays.
 */
#include "router/cards/signal_settings.h"

#include "router/config/frame_config.h"

namespace zor {
namespace {

enum SettingBit : uint16_t {
  kReclockingOff = 0x001,
  kAutoBypass = 0x002,
  kDisable177 = 0x004,
  kAnyStandard = 0x008,
  kSlewRate = 0x080,  // Also the top bit of the forced standard.
};
constexpr int kStandardShift = 4;
constexpr uint16_t kStandardMask = 0xf;
constexpr int kPlaneShift = 8;

enum FixedBit : uint16_t {
  kFixedReclocking = 0x001,
  kFixedAutoBypass = 0x002,
  kFixedDisable177 = 0x004,
  kFixedStandard = 0x008,
  kFixedSlewRate = 0x010,
  kFixedTimingPlane = 0x020,
  kHighDrive = 0x040,
  kKv2Redundancy = 0x100,
};

constexpr uint16_t Bit(bool on, uint16_t bit) { return on ? bit : 0; }

uint16_t SettingsValue(bool reclocking, bool auto_bypass, bool disable_177, uint8_t standard,
                       bool slew_rate, uint8_t plane) {
  // Standard 0 forces nothing and sets kAnyStandard. Others are stored less one: standard 3 gives
  // 2 << 4 = 0x20.
  const uint16_t forced =
      standard == 0 ? kAnyStandard : ((standard - 1) & kStandardMask) << kStandardShift;
  // The reclocking bit is inverted, set when reclocking is off. Reclocking and auto bypass on,
  // standard 3 and plane 0 give 0x002 | 0x020 = 0x022. The remainder wraps a plane number that is
  // too high back into range.
  return Bit(!reclocking, kReclockingOff) | Bit(auto_bypass, kAutoBypass) |
         Bit(disable_177, kDisable177) | forced | Bit(slew_rate, kSlewRate) |
         (plane % CFrameConfig::kTimingPlanes) << kPlaneShift;
}

}  // namespace

uint16_t InputSettingsValue(const CFrameConfig& config, uint16_t input) {
  return SettingsValue(config.inputReclocking[input], config.inputAutoBypass[input],
                       config.inputDisable177[input], config.inputStandard[input],
                       config.inputSlewRate[input], config.inputTimingPlane[input]);
}

uint16_t OutputSettingsValue(const CFrameConfig& config, uint16_t output) {
  return SettingsValue(config.outputReclocking[output], config.outputAutoBypass[output],
                       config.outputDisable177[output], config.outputStandard[output],
                       config.outputSlewRate[output], config.outputTimingPlane[output]);
}

// The redundancy bit comes from one setting for the whole router, so it is the same for each
// output.
uint16_t FixedSettingsValue(const CFrameConfig& config, uint16_t output) {
  return Bit(config.forceFixedReclocking.test(output), kFixedReclocking) |
         Bit(config.forceFixedAutoBypass.test(output), kFixedAutoBypass) |
         Bit(config.forceFixedDisable177.test(output), kFixedDisable177) |
         Bit(config.forceFixedStandard.test(output), kFixedStandard) |
         Bit(config.forceFixedSlewRate.test(output), kFixedSlewRate) |
         Bit(config.forceFixedTimingPlane.test(output), kFixedTimingPlane) |
         Bit(config.highDrive[output], kHighDrive) | Bit(config.kv2RedundancyMode, kKv2Redundancy);
}

}  // namespace zor
