// What a card object needs of the router that polls it.
#pragma once

#include <array>
#include <cstdint>

namespace zor {

class CFrameConfig;

using CardIpAddress = std::array<uint8_t, 4>;
using CardMacAddress = std::array<uint8_t, 6>;

struct CardNetworkConfig {
  CardIpAddress address;
  CardIpAddress mask;
  CardIpAddress gateway;
  CardIpAddress broadcast;
  CardMacAddress mac;
};

// The setting of the crosspoint cards' fans.
struct XptFanSettings {
  uint8_t mode;     // 1 follows the temperature, 0 runs at `speed`.
  uint32_t speed;   // Percent.
  uint32_t target;  // The temperature that the automatic control aims at.
};

class CardOwner {
 public:
  virtual const CFrameConfig& ActiveConfig() const = 0;

  // Accepts or refuses the card being polled, whose identity has just been read.
  virtual bool IdentifyProduct() = 0;

  // Both ranges include their last number.
  virtual void RetakeOutputs(uint16_t first, uint16_t last) = 0;
  virtual void RetakeOutputsFromSources(uint16_t low, uint16_t high) = 0;
  virtual uint16_t GetLastOutput() const = 0;

  // `formats` are the standards that the 18 outputs from `first` on can pass.
  virtual void SetOutputCapabilities(uint16_t first, uint16_t formats) = 0;

  // Degrees that a card must cool below its limit before its alarm clears.
  virtual uint8_t GetFanTolerance() const = 0;
  virtual XptFanSettings GetXptFanControl() const = 0;

  // The settings held for a card that is reached by IP, most significant byte first.
  virtual CardNetworkConfig GetCardNetworkSettings(uint8_t frame, uint8_t position) = 0;

 protected:
  ~CardOwner() = default;
};

}  // namespace zor
